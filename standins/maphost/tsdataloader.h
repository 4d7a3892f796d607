// Hands TS data files to the plug-in until it takes them. The plug-in places a
// file only while the file's sensor has a sector on the map, so the files still
// pending are tried again whenever a sector appears, for a while.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>

class MapLayer;
class PluginHost;

class TsDataLoader : public QObject
{
    Q_OBJECT

public:
    static constexpr int giveUpMs = 120000;

    explicit TsDataLoader(PluginHost *plugin, QObject *parent = nullptr);

    void add(const QStringList &files);
    // Tries the pending files again when an item is added to this layer.
    void watch(MapLayer *layer);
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
    void scheduleAttempt();

    PluginHost *m_plugin;
    QStringList m_pending;
    QStringList m_loaded;
    QPointer<MapLayer> m_layer;
    QElapsedTimer m_since;
    bool m_attemptScheduled = false;
};
