#include "log.h"

#include "pluginsettings.h"

#include <QMessageLogger>

#include <map>

namespace {

int processLevel = PluginSettings().logLevel;

// Node-based, so the references handed out stay valid as the register grows.
std::map<QString, QString> &categories()
{
    static std::map<QString, QString> registry;
    return registry;
}

} // namespace

namespace RadarLog {

int level()
{
    return processLevel;
}

void setLevel(int level)
{
    processLevel = level;
}

} // namespace RadarLog

// A logger without file, line or function: the line is the category and the text alone.
void logError(const QString &category, const QString &text)
{
    QMessageLogger().critical("%s: %s", category.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

void logWarning(const QString &category, const QString &text)
{
    QMessageLogger().warning("%s: %s", category.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

void logInfo(const QString &category, const QString &text)
{
    QMessageLogger().info("%s: %s", category.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

const QString &logCategory(const QString &name)
{
    auto &registry = categories();
    auto it = registry.find(name);
    if (it == registry.end())
        it = registry.emplace(name, name).first;
    return it->second;
}

const QString &pluginCategory()
{
    static const QString &category = logCategory(QStringLiteral("RadarPlugin"));
    return category;
}
