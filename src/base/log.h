// The plug-in's log helpers: one process-wide logging level and a register of
// category strings. Callers log through the macros below, which test the level.
#pragma once

#include <QString>

namespace RadarLog {

// Process-wide logging level: errors above 0, warnings above 1, information above 2.
int level();
void setLevel(int level);

inline bool errorsEnabled()
{
    return level() > 0;
}
inline bool warningsEnabled()
{
    return level() > 1;
}
inline bool infoEnabled()
{
    return level() > 2;
}

} // namespace RadarLog

void logError(const QString &category, const QString &text);
void logWarning(const QString &category, const QString &text);
void logInfo(const QString &category, const QString &text);

// The one string stored for the name, created on first request; lives until the library is unloaded.
const QString &logCategory(const QString &name);
// The category of the root object and of the parts that work for it.
const QString &pluginCategory();

// One line at the level's severity when the process-wide level allows it. As with
// qCWarning, the text is evaluated only then: tr() and arg() cost nothing otherwise.
#define RADAR_LOG_ERROR(category, text)                                                                      \
    do {                                                                                                     \
        if (RadarLog::errorsEnabled())                                                                       \
            logError((category), (text));                                                                    \
    } while (false)
#define RADAR_LOG_WARNING(category, text)                                                                    \
    do {                                                                                                     \
        if (RadarLog::warningsEnabled())                                                                     \
            logWarning((category), (text));                                                                  \
    } while (false)
#define RADAR_LOG_INFO(category, text)                                                                       \
    do {                                                                                                     \
        if (RadarLog::infoEnabled())                                                                         \
            logInfo((category), (text));                                                                     \
    } while (false)
