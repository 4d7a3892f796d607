// Plays a recording's timeline to one client as the service did: notifications at
// their recorded times (divided by the speed) for the events the client subscribed,
// and the sensor list as it stood at the current point of the recording.
#pragma once

#include "jsonrpc.h"
#include "recording.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QObject>
#include <QTimer>

class RpcSession;

class ReplayPlayer : public QObject
{
    Q_OBJECT

public:
    // The recording must outlive the player; the player is the session's child.
    ReplayPlayer(const Recording *recording, double speed, RpcSession *session);

    bool isFinished() const { return m_next >= m_recording->timeline.size(); }
    // The answer to a message of the client (a request or a batch), or an empty string for none.
    QString answer(const QString &text);

signals:
    void finished();

private:
    QString answerRequest(const JsonRpc::Request &request);
    void playDue();
    void scheduleNext();
    void applySensorChange(const QString &message);

    const Recording *m_recording;
    double m_speed;
    RpcSession *m_session;
    QJsonArray m_sensors;
    int m_next = 0;
    QElapsedTimer m_clock;
    QTimer m_timer;
};
