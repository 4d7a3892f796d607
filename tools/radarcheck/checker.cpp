/*
 * Holds one conversation with a JSON-RPC service over a WebSocket and notes in a Report which
 * rules the service keeps or breaks. run() leads through the phases: before the subscription,
 * subscribed, unsubscribed, then an optional edit. Its waits turn the event loop, so the message
 * handlers run inside run() itself. Responses are stored in m_answers by request id, where the
 * waiting code looks for them, while notifications are judged on arrival against m_subscription
 * and the sensors learned so far in m_sensors. A sensor list therefore has to be taken in before
 * objects and pvr notifications can be judged.
 */
#include "checker.h"

#include "jsonreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <cmath>

namespace {

// An edit moves the sensor by this much in latitude and longitude, and turns it by editTurn.
constexpr double editStepDeg = 0.00001;
constexpr int editTurnDeg = 10;
// A tenth of editStepDeg, so a sensor that has not moved is not mistaken for the edited one, yet
// far coarser than the eighth decimal to which latLonText rounds.
constexpr double positionToleranceDeg = 1e-6;

// Latitude comes first, in fixed notation: 52.5 and 13.4 give "52.50000000 13.40000000". Fixed
// notation keeps small values out of exponent form.
QString latLonText(double lat, double lon)
{
    return QStringLiteral("%1 %2").arg(lat, 0, 'f', 8).arg(lon, 0, 'f', 8);
}

} // namespace

Checker::Checker(const Settings &settings, QObject *parent) : QObject(parent), m_settings(settings)
{
    m_socket.setMaxAllowedIncomingMessageSize(64 * 1024 * 1024);
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &Checker::onMessage);
    // m_closing keeps the close that run() makes at its end from being reported as a failure of
    // the service.
    connect(&m_socket, &QWebSocket::disconnected, this, [this] {
        if (m_report && !m_closing)
            m_report->fail(
                Report::Envelope, QStringLiteral("the service closed the connection during the check"));
    });
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, [this] {
        m_report->fail(Report::Envelope, QStringLiteral("a binary message; JSON-RPC travels as text"));
    });
}

// Returns false, with *error set, just when no connection comes about; broken rules go to the
// report and still return true. The report pointer is kept in m_report after the return, so the
// report must outlive whatever the socket still delivers.
bool Checker::run(Report *report, QString *error)
{
    // Has to be set before the socket opens, because the message handlers use m_report without
    // testing it.
    m_report = report;
    m_socket.open(m_settings.url);
    // A refused connection puts the socket back to unconnected, which ends waitFor before the
    // timeout.
    if (!waitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; },
            m_settings.answerTimeoutMs)) {
        *error = m_socket.errorString();
        return false;
    }

    // As the plug-in does on connection.
    const qint64 firstList = send(QStringLiteral("sensorsList"));
    const qint64 firstSubscribe =
        send(QStringLiteral("subscribe"), QJsonArray {QStringLiteral("sensorChanged")});
    // Both requests are already out, and their answers may come in either order. The outcome of
    // the wait is not looked at here, since resultOf reports a missing answer for each request.
    waitFor([&] { return m_answers.contains(firstList) && m_answers.contains(firstSubscribe); },
        m_settings.answerTimeoutMs);
    checkSensorsList(firstList);
    resultOf(firstSubscribe, Report::SubscribeAnswers);
    wait(m_settings.windowMs);

    // As the plug-in does when the map shows the sensors.
    m_subscription = Subscribed;
    // The state changes before the request goes out, because the first notifications can be
    // handled in the same wait as the answer and would otherwise count as unasked.
    const qint64 secondList = send(QStringLiteral("sensorsList"));
    const qint64 subscribe = send(QStringLiteral("subscribe"),
        QJsonArray {QStringLiteral("sensorChanged"), QStringLiteral("objects"), QStringLiteral("pvr")});
    waitFor([&] { return m_answers.contains(secondList) && m_answers.contains(subscribe); },
        m_settings.answerTimeoutMs);
    checkSensorsList(secondList);
    resultOf(subscribe, Report::SubscribeAnswers);
    wait(m_settings.windowMs);

    // As the plug-in does when the sensors leave the map.
    m_subscription = Unsubscribing;
    // sensorChanged stays subscribed, as edit() later waits for one.
    const qint64 unsubscribe =
        send(QStringLiteral("unsubscribe"), QJsonArray {QStringLiteral("objects"), QStringLiteral("pvr")});
    waitFor([&] { return m_answers.contains(unsubscribe); }, m_settings.answerTimeoutMs);
    resultOf(unsubscribe, Report::SubscribeAnswers);
    // Notifications already on their way when the service answered are tolerated for this long;
    // after it, checkSubscription reports them.
    wait(unsubscribeGraceMs);
    m_subscription = Unsubscribed;
    wait(m_settings.windowMs);

    if (m_settings.editSerial.isEmpty())
        m_report->skip(Report::EditRoundTrip, QStringLiteral("read-only run; --edit SERIAL checks it"));
    else
        edit();
    // Comes after edit(), which may bring the first sensorChanged of the run.
    skipUnseen();
    m_closing = true;
    m_socket.close();
    return true;
}

