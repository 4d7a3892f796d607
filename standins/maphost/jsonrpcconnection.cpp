/*
 * Reads a WebSocket on a worker thread and passes the parsed messages to the client through a
 * queue guarded by a mutex. onTextMessage() parses each text, into a spare tree when one is at
 * hand, and pushes it; the client is woken only if no wake-up is pending. Messages the client has
 * handled come back through the recycle list and supply those spare trees. A remote close, a
 * timeout and an overflow all end in onDisconnected(), which posts one final event.
 */
#include "jsonrpcconnection.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <iterator>

namespace { } // namespace

// Decides by the backlog before this message. With 2000 messages waiting a sheddable one is
// dropped, while others are admitted until 20000 wait. The shedding bounds are the lower ones and
// are tested first, so a sheddable message does not lead to Overflow. Shed and Overflow leave
// *wake untouched, so the caller must set it beforehand.
RpcInbox::Admission RpcInbox::push(RpcEvent &&event, bool *wake)
{
    // Recorded before the bounds are tested, so that shed messages also show how far behind the
    // client is.
    m_newestArrivalNs = event.arrivalNs;
    const qsizetype chars = m_backlogChars.load();
    const int messages = m_backlogMessages.load();
    if (event.sheddable && (chars > shedAboveChars || messages >= shedAboveMessages)) {
        ++m_shed;
        return Shed;
    }
    if (chars > closeAboveChars || messages >= closeAboveMessages)
        return Overflow;
    // Counted before the event can be seen in the queue; otherwise the client could handle it
    // first and drive the counters below zero.
    m_backlogChars += event.textLength;
    ++m_backlogMessages;
    pushState(std::move(event), wake);
    return Queued;
}

// Has no bounds, so the news of a lost connection gets through even when the queue is full. Only
// the first event since the last takeAll() asks for a wake-up.
void RpcInbox::pushState(RpcEvent &&event, bool *wake)
{
    QMutexLocker locker(&m_mutex);
    m_events.push_back(std::move(event));
    *wake = !m_wakePending;
    m_wakePending = true;
}

std::deque<RpcEvent> RpcInbox::takeAll()
{
    QMutexLocker locker(&m_mutex);
    // Cleared under the same lock that empties the queue: an event pushed later asks for a new
    // wake-up, so none is left lying unnoticed.
    m_wakePending = false;
    return std::exchange(m_events, {});
}

void RpcInbox::recycle(std::vector<RpcEvent> &&messages)
{
    if (messages.empty())
        return;
    QMutexLocker locker(&m_mutex);
    // The usual case takes over the whole vector without touching its elements under the lock.
    if (m_recycled.empty()) {
        m_recycled = std::move(messages);
        return;
    }
    std::move(messages.begin(), messages.end(), std::back_inserter(m_recycled));
    messages.clear();
}

std::vector<RpcEvent> RpcInbox::takeRecycled()
{
    QMutexLocker locker(&m_mutex);
    return std::exchange(m_recycled, {});
}

void RpcInbox::handled(const RpcEvent &event)
{
    // Only push() adds to the backlog, and it is used for messages; connection events were not
    // counted.
    if (event.kind != RpcEvent::Message)
        return;
    m_backlogChars -= event.textLength;
    --m_backlogMessages;
}

JsonRpcConnection::JsonRpcConnection(
    const QUrl &url, const KeepAlive &keepAlive, std::shared_ptr<RpcInbox> inbox, QObject *client)
    : m_url(url), m_keepAlive(keepAlive), m_inbox(std::move(inbox)), m_client(client)
{ }

