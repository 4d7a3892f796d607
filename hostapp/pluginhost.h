// Loads the radar plug-in file and drives its root object by name through the
// meta-object system, as the real host does; no plug-in header is included.
#pragma once

#include <QObject>
#include <QPluginLoader>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class QGraphicsView;

class PluginHost : public QObject
{
    Q_OBJECT

public:
    explicit PluginHost(QObject *parent = nullptr);
    ~PluginHost() override;

    // The files to try, in order: the given one alone, else the plug-in beside the
    // executable (../lib) and the one the build made.
    static QStringList candidateFiles(const QString &requested);
    // Loads the first candidate that yields a root object.
    bool load(const QStringList &files);
    bool isLoaded() const { return m_root != nullptr; }
    QString fileName() const { return m_fileName; }
    QString errorString() const { return m_error; }
    QObject *root() const { return m_root; }
    // Deletes the root object; the library stays loaded, since items it made may outlive it.
    void release();

    // The invokable interface; false when the call could not be made.
    bool setView(QGraphicsView *view);
    bool addSensorsObject(QObject *client);
    bool setKolvarPlugin(QObject *network);
    bool showSettingsDialog(QWidget *parent);
    bool setSensorsFilter(const QString &filter);
    // True only when the plug-in placed the file's lanes and zones.
    bool loadSensorTsData(const QString &fileName);
    bool clearSensorTsData(const QString &sensorId = QString());
    bool pause();
    bool resume();
    bool allowEditSensors(bool allow);

    QVariant pluginProperty(const char *name) const;
    bool setPluginProperty(const char *name, const QVariant &value);

signals:
    // A property may have changed behind the host's back (the settings dialog).
    void propertiesChanged();

private:
    bool call(const char *method, QGenericArgument argument = QGenericArgument());

    QPluginLoader m_loader;
    QPointer<QObject> m_root;
    QString m_fileName;
    QString m_error;
};
