/*
 * Ties a client's web socket to a separate socket towards the upstream service and hands text
 * messages across. The constructor connects the signals, starts a timeout and opens the upstream
 * connection; until that is up, fromClient queues texts, which onUpstreamConnected then sends in
 * order. A loss of either socket, the timeout and the limits on queue and backlog all end in
 * close, which m_closed lets run once. Its closed signal tells the owner that the link is
 * finished.
 */
#include "relaylink.h"

#include "recorder.h"

namespace {

// A close frame's reason is at most 123 bytes of UTF-8.
QString closeReasonOf(const QString &reason)
{
    QString text = reason;
    // Measured in bytes but cut by characters: 100 two-byte letters are 200 bytes and shrink to 61
    // letters, 122 bytes.
    while (text.toUtf8().size() > 123)
        text.chop(1);
    return text;
}

} // namespace

RelayLink::RelayLink(int id, QWebSocket *client, const QUrl &upstream, Recorder *recorder, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_peer(QStringLiteral("%1:%2").arg(client->peerAddress().toString()).arg(client->peerPort()))
    , m_upstreamUrl(upstream)
    , m_client(client)
    , m_recorder(recorder)
{
    client->setParent(this);
    // Frames too, so that an oversized one is refused from its header instead of being buffered.
    client->setMaxAllowedIncomingFrameSize(RpcSession::incomingLimit);
    client->setMaxAllowedIncomingMessageSize(RpcSession::incomingLimit);
    m_upstream.setMaxAllowedIncomingFrameSize(maxUpstreamMessage);
    m_upstream.setMaxAllowedIncomingMessageSize(maxUpstreamMessage);
    // Recorded before any message can arrive, so the "open" line comes first and Recording::load
    // can count times from it.
    if (m_recorder)
        m_recorder->connectionOpened(m_id, m_peer);
    connect(client, &QWebSocket::textMessageReceived, this, &RelayLink::fromClient);
    connect(client, &QWebSocket::disconnected, this, [this] { close(QStringLiteral("the client left")); });
    connect(&m_upstream, &QWebSocket::connected, this, &RelayLink::onUpstreamConnected);
    connect(&m_upstream, &QWebSocket::textMessageReceived, this, &RelayLink::fromUpstream);
    // Errors lead to the same slot, as a failed attempt and a lost connection both end the link.
    // If both signals arrive, m_closed stops the second.
    connect(&m_upstream, &QWebSocket::disconnected, this, &RelayLink::onUpstreamGone);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const auto errorSignal = &QWebSocket::errorOccurred;
#else
    const auto errorSignal = QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error);
#endif
    connect(&m_upstream, errorSignal, this, &RelayLink::onUpstreamGone);
    m_upstreamTimeout.setSingleShot(true);
    connect(&m_upstreamTimeout, &QTimer::timeout, this, [this] {
        close(QStringLiteral("the upstream service %1 did not answer within %2 s")
                  .arg(m_upstreamUrl.toString())
                  .arg(upstreamTimeoutMs / 1000),
            QWebSocketProtocol::CloseCodeBadOperation);
    });
    m_upstreamTimeout.start(upstreamTimeoutMs);
    m_upstream.open(upstream);
}

void RelayLink::onUpstreamConnected()
{
    m_upstreamTimeout.stop();
    m_upstreamConnected = true;
    // The whole queue is sent within this call, so a newer client message handled later cannot
    // overtake it.
    for (const QString &text : qAsConst(m_queued))
        m_upstream.sendTextMessage(text);
    m_queued.clear();
}

// Picks the most telling cause first: never connected, then the size bound, then the service's own
// close reason, and last the socket's error text.
void RelayLink::onUpstreamGone()
{
    // A message over the bound makes the socket close with "too much data".
    const bool tooLarge = m_upstream.closeCode() == QWebSocketProtocol::CloseCodeTooMuchData;
    QString reason;
    if (!m_upstreamConnected)
        reason = QStringLiteral("the upstream service %1 cannot be reached: %2")
                     .arg(m_upstreamUrl.toString(), m_upstream.errorString());
    else if (tooLarge)
        reason =
            QStringLiteral("the upstream service sent a message over %1 KiB").arg(maxUpstreamMessage / 1024);
    else if (!m_upstream.closeReason().isEmpty())
        reason = QStringLiteral("the upstream service closed: %1").arg(m_upstream.closeReason());
    else
        reason = QStringLiteral("the upstream service closed: %1").arg(m_upstream.errorString());
    // The client sees "too much data" passed on as such; other upstream failures reach it as a bad
    // operation.
    close(reason,
        tooLarge ? QWebSocketProtocol::CloseCodeTooMuchData : QWebSocketProtocol::CloseCodeBadOperation);
}

void RelayLink::fromClient(const QString &text)
{
    if (m_closed)
        return;
    // Recorded before it is forwarded, so the recording also has messages that are still queued or
    // that make the link close.
    if (m_recorder)
        m_recorder->message(m_id, Recorder::Client, text);
    ++m_relayed;
    if (m_upstream.state() == QAbstractSocket::ConnectedState) {
        m_upstream.sendTextMessage(text);
    } else if (m_queued.size() < maxQueuedMessages) {
        // With a limit of 1000, the 1001st early message closes the link.
        m_queued.append(text);
    } else {
        close(QStringLiteral("%1 messages before the upstream service answered").arg(maxQueuedMessages),
            QWebSocketProtocol::CloseCodePolicyViolated);
    }
}

void RelayLink::fromUpstream(const QString &text)
{
    if (m_closed)
        return;
    if (m_recorder)
        m_recorder->message(m_id, Recorder::Service, text);
    ++m_relayed;
    // The backlog is measured before this message joins it, so it may end up above the limit by
    // one message.
    if (m_client->bytesToWrite() > maxClientBacklog) {
        close(QStringLiteral("the client does not read"), QWebSocketProtocol::CloseCodePolicyViolated);
        return;
    }
    m_client->sendTextMessage(text);
}

void RelayLink::close(const QString &reason, QWebSocketProtocol::CloseCode code)
{
    if (m_closed)
        return;
    // Set before the sockets are closed, because their signals can lead back here and must find
    // the work done.
    m_closed = true;
    m_upstreamTimeout.stop();
    if (m_recorder)
        m_recorder->connectionClosed(m_id);
    // Otherwise closing the upstream socket would call onUpstreamGone for an end that the link
    // brought about itself.
    m_upstream.disconnect(this);
    m_upstream.close();
    m_client->close(code, closeReasonOf(reason));
    // Comes last, since the receiver may let go of the link.
    emit closed(this, reason);
}