void Checker::onMessage(const QString &text)
{
    // Counted before parsing, so that malformed messages count as checked too.
    m_report->checked(Report::Envelope);
    QJsonObject message;
    if (!JsonReader::parseObject(text, &message)) {
        m_report->fail(
            Report::Envelope, QStringLiteral("a message that is not a JSON object: %1").arg(text.left(60)));
        return;
    }
    // A missing member or the number 2.0 fails as well, as neither equals the text "2.0". The
    // message is still handled further, so one wrong header does not hide other findings.
    if (message.value(QLatin1String("jsonrpc")) != QJsonValue(QStringLiteral("2.0")))
        m_report->fail(Report::Envelope, QStringLiteral("\"jsonrpc\" is not \"2.0\": %1").arg(text.left(60)));
    // The mere presence of "id" makes it a response; a null id also goes to onResponse, which
    // reports it as not numeric.
    if (message.contains(QLatin1String("id"))) {
        onResponse(message);
        return;
    }
    const QJsonValue method = message.value(QLatin1String("method"));
    const QJsonValue params = message.value(QLatin1String("params"));
    if (!method.isString()) {
        m_report->fail(
            Report::Envelope, QStringLiteral("neither a response nor a notification: %1").arg(text.left(60)));
        return;
    }
    if (!params.isObject()) {
        m_report->fail(Report::Envelope,
            QStringLiteral("%1: the params are not an object: %2").arg(method.toString(), text.left(60)));
        return;
    }
    onNotification(method.toString(), params);
}

void Checker::onResponse(const QJsonObject &message)
{
    const QJsonValue id = message.value(QLatin1String("id"));
    const qint64 number = qint64(id.toDouble(-1));
    if (message.contains(QLatin1String("method"))) {
        m_report->fail(
            Report::Envelope, QStringLiteral("a request from the service; the plug-in answers none"));
        return;
    }
    // A second answer to the same id is reported too, and the first one is kept.
    if (!id.isDouble() || !m_requests.contains(number) || m_answers.contains(number)) {
        m_report->fail(Report::Envelope,
            QStringLiteral("a response with id %1, which answers no open request of ours")
                .arg(QString::fromUtf8(QJsonDocument(QJsonArray {id}).toJson(QJsonDocument::Compact))));
        return;
    }
    const bool hasResult = message.contains(QLatin1String("result"));
    const QJsonValue error = message.value(QLatin1String("error"));
    // Equal sides mean that both members are present or both are missing. A null "error" counts as
    // present, so a "result" beside "error": null is reported as holding both.
    if (hasResult == !error.isUndefined()) {
        m_report->fail(Report::Envelope,
            QStringLiteral("the response to %1 holds %2")
                .arg(m_requests.value(number),
                    hasResult ? QStringLiteral("both \"result\" and \"error\"")
                              : QStringLiteral("no \"result\" or \"error\"")));
    } else if (!hasResult &&
        (!error.toObject().value(QLatin1String("code")).isDouble() ||
            !error.toObject().value(QLatin1String("message")).isString())) {
        m_report->fail(Report::Envelope,
            QStringLiteral("the error answering %1 lacks a numeric \"code\" or a text \"message\"")
                .arg(m_requests.value(number)));
    }
    // A response with a faulty body is stored as well, so the wait for it ends and resultOf can
    // judge it.
    m_answers.insert(number, message);
}

