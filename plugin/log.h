// The plug-in's log helpers: one process-wide logging level and a register of
// category strings. Callers test the level before they log.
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
