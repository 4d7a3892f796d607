// Keeps one service URL connected: makes a client, reports it once it is
// connected, and after a failed or lost connection makes a new client,
// waiting longer after each failure in a row and after each connection
// lost before it lasted stableConnectionMs. A failure is reported once
// until its reason changes or the service is back.
#pragma once

#include "jsonrpcobject.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class RpcConnector : public QObject
{
    Q_OBJECT

public:
    static constexpr int firstRetryMs = 250;
    static constexpr int maxRetryMs = 4000;
    // A connection not made by then is given up and tried again.
    static constexpr int connectTimeoutMs = 10000;
    // A connection lost after this long is tried again at once; one lost sooner
    // counts as a failure, so that a service that takes each connection and drops
    // it does not get one every firstRetryMs.
    static constexpr int stableConnectionMs = 10000;

    explicit RpcConnector(const QUrl &url, QObject *parent = nullptr);

    QUrl url() const { return m_url; }
    // For the clients made from now on.
    void setKeepAlive(const JsonRpcObject::KeepAlive &keepAlive) { m_keepAlive = keepAlive; }
    void start();
    // The connected client, or null.
    JsonRpcObject *client() const;
    bool isConnected() const { return client() != nullptr; }
    int clientsConnected() const { return m_clientsConnected; }
    // Connections tried, successful or not.
    int attempts() const { return m_attempts; }
    // Why the last connection failed or was lost; empty while none did.
    QString lastError() const { return m_lastError; }

signals:
    // A newly connected client; whoever takes it deletes it after it reports connected(false).
    void clientConnected(JsonRpcObject *client);
    void connectionChanged(bool connected);
    // The connection cannot be made, with the reason; not again for the same reason in a row.
    void failed(const QString &reason);
    // The connection was lost, with the reason.
    void lost(const QString &reason);
    // Connected again after a failure or a loss.
    void restored();

private:
    void connectNow();
    void onClientConnected(JsonRpcObject *client, bool connected);
    void onClientFailed(JsonRpcObject *client, const QString &reason);
    void retryLater();

    QUrl m_url;
    JsonRpcObject::KeepAlive m_keepAlive;
    QPointer<JsonRpcObject> m_client;
    QPointer<JsonRpcObject> m_connecting;
    QTimer m_retry;
    QTimer m_connectTimeout;
    QElapsedTimer m_connectedFor;
    QString m_lastError;
    int m_retryMs = firstRetryMs;
    int m_clientsConnected = 0;
    int m_attempts = 0;
};