void Checker::onNotification(const QString &method, const QJsonValue &params)
{
    if (method == QLatin1String("sensorChanged")) {
        // Counted whatever the shape, so that edit() can tell a wrong sensorChanged from none.
        ++m_sensorChanges;
        m_report->checked(Report::SensorChangedShape);
        const QStringList problems = Rules::sensorChangedParams(params);
        m_report->failAll(Report::SensorChangedShape, problems);
        // Changes with problems are left out, so they cannot distort the sensors that later checks
        // compare with.
        if (problems.isEmpty())
            Rules::applySensorMap(params.toObject().value(QLatin1String("changes")).toObject(), &m_sensors);
    } else if (method == QLatin1String("objects")) {
        ++m_objects;
        if (!checkSubscription(method))
            return;
        m_report->checked(Report::ObjectsShape);
        m_report->failAll(Report::ObjectsShape, Rules::objectsParams(params, m_sensors));
        int checked = 0;
        // This call is handed the address of the count, so it must come before the count is passed
        // to the report.
        m_report->failAll(Report::ObjectsInSector, Rules::objectsOutsideSector(params, m_sensors, &checked));
        m_report->checked(Report::ObjectsInSector, checked);
    } else if (method == QLatin1String("pvr")) {
        ++m_pvrs;
        if (!checkSubscription(method))
            return;
        m_report->checked(Report::PvrShape);
        m_report->failAll(Report::PvrShape, Rules::pvrParams(params, m_sensors));
    }
}

// Returns whether the caller should go on to judge the content. A notification that comes too late
// breaks its rule but is still judged, because the sensors are known by then.
bool Checker::checkSubscription(const QString &method)
{
    // Unasked notifications can come before the sensor list is answered, so their shape is not judged
    // against it: they break only this rule.
    if (m_subscription == NotSubscribed) {
        m_report->fail(
            Report::OnlySubscribed, QStringLiteral("%1 arrived before it was subscribed").arg(method));
        return false;
    }
    if (m_subscription == Unsubscribed)
        m_report->fail(Report::NoneAfterUnsubscribe,
            QStringLiteral("%1 arrived more than %2 ms after unsubscribe was answered")
                .arg(method)
                .arg(unsubscribeGraceMs));
    return true;
}

qint64 Checker::send(const QString &method, const QJsonValue &params)
{
    const qint64 id = m_nextId++;
    QJsonObject request {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("id"), double(id)}, {QStringLiteral("method"), method}};
    // Undefined params leave the member out of the request, whereas null would be sent as null.
    if (!params.isUndefined())
        request.insert(QStringLiteral("params"), params);
    // onResponse accepts just the ids recorded here; the method name serves the report's texts.
    m_requests.insert(id, method);
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    return id;
}

// Handles events until done() holds, the time runs out or the connection is gone. The test for 0
// ms lets the loop turn at the very start even while the socket is still unconnected.
bool Checker::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs &&
        (m_socket.state() != QAbstractSocket::UnconnectedState || clock.elapsed() == 0)) {
        // The handlers that make done() true run in here. The limit of 50 ms brings control back
        // to the conditions even under a steady stream of messages.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return done();
}

void Checker::wait(int ms)
{
    // The condition is never met, so this lasts the full time unless the connection drops.
    waitFor([] { return false; }, ms);
}

// Call it after waiting for the answer, as it does not wait itself. Undefined stands for no
// result; a null result is a valid one and is returned as null.
QJsonValue Checker::resultOf(qint64 id, Report::Rule rule)
{
    const QString method = m_requests.value(id);
    m_report->checked(rule);
    if (!m_answers.contains(id)) {
        m_report->fail(rule,
            QStringLiteral("%1 was not answered within %2 s")
                .arg(method)
                .arg(m_settings.answerTimeoutMs / 1000.0));
        return QJsonValue(QJsonValue::Undefined);
    }
    const QJsonObject answer = m_answers.value(id);
    if (!answer.contains(QLatin1String("result"))) {
        const QJsonObject error = answer.value(QLatin1String("error")).toObject();
        m_report->fail(rule,
            QStringLiteral("%1 was refused: %2 %3")
                .arg(method)
                .arg(error.value(QLatin1String("code")).toDouble())
                .arg(error.value(QLatin1String("message")).toString()));
        return QJsonValue(QJsonValue::Undefined);
    }
    return answer.value(QLatin1String("result"));
}

