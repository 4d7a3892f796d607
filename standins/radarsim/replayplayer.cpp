/*
 * Plays a recording to one session, driven by a single-shot timer: play() sends the entries that
 * are due, then scheduleNext() arms the timer for the next one, and so on to the end. m_next is
 * the position in the timeline and m_sensors the sensor list at that position; startPass() resets
 * both together with the start time. Requests arrive through answer() and read the same state, so
 * a sensorsList reply agrees with the notifications played up to then.
 */
#include "replayplayer.h"

#include "jsonreader.h"
#include "jsonrpc.h"
#include "rpcsession.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>

ReplayPlayer::ReplayPlayer(
    const Recording *recording, double speed, bool loop, RpcSession *session, const Clock &clock)
    : QObject(session)
    , m_recording(recording)
    , m_speed(speed)
    , m_loop(loop)
    , m_session(session)
    , m_clock(clock)
    , m_sensors(recording->firstSensors)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ReplayPlayer::play);
    // Started before now() is first read, because now() falls back on this timer when no clock was
    // given.
    m_ownClock.start();
    m_passStart = now();
    scheduleNext();
}

QJsonObject ReplayPlayer::status() const
{
    return {
        {QStringLiteral("entries"), m_recording->timeline.size()},
        {QStringLiteral("played"), m_next},
        {QStringLiteral("passes"), m_passesPlayed},
        {QStringLiteral("atEnd"), atEnd()},
        {QStringLiteral("loop"), m_loop},
    };
}

QString ReplayPlayer::answer(const QString &text)
{
    return JsonRpc::answerMessage(
        JsonRpc::parseMessage(text),
        [this](const JsonRpc::Request &request) { return answerRequest(request); }, RpcSession::backlogLimit);
}

QString ReplayPlayer::answerRequest(const JsonRpc::Request &request)
{
    // An unusable request is answered even without an id, and before it is counted under a method
    // name.
    if (request.error.code != 0)
        return JsonRpc::errorMessage(request.id, request.error);
    m_session->countRequest(request.method);
    JsonRpc::Error error;
    QJsonValue result = true;
    if (request.method == QLatin1String("sensorsList")) {
        result = m_sensors;
    } else if (request.method == QLatin1String("stats")) {
        QJsonObject stats = m_session->stats();
        stats.insert(QStringLiteral("replay"), status());
        result = stats;
    } else if (request.method == QLatin1String("subscribe") ||
        request.method == QLatin1String("unsubscribe")) {
        QStringList events;
        // An entry that is not text becomes an empty string, so the one search for an empty name
        // below refuses the whole list before any subscription changes. The type of params is
        // tested as well, because a value that is no list can convert to an empty one.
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
    // A request without an id gets no reply, but its subscribe or unsubscribe has already taken
    // effect.
    if (!request.hasId)
        return {};
    return error.code != 0 ? JsonRpc::errorMessage(request.id, error)
                           : JsonRpc::resultMessage(request.id, result);
}

void ReplayPlayer::play()
{
    const QVector<Recording::Entry> &timeline = m_recording->timeline;
    // The next pass waits for the full pass length, which for a short recording ends later than
    // its last entry.
    if (atEnd() && m_loop && now() >= m_passStart + passMs())
        startPass();
    // Clock time becomes recorded time by the speed: at speed 2, 500 ms after the start of the
    // pass, entries up to 1000 ms are due.
    const double recordedNow = double(now() - m_passStart) * m_speed;
    const bool wasAtEnd = atEnd();
    for (; m_next < timeline.size() && double(timeline[m_next].ms) <= recordedNow; ++m_next) {
        const Recording::Entry &entry = timeline[m_next];
        // An entry without an event name carries a complete sensor list; it replaces the current
        // one and nothing is sent.
        if (entry.event.isEmpty()) {
            m_sensors = entry.sensors;
            continue;
        }
        if (entry.event == QLatin1String("sensorChanged"))
            applySensorChange(entry.message);
        m_session->sendNotification(entry.event, entry.message);
    }
    // Comparing with the state before the loop counts the end once per pass, not again on a later
    // call that finds nothing left to play.
    if (atEnd() && !wasAtEnd) {
        ++m_passesPlayed;
        // Once per connection, not once per pass of a loop.
        if (m_passesPlayed == 1)
            qInfo("radarsim: connection %d: the replay has reached its end (%d entries)%s", m_session->id(),
                int(timeline.size()), m_loop ? "; it starts again, in a loop" : "");
        // Emitted after the counter has gone up, since ReplayServer reads passesPlayed() in its
        // handler.
        emit reachedEnd();
        if (!m_loop)
            emit finished();
    }
    scheduleNext();
}

void ReplayPlayer::startPass()
{
    m_next = 0;
    // The new pass counts from the present moment rather than from the planned one, so a late
    // timer shifts it instead of making it catch up.
    m_passStart = now();
    m_sensors = m_recording->firstSensors;
}

qint64 ReplayPlayer::passMs() const
{
    const double lastMs = m_recording->timeline.isEmpty() ? 0.0 : double(m_recording->timeline.last().ms);
    // In clock time, not recorded time: a last entry at 3001 ms gives 1501 ms at speed 2, while
    // one at 400 ms, or an empty timeline, gives minPassMs.
    return std::max<qint64>(minPassMs, qint64(std::ceil(lastMs / m_speed)));
}

void ReplayPlayer::scheduleNext()
{
    // Rounding up keeps the timer from firing too early: an entry at 1001 ms is due after 501 ms
    // at speed 2, as at 500 ms play() would only have reached 1000. At the end without a loop the
    // timer stays off.
    qint64 due = 0;
    if (!atEnd())
        due = m_passStart + qint64(std::ceil(double(m_recording->timeline[m_next].ms) / m_speed));
    else if (m_loop)
        due = m_passStart + passMs();
    else
        return;
    // An overdue entry gets a zero wait instead of a direct call, so even an entry at 0 ms is
    // played from the event loop, after the creator of the player has connected its signals.
    m_timer.start(int(std::max<qint64>(0, due - now())));
}

// Keeps the sensor list in step with the notifications, as the service's own state was.
void ReplayPlayer::applySensorChange(const QString &message)
{
    QJsonObject notification;
    JsonReader::parseObject(message, &notification);
    const QJsonObject changes =
        notification.value(QLatin1String("params")).toObject().value(QLatin1String("changes")).toObject();
    const QString serial = changes.value(QLatin1String("serial")).toString();
    // A missing "connected" is not equal to false, so only an explicit false removes the sensor.
    const bool gone = changes.value(QLatin1String("connected")) == QJsonValue(false);
    for (int i = 0; i < m_sensors.size(); ++i) {
        QJsonObject sensor = m_sensors[i].toObject();
        if (sensor.value(QLatin1String("serial")).toString() != serial)
            continue;
        if (gone) {
            m_sensors.removeAt(i);
        } else {
            // Merged key by key: properties that the change does not mention keep their values.
            // The sensor is a copy, so it has to be written back.
            for (auto it = changes.begin(); it != changes.end(); ++it)
                sensor.insert(it.key(), *it);
            m_sensors[i] = sensor;
        }
        return;
    }
    // An unlisted serial is a sensor that has appeared, and the changes become its whole entry. A
    // disconnect for an unlisted sensor leaves the list alone.
    if (!gone && !serial.isEmpty())
        m_sensors.append(changes);
}
