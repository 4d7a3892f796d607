// The plug-in's log helpers: one process-wide logging level and a register of
// category strings. Callers log through the macros below, which test the level.
#pragma once

#include <QElapsedTimer>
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

// Bounds how much a source of repeated faults (a service that sends the same
// fault in every message) makes one place write: at most `burst` lines in a
// window of `windowMsec`. The lines left out meanwhile are counted and said in one
// line before the place's next line after the window.
class RepeatLimit
{
public:
    static constexpr int burst = 10;
    static constexpr int windowMsec = 10000;

    // Whether a line may be written now; writes what the last window left out first.
    bool admit();
    // Counts a line left out; only the first of a window is built.
    template<typename MakeText>
    void leaveOut(QtMsgType type, const QString &category, MakeText makeText)
    {
        if (m_leftOut++ == 0) {
            m_firstType = type;
            m_firstCategory = category;
            m_firstText = makeText();
        }
    }

private:
    QElapsedTimer m_window;
    int m_written = 0;
    int m_leftOut = 0;
    QtMsgType m_firstType = QtWarningMsg;
    QString m_firstCategory;
    QString m_firstText;
};

bool enabled(QtMsgType type);
void write(QtMsgType type, const QString &category, const QString &text);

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

// As above, for a line a peer can make the plug-in repeat: at most as often as
// the limit (a RadarLog::RepeatLimit) allows.
#define RADAR_LOG_LIMITED(limit, type, category, text)                                                       \
    do {                                                                                                     \
        if (RadarLog::enabled(type)) {                                                                       \
            if ((limit).admit())                                                                             \
                RadarLog::write((type), (category), (text));                                                 \
            else                                                                                             \
                (limit).leaveOut((type), (category), [&]() -> QString { return (text); });                   \
        }                                                                                                    \
    } while (false)
