// Loads the radar plug-in file and drives its root object by name through the
// meta-object system, as the real host does; no plug-in header is included.
#pragma once

#include <QObject>
#include <QPluginLoader>
#include <QPointer>
#include <QStringList>
#include <QTranslator>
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
    // Loads the first candidate that yields a root object. The plug-in's catalogue
    // for the default locale (QLocale()) is installed from the plug-in's folder
    // before the root object is made, so that the texts it sets up are translated.
    bool load(const QStringList &files);
    // Whether the plug-in's catalogue for the default locale was found.
    bool isTranslated() const { return m_translatorInstalled; }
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
    // A root object was loaded, or a property may have changed behind the
    // host's back (the settings dialog).
    void propertiesChanged();

private:
    bool call(const char *method, QGenericArgument argument = QGenericArgument());
    void installCatalogue(const QString &directory);

    QPluginLoader m_loader;
    QTranslator m_translator;
    bool m_translatorInstalled = false;
    QPointer<QObject> m_root;
    QString m_fileName;
    QString m_error;
};