JsonRpcConnection::~JsonRpcConnection()
{
    if (m_socket) {
        // No signal may reach a half-destroyed connection.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void JsonRpcConnection::open()
{
    // The socket and the timers are made here and not in the constructor because this runs in the
    // worker thread, and they belong to the thread that makes them.
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket->setMaxAllowedIncomingMessageSize(maxMessageBytes);
    m_socket->setMaxAllowedIncomingFrameSize(maxMessageBytes);
    connect(m_socket, &QWebSocket::connected, this, &JsonRpcConnection::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &JsonRpcConnection::onDisconnected);
    // The same end may be reported by this signal and by disconnected; m_finished lets only the
    // first through.
    connect(m_socket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            onDisconnected();
    });
    connect(m_socket, &QWebSocket::textMessageReceived, this, &JsonRpcConnection::onTextMessage);
    // A long message counts as heard frame by frame.
    connect(m_socket, &QWebSocket::textFrameReceived, this, &JsonRpcConnection::heard);
    connect(m_socket, &QWebSocket::pong, this, &JsonRpcConnection::heard);

    m_pingTimer = new QTimer(this);
    m_pingTimer->setInterval(m_keepAlive.pingIntervalMs);
    connect(m_pingTimer, &QTimer::timeout, this, &JsonRpcConnection::onPing);
    m_handshakeTimer = new QTimer(this);
    m_handshakeTimer->setSingleShot(true);
    connect(m_handshakeTimer, &QTimer::timeout, this, [this] {
        closeFor(
            QCoreApplication::translate("JsonRpcObject", "no answer to the WebSocket handshake within %1 s")
                .arg(m_keepAlive.handshakeTimeoutMs / 1000.0));
    });
    // Started before the socket opens, so the limit also covers resolving the name and connecting.
    m_handshakeTimer->start(m_keepAlive.handshakeTimeoutMs);
    m_socket->open(m_url);
}

void JsonRpcConnection::send(const QString &text)
{
    // A text that comes too late is dropped without a report; the client fails the request when it
    // handles the loss.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->sendTextMessage(text);
}

void JsonRpcConnection::close()
{
    if (m_socket)
        m_socket->close();
}

void JsonRpcConnection::onConnected()
{
    m_handshakeTimer->stop();
    m_wasConnected = true;
    m_localPort = m_socket->localPort();
    // Starts the silence clock before the first ping is due, since onPing() reads it.
    heard();
    m_pingTimer->start();
    post({RpcEvent::Connected, {}, {}, steadyClockNs(), 0});
}

void JsonRpcConnection::onDisconnected()
{
    if (m_finished)
        return;
    m_finished = true;
    m_pingTimer->stop();
    m_handshakeTimer->stop();
    // A service that closes cleanly leaves no socket error; its close frame says why, if anything.
    QString reason = m_closeReason;
    if (reason.isEmpty())
        reason = m_socket->closeReason();
    if (reason.isEmpty() && m_socket->error() != QAbstractSocket::UnknownSocketError)
        reason = m_socket->errorString();
    if (reason.isEmpty())
        reason = QCoreApplication::translate("JsonRpcObject", "closed by the service (code %1)")
                     .arg(int(m_socket->closeCode()));
    post({m_wasConnected ? RpcEvent::Lost : RpcEvent::Failed, {}, reason, steadyClockNs(), 0});
}

void JsonRpcConnection::onTextMessage(const QString &text)
{
    // Even a text that turns out to be unreadable proves that the service is alive.
    heard();
    keepSpares();
    RpcEvent event;
    event.arrivalNs = steadyClockNs();
    event.textLength = text.size();
    QVariant parsed = spareFor(text.size());
    if (!m_reader.readInto(text, &parsed)) {
        reportIgnored(m_reader.errorString());
        return;
    }
    if (parsed.userType() != QMetaType::QVariantMap) {
        reportIgnored(QStringLiteral("not a JSON object"));
        return;
    }
    event.message = parsed.toMap();
    // parsed shares its map with the event. Letting go of it leaves the event as the only holder,
    // so a later change needs no copy.
    parsed.clear();
    // Every cycle reports a sensor's objects again: those are what a map that is behind can do without.
    event.sheddable = !event.message.contains(QStringLiteral("id")) &&
        event.message.value(QStringLiteral("method")).toString() == QLatin1String("objects");
    bool wake = false;
    if (m_inbox->push(std::move(event), &wake) == RpcInbox::Overflow) {
        closeFor(QCoreApplication::translate("JsonRpcObject", "the map fell behind by %1 messages")
                     .arg(m_inbox->backlogMessages()));
        return;
    }
    wakeClient(wake);
}

void JsonRpcConnection::keepSpares()
{
    // What is not kept is freed here, on the thread that allocated it.
    std::vector<RpcEvent> recycled = m_inbox->takeRecycled();
    for (RpcEvent &event : recycled) {
        // Short trees are not worth keeping, and the total is bounded. With 5 MiB of text already
        // kept, a tree of 4 MiB is freed, as 9 MiB would exceed the 8 MiB allowed.
        if (event.textLength >= spareAboveChars && m_spareChars + event.textLength <= spareChars) {
            m_spareChars += event.textLength;
            m_spares.push_back(std::move(event));
        }
    }
}

QVariant JsonRpcConnection::spareFor(qsizetype textLength)
{
    if (textLength < spareAboveChars || m_spares.empty())
        return {};
    // The latest handed back is the likeliest to be still in the cache.
    QVariant tree(m_spares.back().message);
    m_spareChars -= m_spares.back().textLength;
    // Until this entry goes, the tree is shared with it, and writing into it would copy the whole
    // map first.
    m_spares.pop_back();
    ++m_treesReused;
    return tree;
}

void JsonRpcConnection::reportIgnored(const QString &reason)
{
    // The first one is logged at once. If 49 more follow within ten seconds they are only counted,
    // and the next one after that logs 50.
    ++m_ignoredSinceLog;
    if (m_sinceIgnoredLog.isValid() && m_sinceIgnoredLog.elapsed() < ignoredLogIntervalMs)
        return;
    qWarning("maphost: %s: %d messages ignored, not JSON-RPC objects (the last: %s)",
        qPrintable(m_url.toString()), m_ignoredSinceLog, qPrintable(reason));
    m_ignoredSinceLog = 0;
    m_sinceIgnoredLog.start();
}

void JsonRpcConnection::onPing()
{
    // Tested only when a ping is due, so with the defaults a silence of 6 s may be noticed only
    // after nearly 8 s.
    if (m_sinceHeard.elapsed() >= m_keepAlive.silenceTimeoutMs) {
        closeFor(QCoreApplication::translate("JsonRpcObject", "no message and no answer to a ping for %1 s")
                     .arg(m_sinceHeard.elapsed() / 1000.0, 0, 'f', 1));
        return;
    }
    m_socket->ping();
}

void JsonRpcConnection::closeFor(const QString &reason)
{
    if (m_finished)
        return;
    // Set before abort(), which may run onDisconnected() at once; there this reason takes
    // precedence over the socket's own.
    m_closeReason = reason;
    qWarning("maphost: %s: %s; closing the connection", qPrintable(m_url.toString()), qPrintable(reason));
    m_socket->abort();
    // abort() reports the state change at once unless the socket was still resolving.
    onDisconnected();
}

void JsonRpcConnection::post(RpcEvent &&event)
{
    bool wake = false;
    m_inbox->pushState(std::move(event), &wake);
    wakeClient(wake);
}

void JsonRpcConnection::wakeClient(bool wake)
{
    // The client is called by name, so drainInbox must be known to its meta-object. m_client stays
    // valid because the client's destructor waits for this thread to end.
    if (wake)
        QMetaObject::invokeMethod(m_client, "drainInbox", Qt::QueuedConnection);
}
