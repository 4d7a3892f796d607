#include "replayplayer.h"

#include "jsonrpc.h"
#include "rpcsession.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

ReplayPlayer::ReplayPlayer(const Recording *recording, double speed, RpcSession *session)
    : QObject(session)
    , m_recording(recording)
    , m_speed(speed)
    , m_session(session)
    , m_sensors(recording->firstSensors)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ReplayPlayer::playDue);
    m_clock.start();
    scheduleNext();
}

QString ReplayPlayer::answer(const QString &text)
{
    return JsonRpc::answerMessage(
        JsonRpc::parseMessage(text),
        [this](const JsonRpc::Request &request) { return answerRequest(request); }, RpcSession::backlogLimit);
}

QString ReplayPlayer::answerRequest(const JsonRpc::Request &request)
{
    if (request.error.code != 0)
        return JsonRpc::errorMessage(request.id, request.error);
    m_session->countRequest(request.method);
    JsonRpc::Error error;
    QJsonValue result = true;
    if (request.method == QLatin1String("sensorsList")) {
        result = m_sensors;
    } else if (request.method == QLatin1String("subscribe") ||
        request.method == QLatin1String("unsubscribe")) {
        QStringList events;
        for (const QVariant &event : request.params.toList())
            events.append(event.userType() == QMetaType::QString ? event.toString() : QString());
        if (request.params.userType() != QMetaType::QVariantList || events.contains(QString())) {
            error = {
                JsonRpc::InvalidParams, QStringLiteral("Invalid params: a list of event names is expected")};
        } else if (request.method == QLatin1String("subscribe")) {
            m_session->subscribe(events);
        } else {
            m_session->unsubscribe(events);
        }
    } else {
        error = {
            JsonRpc::MethodNotFound, QStringLiteral("%1 is not available in a replay").arg(request.method)};
    }
    if (!request.hasId)
        return {};
    return error.code != 0 ? JsonRpc::errorMessage(request.id, error)
                           : JsonRpc::resultMessage(request.id, result);
}

void ReplayPlayer::playDue()
{
    const QVector<Recording::Entry> &timeline = m_recording->timeline;
    const double now = double(m_clock.elapsed()) * m_speed;
    for (; m_next < timeline.size() && double(timeline[m_next].ms) <= now; ++m_next) {
        const Recording::Entry &entry = timeline[m_next];
        if (entry.event.isEmpty()) {
            m_sensors = entry.sensors;
            continue;
        }
        if (entry.event == QLatin1String("sensorChanged"))
            applySensorChange(entry.message);
        m_session->sendNotification(entry.event, entry.message);
    }
    scheduleNext();
}

void ReplayPlayer::scheduleNext()
{
    if (isFinished()) {
        emit finished();
        return;
    }
    const double dueMs = double(m_recording->timeline[m_next].ms) / m_speed;
    m_timer.start(int(std::max(0.0, std::ceil(dueMs - double(m_clock.elapsed())))));
}

// Keeps the sensor list in step with the notifications, as the service's own state was.
void ReplayPlayer::applySensorChange(const QString &message)
{
    const QJsonObject changes = QJsonDocument::fromJson(message.toUtf8())
                                    .object()
                                    .value(QLatin1String("params"))
                                    .toObject()
                                    .value(QLatin1String("changes"))
                                    .toObject();
    const QString serial = changes.value(QLatin1String("serial")).toString();
    const bool gone = changes.value(QLatin1String("connected")) == QJsonValue(false);
    for (int i = 0; i < m_sensors.size(); ++i) {
        QJsonObject sensor = m_sensors[i].toObject();
        if (sensor.value(QLatin1String("serial")).toString() != serial)
            continue;
        if (gone) {
            m_sensors.removeAt(i);
        } else {
            for (auto it = changes.begin(); it != changes.end(); ++it)
                sensor.insert(it.key(), *it);
            m_sensors[i] = sensor;
        }
        return;
    }
    if (!gone && !serial.isEmpty())
        m_sensors.append(changes);
}
