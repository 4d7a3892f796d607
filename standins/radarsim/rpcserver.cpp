/*
 * Lets WebSocket clients query and change a Simulation and passes its notifications on to them. A
 * message runs through handleMessage(), handleRequest() and dispatch(), which works on the
 * simulation or on the session's subscriptions; in the other direction broadcast() offers each
 * notification to the sessions, which filter by subscription. m_faults has a say in both
 * directions: in the text sent, in whether a reply is sent and in which subscriptions change.
 * Closed sessions stay in m_sessions so that stats() and summary() can still report them, up to a
 * limit.
 */
#include "rpcserver.h"

#include "rpcsession.h"
#include "serverurl.h"
#include "simulation.h"

#include <QJsonArray>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// Connections that have closed are kept for their counts, up to this many.
constexpr int keptClosedSessions = 1000;

// Stops at the first bad entry, when events may already hold the names before it, so a caller must
// not use the list after false; dispatch() returns at once, and a request with one unknown name
// changes nothing. Missing params are refused, while an empty list is accepted and has no effect.
bool eventList(const QVariant &params, QStringList *events, JsonRpc::Error *error)
{
    if (params.userType() != QMetaType::QVariantList) {
        *error = {
            JsonRpc::InvalidParams, QStringLiteral("Invalid params: a list of event names is expected")};
        return false;
    }
    for (const QVariant &v : params.toList()) {
        if (v.userType() != QMetaType::QString || !RpcSession::eventNames().contains(v.toString())) {
            *error = {JsonRpc::InvalidParams,
                QStringLiteral("Invalid params: unknown event; known are %1")
                    .arg(RpcSession::eventNames().join(QLatin1String(", ")))};
            return false;
        }
        events->append(v.toString());
    }
    return true;
}

// JSON-RPC allows only an array or an object here. Params may also be left out, which the caller
// tests separately.
bool isStructured(const QVariant &params)
{
    return params.userType() == QMetaType::QVariantList || params.userType() == QMetaType::QVariantMap;
}

} // namespace

RpcServer::RpcServer(Simulation *simulation, QObject *parent)
    : QObject(parent)
    , m_simulation(simulation)
    , m_server(new QWebSocketServer(QStringLiteral("radarsim"), QWebSocketServer::NonSecureMode, this))
{
    // Uptime runs from construction, not from a successful listen().
    m_uptime.start();
    connect(m_server, &QWebSocketServer::newConnection, this, &RpcServer::onNewConnection);
    connect(simulation, &Simulation::notification, this, &RpcServer::broadcast);
}

RpcServer::~RpcServer() = default;

bool RpcServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (m_server->listen(address, port))
        return true;
    *error = m_server->errorString();
    return false;
}

quint16 RpcServer::port() const
{
    return m_server->serverPort();
}

QString RpcServer::url() const
{
    return serverUrl(*m_server);
}

void RpcServer::onNewConnection()
{
    // Takes every waiting connection, as several may have queued up before this slot runs.
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        auto *session = new RpcSession(++m_lastSessionId, socket, this);
        connect(session, &RpcSession::messageReceived, this, [this](RpcSession *s, const QString &text) {
            // A closed session lives on in the list, so without this test a late message would
            // still be carried out and counted.
            if (!s->isOpen())
                return;
            const QString reply = handleMessage(s, text);
            if (!reply.isEmpty())
                s->sendResponse(reply);
        });
        connect(session, &RpcSession::closed, this, &RpcServer::onSessionClosed);
        // A connection can start with subscriptions from m_faults and so receive events before it
        // has asked for them.
        session->subscribe(m_faults.initialSubscriptions());
        m_sessions.append(session);
    }
}

// Trims the closed sessions to the limit. The one just closed already reports isOpen() as false,
// so it is part of the count.
void RpcServer::onSessionClosed(RpcSession *)
{
    int closed = 0;
    for (const RpcSession *s : qAsConst(m_sessions))
        closed += s->isOpen() ? 0 : 1;
    // Sessions are appended as they connect, so the earliest connected closed ones go first: with
    // 1001 closed, one is dropped and its counts leave stats() and summary(). Open sessions are
    // passed over however old they are.
    for (int i = 0; i < m_sessions.size() && closed > keptClosedSessions;) {
        if (!m_sessions[i]->isOpen()) {
            // The removal moves the next session to index i, so i advances only in the other
            // branch. Deletion is deferred because the session may be the one emitting closed at
            // this moment.
            m_sessions.takeAt(i)->deleteLater();
            --closed;
        } else {
            ++i;
        }
    }
}

void RpcServer::broadcast(const QString &event, const QString &message)
{
    // A session closed on the way can make onSessionClosed drop sessions from the list.
    const QString sent = m_faults.rewrite(message);
    // Going through a copy is enough, since dropped sessions are deleted later: the pointers stay
    // valid until this loop has ended.
    const QVector<RpcSession *> sessions = m_sessions;
    for (RpcSession *session : sessions)
        session->sendNotification(event, sent);
}

QString RpcServer::handleMessage(RpcSession *session, const QString &text)
{
    // An error of the message as a whole is counted here; errors of single requests are counted in
    // handleRequest().
    const JsonRpc::Message message = JsonRpc::parseMessage(text);
    if (message.error.code != 0)
        session->countError();
    return JsonRpc::answerMessage(
        message, [this, session](const JsonRpc::Request &request) { return handleRequest(session, request); },
        RpcSession::backlogLimit);
}

