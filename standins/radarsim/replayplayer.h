// Plays a recording's timeline to one client as the service did: notifications at
// their recorded times (divided by the speed) for the events the client subscribed,
// and the sensor list as it stood at the current point of the recording. At the
// end it says so, in the log and in its "stats" answer, and when looping starts
// the recording again from its beginning.
#pragma once

#include "jsonrpc.h"
#include "recording.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <functional>

class RpcSession;

class ReplayPlayer : public QObject
{
    Q_OBJECT

public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;
    // A loop plays the recording at most once in this long, however short it is.
    static constexpr int minPassMs = 1000;

    // The recording must outlive the player; the player is the session's child. Without a clock
    // the player reads its own.
    ReplayPlayer(const Recording *recording, double speed, bool loop, RpcSession *session,
        const Clock &clock = Clock());

    // The whole recording has been played, and no loop starts it again.
    bool isFinished() const { return !m_loop && atEnd(); }
    bool atEnd() const { return m_next >= m_recording->timeline.size(); }
    // The passes through the recording played to their end.
    int passesPlayed() const { return m_passesPlayed; }
    // The answer to a message of the client (a request or a batch), or an empty string for none.
    QString answer(const QString &text);
    // {"entries", "played" (of this pass), "passes" (played to the end), "atEnd", "loop"}
    QJsonObject status() const;
    // Plays what is due by now and sets the timer for what follows; the timer calls it.
    void play();

signals:
    void reachedEnd();
    void finished();

private:
    QString answerRequest(const JsonRpc::Request &request);
    void scheduleNext();
    void startPass();
    qint64 passMs() const;
    qint64 now() const { return m_clock ? m_clock() : m_ownClock.elapsed(); }
    void applySensorChange(const QString &message);

    const Recording *m_recording;
    double m_speed;
    bool m_loop;
    RpcSession *m_session;
    Clock m_clock;
    QElapsedTimer m_ownClock;
    QJsonArray m_sensors;
    int m_next = 0;
    int m_passesPlayed = 0;
    qint64 m_passStart = 0;
    QTimer m_timer;
};
