// A JSON-RPC client for the simulator's tests: sends requests, waits for their responses and keeps
// every notification it receives, in order.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>

class RpcTestClient : public QObject
{
    Q_OBJECT

public:
    explicit RpcTestClient(QObject *parent = nullptr);

    bool open(const QUrl &url, int timeoutMs = 10000);
    void sendText(const QString &text);
    // Sends a request and waits for the response with its id; an empty object on timeout.
    QJsonObject call(const QString &method, const QJsonValue &params = QJsonValue(QJsonValue::Undefined),
        int timeoutMs = 10000);
    // Waits for the next response to a request sent with sendText.
    QJsonObject nextResponse(int timeoutMs = 10000);

    QList<QJsonObject> notifications; // received, oldest first
    int notificationCount(const QString &method) const;
    QList<QJsonObject> notificationsOf(const QString &method) const;
    // Waits until at least count notifications of the method have arrived.
    bool waitForNotifications(const QString &method, int count, int timeoutMs = 10000);

    QWebSocket socket;

private:
    void onMessage(const QString &text);

    QList<QJsonObject> m_responses;
    int m_nextId = 1;
};

// A WebSocket client made by hand on a TCP socket, for clients that misbehave: one that stops
// reading, one that declares a frame larger than it sends.
class RawWebSocketClient : public QTcpSocket
{
    Q_OBJECT

public:
    using QTcpSocket::QTcpSocket;

    // Connects and completes the opening handshake.
    bool connectAndUpgrade(quint16 port, int timeoutMs = 10000);
    // From now on takes no more than a kilobyte from the kernel, so that the service's sends back up.
    void stopReading() { setReadBufferSize(1024); }
    void sendText(const QByteArray &payload) { sendFrame(payload, payload.size()); }
    // A masked text frame whose header declares declaredLength bytes, followed by payload only.
    void sendFrame(const QByteArray &payload, quint64 declaredLength);
};
