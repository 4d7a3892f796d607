/*
 * Runs a cycle of connecting, waiting and retrying around one client at a time. connectNow() makes
 * a client and starts a timeout; the outcome arrives in onClientConnected() or onClientFailed(),
 * and a loss or failure leads through retryLater() back to connectNow(). m_connecting holds the
 * client being tried, m_client the one that got through, and m_lastError also serves as the mark
 * that the service was down.
 */
#include "rpcconnector.h"

#include "jsonrpcobject.h"

namespace {

// A spent client that nobody deleted is deleted after this long.
constexpr int spentClientLifetimeMs = 10000;

} // namespace

RpcConnector::RpcConnector(const QUrl &url, QObject *parent) : QObject(parent), m_url(url)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &RpcConnector::connectNow);
    m_connectTimeout.setSingleShot(true);
    m_connectTimeout.setInterval(connectTimeoutMs);
    connect(&m_connectTimeout, &QTimer::timeout, this, [this] {
        if (m_connecting)
            onClientFailed(m_connecting, tr("no answer within %1 s").arg(connectTimeoutMs / 1000));
    });
}

void RpcConnector::start()
{
    // Repeated calls do nothing while a client exists, is being tried or is due.
    if (!m_client && !m_connecting && !m_retry.isActive())
        connectNow();
}

JsonRpcObject *RpcConnector::client() const
{
    return m_client && m_client->isConnected() ? m_client.data() : nullptr;
}

void RpcConnector::connectNow()
{
    ++m_attempts;
    auto *client = new JsonRpcObject(m_url, this);
    client->setKeepAlive(m_keepAlive);
    m_connecting = client;
    connect(client, &JsonRpcObject::connected, this,
        [this, client](bool connected) { onClientConnected(client, connected); });
    connect(client, &JsonRpcObject::failed, this,
        [this, client](const QString &reason) { onClientFailed(client, reason); });
    // Started before open(), so that a failure reported from inside open() finds the timer running
    // and stops it.
    m_connectTimeout.start();
    client->open();
}

void RpcConnector::onClientConnected(JsonRpcObject *client, bool connected)
{
    if (connected) {
        m_connectTimeout.stop();
        m_connecting.clear();
        m_client = client;
        m_connectedFor.start();
        ++m_clientsConnected;
        const bool wasDown = !m_lastError.isEmpty();
        m_lastError.clear();
        emit connectionChanged(true);
        if (wasDown)
            emit restored();
        emit clientConnected(client);
        return;
    }
    // The client is spent; its taker deletes it, or else this does, later.
    disconnect(client, nullptr, this, nullptr);
    // The client is the timer's context, so if its taker deletes it earlier, this deletion lapses.
    QTimer::singleShot(spentClientLifetimeMs, client, &QObject::deleteLater);
    if (m_client == client)
        m_client.clear();
    m_lastError = client->errorString();
    emit connectionChanged(false);
    emit lost(m_lastError);
    // A lasting connection puts the delay back to 250 ms; otherwise it goes on growing: 250, 500,
    // 1000, 2000, then 4000 ms.
    if (m_connectedFor.elapsed() >= stableConnectionMs)
        m_retryMs = firstRetryMs;
    retryLater();
    m_retryMs = qMin(2 * m_retryMs, maxRetryMs);
}

void RpcConnector::onClientFailed(JsonRpcObject *client, const QString &reason)
{
    m_connectTimeout.stop();
    disconnect(client, nullptr, this, nullptr);
    // Deferred, because this can run inside a signal of that same client.
    client->deleteLater();
    m_connecting.clear();
    const bool repeated = reason == m_lastError;
    m_lastError = reason;
    if (!repeated)
        emit failed(reason);
    retryLater();
    m_retryMs = qMin(2 * m_retryMs, maxRetryMs);
}

void RpcConnector::retryLater()
{
    m_retry.start(m_retryMs);
}
