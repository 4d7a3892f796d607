#include "relaylink.h"

#include "recorder.h"
#include "rpcsession.h"

RelayLink::RelayLink(int id, QWebSocket *client, const QUrl &upstream, Recorder *recorder, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_peer(QStringLiteral("%1:%2").arg(client->peerAddress().toString()).arg(client->peerPort()))
    , m_client(client)
    , m_recorder(recorder)
{
    client->setParent(this);
    // Frames too, so that an oversized one is refused from its header instead of being buffered.
    client->setMaxAllowedIncomingFrameSize(RpcSession::incomingLimit);
    client->setMaxAllowedIncomingMessageSize(RpcSession::incomingLimit);
    m_upstream.setMaxAllowedIncomingFrameSize(maxUpstreamMessage);
    m_upstream.setMaxAllowedIncomingMessageSize(maxUpstreamMessage);
    if (m_recorder)
        m_recorder->connectionOpened(m_id, m_peer);
    connect(client, &QWebSocket::textMessageReceived, this, &RelayLink::fromClient);
    connect(client, &QWebSocket::disconnected, this, [this] { close(QStringLiteral("the client left")); });
    connect(&m_upstream, &QWebSocket::connected, this, &RelayLink::onUpstreamConnected);
    connect(&m_upstream, &QWebSocket::textMessageReceived, this, &RelayLink::fromUpstream);
    connect(&m_upstream, &QWebSocket::disconnected, this,
        [this] { close(QStringLiteral("the upstream service closed: %1").arg(m_upstream.errorString())); });
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const auto errorSignal = &QWebSocket::errorOccurred;
#else
    const auto errorSignal = QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error);
#endif
    connect(&m_upstream, errorSignal, this, [this] {
        if (m_upstream.state() != QAbstractSocket::ConnectedState)
            close(QStringLiteral("the upstream service cannot be reached: %1").arg(m_upstream.errorString()));
    });
    m_upstream.open(upstream);
}

void RelayLink::onUpstreamConnected()
{
    for (const QString &text : qAsConst(m_queued))
        m_upstream.sendTextMessage(text);
    m_queued.clear();
}

void RelayLink::fromClient(const QString &text)
{
    if (m_closed)
        return;
    if (m_recorder)
        m_recorder->message(m_id, Recorder::Client, text);
    ++m_relayed;
    if (m_upstream.state() == QAbstractSocket::ConnectedState) {
        m_upstream.sendTextMessage(text);
    } else if (m_queued.size() < maxQueuedMessages) {
        m_queued.append(text);
    } else {
        close(QStringLiteral("%1 messages before the upstream service answered").arg(maxQueuedMessages));
    }
}

void RelayLink::fromUpstream(const QString &text)
{
    if (m_closed)
        return;
    if (m_recorder)
        m_recorder->message(m_id, Recorder::Service, text);
    ++m_relayed;
    if (m_client->bytesToWrite() > maxClientBacklog) {
        close(QStringLiteral("the client does not read"));
        return;
    }
    m_client->sendTextMessage(text);
}

void RelayLink::close(const QString &reason)
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_recorder)
        m_recorder->connectionClosed(m_id);
    m_upstream.close();
    m_client->close();
    emit closed(this, reason);
}
