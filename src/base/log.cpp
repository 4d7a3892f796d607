/*
 * Holds the process-wide logging level and the category strings, and passes lines to Qt's message
 * logger at their severity. The writing functions do not test the level; the header's macros do so
 * before they evaluate the text. For repeated faults the macro asks admit() first and hands a
 * refused line to leaveOut(), whose count a later admit() reports.
 */
#include "log.h"

#include "pluginsettings.h"

#include <QCoreApplication>
#include <QMessageLogger>

#include <map>

namespace {

// Starts at the settings' default of 2: errors and warnings are written, information is not, until
// setLevel() changes it.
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

bool enabled(QtMsgType type)
{
    switch (type) {
    case QtCriticalMsg:
        return errorsEnabled();
    case QtWarningMsg:
        return warningsEnabled();
    default:
        return infoEnabled();
    }
}

void write(QtMsgType type, const QString &category, const QString &text)
{
    switch (type) {
    case QtCriticalMsg:
        logError(category, text);
        break;
    case QtWarningMsg:
        logWarning(category, text);
        break;
    default:
        logInfo(category, text);
        break;
    }
}

bool RepeatLimit::admit()
{
    // The line that opened the window already counts as 1, so nine more pass here.
    if (m_window.isValid() && m_window.elapsed() < windowMsec)
        return m_written++ < burst;
    // Left-out lines wait for the first call after the window: 12 of them give the first one's
    // text and "11 more".
    if (m_leftOut == 1) {
        write(m_firstType, m_firstCategory, m_firstText);
    } else if (m_leftOut > 1) {
        const int more = m_leftOut - 1;
        write(m_firstType, m_firstCategory,
            QCoreApplication::translate(
                "RadarLog", "%1 (and %n more like it left out)", nullptr, more)
                .arg(m_firstText));
    }
    m_leftOut = 0;
    m_firstCategory.clear();
    m_firstText.clear();
    m_window.start();
    m_written = 1;
    return true;
}

} // namespace RadarLog

// A logger without file, line or function: the line is the category and the text alone.
// Qt decodes the arguments of "%s" as UTF-8; the local 8-bit encoding would differ on Windows.
void logError(const QString &category, const QString &text)
{
    // The text is an argument, not the format, so a percent sign in it is printed as it stands.
    QMessageLogger().critical("%s: %s", category.toUtf8().constData(), text.toUtf8().constData());
}

void logWarning(const QString &category, const QString &text)
{
    QMessageLogger().warning("%s: %s", category.toUtf8().constData(), text.toUtf8().constData());
}

void logInfo(const QString &category, const QString &text)
{
    QMessageLogger().info("%s: %s", category.toUtf8().constData(), text.toUtf8().constData());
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
