/*
 * Wraps the socket of one client: incoming text is passed on as messageReceived, and outgoing text
 * goes through send(), which closes the connection when too much is waiting. onDisconnected() is
 * the single way to the closed state, after which nothing more is sent. The object survives its
 * socket, so its owner can go on reading the counts.
 */
#include "rpcsession.h"

#include <QJsonArray>
#include <QWebSocket>

#include <algorithm>

const QStringList &RpcSession::eventNames()
{
    static const QStringList names {
        QStringLiteral("sensorChanged"), QStringLiteral("objects"), QStringLiteral("pvr")};
    return names;
}

// The peer is stored as text now, so that it can still be reported once the socket is gone. The
// session becomes the socket's parent and so owns it.
RpcSession::RpcSession(int id, QWebSocket *socket, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_peer(QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()))
    , m_socket(socket)
{
    socket->setParent(this);
    // Both limits are needed, as one message can be spread over many frames.
    socket->setMaxAllowedIncomingFrameSize(incomingLimit);
    socket->setMaxAllowedIncomingMessageSize(incomingLimit);
    connect(socket, &QWebSocket::textMessageReceived, this,
        [this](const QString &message) { emit messageReceived(this, message); });
    connect(socket, &QWebSocket::disconnected, this, &RpcSession::onDisconnected);
}

void RpcSession::subscribe(const QStringList &events)
{
    for (const QString &event : events)
        m_subscriptions.insert(event);
}

void RpcSession::unsubscribe(const QStringList &events)
{
    for (const QString &event : events)
        m_subscriptions.remove(event);
}

void RpcSession::sendNotification(const QString &event, const QString &message)
{
    if (!m_open || !m_socket || !m_subscriptions.contains(event))
        return;
    // Only "objects" is skipped for a client that reads slowly; other events still go to send(),
    // where a backlog over the limit ends the connection.
    if (event == QLatin1String("objects") && m_socket->bytesToWrite() > objectsBacklogLimit) {
        ++m_dropped;
        return;
    }
    // Counted only if handed to the socket, so a notification that led to the closing is not
    // included.
    if (send(message))
        ++m_sent[event];
}

void RpcSession::sendResponse(const QString &message)
{
    send(message);
}

bool RpcSession::send(const QString &message)
{
    if (!m_open || !m_socket)
        return false;
    const qint64 backlog = m_socket->bytesToWrite();
    // Tested before sending, so the message that would pass the limit is never queued.
    if (backlog + message.size() > backlogLimit) {
        qWarning("radarsim: closing connection %d (%s): it has not read the %lld bytes sent to it", m_id,
            qPrintable(m_peer), backlog);
        // abort() rather than close(): a closing handshake would wait behind the backlog.
        m_socket->abort();
        // Called directly so that the session is closed when send() returns, even if abort() has
        // not reported it. If it has, the second call does nothing and closed is emitted just
        // once.
        onDisconnected();
        return false;
    }
    m_socket->sendTextMessage(message);
    return true;
}

void RpcSession::onDisconnected()
{
    if (!m_open)
        return;
    // Cleared before the signal, because RpcServer::onSessionClosed() recognises closed sessions
    // by isOpen().
    m_open = false;
    // Deferred, since this may be running inside a signal of that same socket.
    if (m_socket)
        m_socket->deleteLater();
    emit closed(this);
}

QJsonObject RpcSession::stats() const
{
    QStringList subscriptions(m_subscriptions.cbegin(), m_subscriptions.cend());
    // A set has no fixed order; sorting keeps the output the same from one call to the next.
    std::sort(subscriptions.begin(), subscriptions.end());
    QJsonObject sent;
    // Covers every known event, with 0 for one that was never sent, whereas requests lists only
    // the methods actually called.
    for (const QString &event : eventNames())
        sent.insert(event, double(m_sent.value(event)));
    QJsonObject requests;
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it)
        requests.insert(it.key(), double(it.value()));
    return {
        {QStringLiteral("id"), m_id},
        {QStringLiteral("peer"), m_peer},
        {QStringLiteral("open"), m_open},
        {QStringLiteral("subscriptions"), QJsonArray::fromStringList(subscriptions)},
        {QStringLiteral("sent"), sent},
        {QStringLiteral("dropped"), double(m_dropped)},
        {QStringLiteral("requests"), requests},
        {QStringLiteral("errors"), double(m_errors)},
    };
}
