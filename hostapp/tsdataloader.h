// Hands TS data files to the plug-in until it takes them. The plug-in places a
// file only while the file's sensor has a sector on the map, so files are
// tried again every while until each is taken or the time is up.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

class PluginHost;

class TsDataLoader : public QObject
{
    Q_OBJECT

public:
    static constexpr int retryMs = 500;
    static constexpr int giveUpMs = 60000;

    explicit TsDataLoader(PluginHost *plugin, QObject *parent = nullptr);

    void add(const QStringList &files);
    QStringList pending() const { return m_pending; }
    QStringList loaded() const { return m_loaded; }
    // The *.xml files in a folder, sorted.
    static QStringList filesIn(const QString &directory);

public slots:
    void tryNow();

signals:
    void fileLoaded(const QString &fileName);
    void gaveUp(const QStringList &fileNames);

private:
    PluginHost *m_plugin;
    QStringList m_pending;
    QStringList m_loaded;
    QTimer m_retry;
    QElapsedTimer m_since;
};