void Checker::checkSensorsList(qint64 id)
{
    const QJsonValue result = resultOf(id, Report::SensorsList);
    if (result.isUndefined())
        return;
    m_report->failAll(Report::SensorsList, Rules::sensorsListResult(result));
    // Items are judged one by one, so a faulty sensor does not keep the others out of m_sensors. A
    // result that is not an array gives an empty loop.
    for (const QJsonValue &item : result.toArray()) {
        if (Rules::sensorMap(item, true).isEmpty())
            Rules::applySensorMap(item.toObject(), &m_sensors);
    }
}

bool Checker::sensorIs(const QString &serial, double lat, double lon, int angle) const
{
    const auto sensor = m_sensors.constFind(serial);
    return sensor != m_sensors.constEnd() && std::abs(sensor->lat - lat) < positionToleranceDeg &&
        std::abs(sensor->lon - lon) < positionToleranceDeg && sensor->angle == angle;
}

// Moves and turns the sensor a little, expects the change back as sensorChanged, then puts it back.
void Checker::edit()
{
    const QString serial = m_settings.editSerial;
    if (!m_sensors.contains(serial)) {
        m_report->fail(
            Report::EditRoundTrip, QStringLiteral("sensor \"%1\" is not in sensorsList").arg(serial));
        return;
    }
    // A copy, because the sensorChanged that is awaited overwrites the entry in m_sensors, and the
    // old values are needed to put the sensor back.
    const Rules::Sensor before = m_sensors.value(serial);
    const double lat = before.lat + editStepDeg;
    const double lon = before.lon + editStepDeg;
    // Wraps past north: 355 becomes 365 % 360 = 5.
    const int angle = (before.angle + editTurnDeg) % 360;
    const int changesBefore = m_sensorChanges;
    const qint64 change = send(QStringLiteral("changeSensor"),
        QJsonObject {{QStringLiteral("serial"), serial},
            {QStringLiteral("props"),
                QJsonObject {
                    {QStringLiteral("lat_lon"), latLonText(lat, lon)}, {QStringLiteral("angle"), angle}}}});
    // The answer and the notification may come in either order, so both are awaited.
    waitFor([&] { return m_answers.contains(change) && sensorIs(serial, lat, lon, angle); },
        m_settings.answerTimeoutMs);
    if (resultOf(change, Report::EditRoundTrip).isUndefined())
        return;
    if (!sensorIs(serial, lat, lon, angle)) {
        const Rules::Sensor now = m_sensors.value(serial);
        QString problem = m_sensorChanges == changesBefore
            ? QStringLiteral("no sensorChanged within %1 s of changeSensor")
                  .arg(m_settings.answerTimeoutMs / 1000.0)
            : QStringLiteral(
                  "sensorChanged reports lat %1, lon %2, angle %3 after changeSensor set %4, angle %5")
                  .arg(now.lat, 0, 'f', 8)
                  .arg(now.lon, 0, 'f', 8)
                  .arg(now.angle)
                  .arg(latLonText(lat, lon))
                  .arg(angle);
        // With 52.5 and 13.4 sent, a report of latitude 13.4 and longitude 52.5 gets this hint.
        if (std::abs(now.lat - lon) < positionToleranceDeg && std::abs(now.lon - lat) < positionToleranceDeg)
            problem += QStringLiteral(" (latitude and longitude swapped)");
        m_report->fail(Report::EditRoundTrip, problem);
    }
    const qint64 restore = send(QStringLiteral("changeSensor"),
        QJsonObject {{QStringLiteral("serial"), serial},
            {QStringLiteral("props"),
                QJsonObject {{QStringLiteral("lat_lon"), latLonText(before.lat, before.lon)},
                    {QStringLiteral("angle"), before.angle}}}});
    // The answer is awaited but not judged; run() closes the socket soon after.
    waitFor([&] { return m_answers.contains(restore); }, m_settings.answerTimeoutMs);
}

// Marks rules as skipped when nothing arrived that could have tested them, so that silence does
// not read as a pass.
void Checker::skipUnseen()
{
    const QString window = QStringLiteral("none arrived in %1 s").arg(m_settings.windowMs / 1000.0);
    if (m_objects == 0) {
        for (Report::Rule rule : {Report::ObjectsShape, Report::ObjectsInSector, Report::OnlySubscribed,
                 Report::NoneAfterUnsubscribe})
            m_report->skip(rule, QStringLiteral("no objects arrived while subscribed"));
    }
    if (m_pvrs == 0)
        m_report->skip(Report::PvrShape, window);
    if (m_sensorChanges == 0)
        m_report->skip(Report::SensorChangedShape, window);
}