QString RpcServer::handleRequest(RpcSession *session, const JsonRpc::Request &request)
{
    JsonRpc::Error error = request.error;
    QJsonValue result;
    // Runs before it is decided whether to reply, so a notification, or a request whose reply
    // m_faults holds back, has its full effect.
    if (error.code == 0)
        result = dispatch(session, request, &error);
    // Counted even when no reply will tell the client of the error.
    if (error.code != 0)
        session->countError();
    // An unusable request cannot be told from a notification, so it is answered.
    if ((!request.hasId && request.error.code == 0) || !m_faults.answers(request.method))
        return {};
    // Only results pass through m_faults.rewrite(); error replies go out unchanged.
    return error.code != 0 ? JsonRpc::errorMessage(request.id, error)
                           : m_faults.rewrite(JsonRpc::resultMessage(request.id, result));
}

QJsonValue RpcServer::dispatch(RpcSession *session, const JsonRpc::Request &request, JsonRpc::Error *error)
{
    // A new method needs a name here and a branch below. With the name alone it would fall through
    // to the last line and be answered with the stats.
    static const QStringList methods {QStringLiteral("sensorsList"), QStringLiteral("subscribe"),
        QStringLiteral("unsubscribe"), QStringLiteral("changeSensor"), QStringLiteral("setSensorConnected"),
        QStringLiteral("stats")};
    const QString &method = request.method;
    // Refused before countRequest(), so the counts per method hold known names only, whatever a
    // client sends.
    if (!methods.contains(method)) {
        *error = {JsonRpc::MethodNotFound, QStringLiteral("Method not found: %1").arg(method)};
        return {};
    }
    session->countRequest(method);
    if (request.params.isValid() && !isStructured(request.params)) {
        *error = {
            JsonRpc::InvalidParams, QStringLiteral("Invalid params: an array or an object is expected")};
        return {};
    }
    // Params given as a list turn into an empty map. The methods that take named values then find
    // none and refuse the request.
    const QVariantMap params = request.params.toMap();
    if (method == QLatin1String("sensorsList"))
        return QJsonArray::fromVariantList(m_simulation->sensorsList());
    if (method == QLatin1String("subscribe") || method == QLatin1String("unsubscribe")) {
        QStringList events;
        if (!eventList(request.params, &events, error))
            return {};
        // For unsubscribe, m_faults returns the names that are really removed; the reply is true
        // whatever it returns.
        if (method == QLatin1String("subscribe"))
            session->subscribe(events);
        else
            session->unsubscribe(m_faults.honouredUnsubscribe(events));
        return true;
    }
    if (method == QLatin1String("changeSensor")) {
        const QVariant serial = params.value(QStringLiteral("serial"));
        const QVariant props = params.value(QStringLiteral("props"));
        if (serial.userType() != QMetaType::QString || props.userType() != QMetaType::QVariantMap) {
            *error = {JsonRpc::InvalidParams,
                QStringLiteral("Invalid params: {\"serial\": text, \"props\": {...}} is expected")};
            return {};
        }
        // On failure the simulation supplies both the code and the text of the error.
        if (!m_simulation->changeSensor(serial.toString(), props.toMap(), &error->code, &error->message))
            return {};
        // handleRequest() tells success by a zero code alone, so anything changeSensor() left
        // there has to be cleared.
        error->code = 0;
        return true;
    }
    if (method == QLatin1String("setSensorConnected")) {
        const QVariant serial = params.value(QStringLiteral("serial"));
        const QVariant connected = params.value(QStringLiteral("connected"));
        // The type must match exactly: a number such as 1 or the text "true" is refused, not
        // converted.
        if (serial.userType() != QMetaType::QString || connected.userType() != QMetaType::Bool) {
            *error = {JsonRpc::InvalidParams,
                QStringLiteral(
                    "Invalid params: {\"serial\": text, \"connected\": true or false} is expected")};
            return {};
        }
        // The one failure reported here is an unknown serial, so the error is built on the spot.
        if (!m_simulation->setSensorConnected(serial.toString(), connected.toBool())) {
            *error = {JsonRpc::UnknownSensor, QStringLiteral("Unknown sensor \"%1\"").arg(serial.toString())};
            return {};
        }
        return true;
    }
    return stats(session->id()); // the one method left
}

// The totals add up the sessions still in the list, open or closed.
QJsonObject RpcServer::stats(int askingSession) const
{
    QJsonArray connections;
    QHash<QString, qint64> totals;
    for (const RpcSession *session : m_sessions) {
        connections.append(session->stats());
        for (const QString &event : RpcSession::eventNames())
            totals[event] += session->sentCount(event);
    }
    QJsonObject totalObject;
    // Goes through the known names rather than the hash, so that an event is listed with 0 even
    // when there are no sessions. Counts travel as doubles, which are exact up to 2^53.
    for (const QString &event : RpcSession::eventNames())
        totalObject.insert(event, double(totals.value(event)));
    return {
        {QStringLiteral("connection"), askingSession},
        {QStringLiteral("uptimeMs"), double(m_uptime.elapsed())},
        {QStringLiteral("cycles"), double(m_simulation->cycles())},
        {QStringLiteral("connections"), connections},
        {QStringLiteral("totals"), totalObject},
    };
}

QString RpcServer::summary() const
{
    QStringList lines;
    for (const RpcSession *session : m_sessions) {
        QStringList counts;
        for (const QString &event : RpcSession::eventNames())
            counts.append(QStringLiteral("%1=%2").arg(event).arg(session->sentCount(event)));
        // Each arg() call fills the lowest-numbered places left, so the order matters: the id
        // takes %1, the call with three texts %2 to %4, and the dropped count %5.
        lines.append(QStringLiteral("connection %1 %2%3: sent %4, dropped %5")
                         .arg(session->id())
                         .arg(session->peer(), session->isOpen() ? QString() : QStringLiteral(" (closed)"),
                             counts.join(QLatin1Char(' ')))
                         .arg(session->stats().value(QLatin1String("dropped")).toDouble()));
    }
    return lines.join(QLatin1Char('\n'));
}
