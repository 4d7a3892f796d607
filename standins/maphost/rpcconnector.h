// Keeps one service URL connected: makes a client, reports it once it is
// connected, and after a failed or lost connection makes a new client,
// waiting longer after each failure in a row.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class JsonRpcObject;

class RpcConnector : public QObject
{
    Q_OBJECT

public:
    static constexpr int firstRetryMs = 250;
    static constexpr int maxRetryMs = 4000;

    explicit RpcConnector(const QUrl &url, QObject *parent = nullptr);

    QUrl url() const { return m_url; }
    void start();
    // The connected client, or null.
    JsonRpcObject *client() const;
    bool isConnected() const { return client() != nullptr; }
    int clientsConnected() const { return m_clientsConnected; }
    // Connections tried, successful or not.
    int attempts() const { return m_attempts; }

signals:
    // A newly connected client; whoever takes it deletes it after it reports connected(false).
    void clientConnected(JsonRpcObject *client);
    void connectionChanged(bool connected);

private:
    void connectNow();
    void onClientConnected(JsonRpcObject *client, bool connected);
    void onClientFailed(JsonRpcObject *client);
    void retryLater();

    QUrl m_url;
    QPointer<JsonRpcObject> m_client;
    QPointer<JsonRpcObject> m_connecting;
    QTimer m_retry;
    int m_retryMs = firstRetryMs;
    int m_clientsConnected = 0;
    int m_attempts = 0;
};
