/*
 * Finds a plug-in library, creates its root object and forwards calls to it by method name. load()
 * walks the candidates until one gives a root object, and the one-line methods after it then go
 * through call(), which fails quietly while there is no root. The root is held in a QPointer, so
 * if it is deleted elsewhere, the host simply counts as not loaded.
 */
#include "pluginhost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsView>
#include <QLocale>

PluginHost::PluginHost(QObject *parent) : QObject(parent) { }

PluginHost::~PluginHost()
{
    // The root object goes first, while the translator and the loader it relies on still exist.
    release();
}

QStringList PluginHost::candidateFiles(const QString &requested)
{
    // QPluginLoader looks a relative name up in Qt's library paths only.
    if (!requested.isEmpty())
        return {QFileInfo(requested).absoluteFilePath()};
    // Relative to the executable, so that an installed tree works wherever it is unpacked.
    const QDir programDir(QCoreApplication::applicationDirPath());
    QStringList files;
    for (const QString &relative :
        {QStringLiteral(MAPHOST_INSTALLED_PLUGIN), QStringLiteral(MAPHOST_BUILT_PLUGIN)}) {
        const QString file = QFileInfo(programDir.filePath(relative)).absoluteFilePath();
        // Both relative paths can resolve to the same file, which is then tried once. Existence is
        // not checked here; a missing file shows up as a load error.
        if (!files.contains(file))
            files.append(file);
    }
    return files;
}

bool PluginHost::load(const QStringList &files)
{
    // With a root object present the new list is ignored. After release() a further load() makes a
    // fresh root.
    if (m_root)
        return true;
    QStringList errors;
    for (const QString &file : files) {
        m_loader.setFileName(file);
        if (!m_loader.load()) {
            errors.append(m_loader.errorString());
            continue;
        }
        installCatalogue(QFileInfo(m_loader.fileName()).absolutePath());
        QObject *instance = m_loader.instance();
        if (instance) {
            m_root = instance;
            m_fileName = m_loader.fileName();
            m_error.clear();
            emit propertiesChanged();
            return true;
        }
        errors.append(m_loader.errorString());
    }
    // Reached when no candidate worked: the reasons are joined in the order tried, so that a later
    // failure does not hide an earlier one.
    m_error = errors.isEmpty() ? tr("no plug-in file given") : errors.join(QStringLiteral("; "));
    return false;
}

void PluginHost::installCatalogue(const QString &directory)
{
    if (!m_translator.load(QLocale(), QStringLiteral("radarplugin"), QStringLiteral("_"), directory))
        return;
    // The same translator object is refilled for each candidate, so it is registered with the
    // application once.
    if (!m_translatorInstalled)
        m_translatorInstalled = QCoreApplication::installTranslator(&m_translator);
}

void PluginHost::release()
{
    delete m_root.data();
}

bool PluginHost::call(const char *method, QGenericArgument argument)
{
    // invokeMethod() matches the name together with the argument type, and the default empty
    // argument selects a method without parameters. A result of the invoked method is not read.
    return m_root && QMetaObject::invokeMethod(m_root, method, argument);
}

bool PluginHost::setView(QGraphicsView *view)
{
    return call("setView", Q_ARG(QGraphicsView *, view));
}

bool PluginHost::addSensorsObject(QObject *client)
{
    return call("addSensorsObject", Q_ARG(QObject *, client));
}

bool PluginHost::setKolvarPlugin(QObject *network)
{
    return call("setKolvarPlugin", Q_ARG(QObject *, network));
}

bool PluginHost::showSettingsDialog(QWidget *parent)
{
    const bool called = call("showSettingsDialog", Q_ARG(QWidget *, parent));
    // Emitted even if the call failed, so listeners must cope with unchanged values.
    emit propertiesChanged();
    return called;
}

bool PluginHost::setSensorsFilter(const QString &filter)
{
    return call("setSensorsFilter", Q_ARG(QString, filter));
}

bool PluginHost::loadSensorTsData(const QString &fileName)
{
    // Stays false unless the call went through and the plug-in itself returned true.
    bool loaded = false;
    return m_root &&
        QMetaObject::invokeMethod(
            m_root, "loadSensorTsData", Q_RETURN_ARG(bool, loaded), Q_ARG(QString, fileName)) &&
        loaded;
}

bool PluginHost::clearSensorTsData(const QString &sensorId)
{
    // An empty id selects the overload without parameters instead of passing an empty string.
    if (sensorId.isEmpty())
        return call("clearSensorTsData");
    return call("clearSensorTsData", Q_ARG(QString, sensorId));
}

bool PluginHost::pause()
{
    return call("pause");
}

bool PluginHost::resume()
{
    return call("resume");
}

bool PluginHost::allowEditSensors(bool allow)
{
    return call("allowEditSensors", Q_ARG(bool, allow));
}

QVariant PluginHost::pluginProperty(const char *name) const
{
    return m_root ? m_root->property(name) : QVariant();
}

bool PluginHost::setPluginProperty(const char *name, const QVariant &value)
{
    // QObject::setProperty() also returns false for a name that the class does not declare.
    if (!m_root || !m_root->setProperty(name, value))
        return false;
    emit propertiesChanged();
    return true;
}
