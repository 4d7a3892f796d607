/*
 * Outgoing calls and incoming messages meet in two queues: onMessage sorts what the socket
 * delivers into responses and notifications, and the waiting methods poll those queues until a
 * deadline. Polling goes through QTest::qWait, which runs the event loop; without it no message
 * would be delivered while a test waits. The raw client bypasses QWebSocket and builds its
 * handshake and frames byte by byte, so its header and payload can disagree.
 */
#include "rpctestclient.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTest>

RpcTestClient::RpcTestClient(QObject *parent) : QObject(parent)
{
    connect(&socket, &QWebSocket::textMessageReceived, this, &RpcTestClient::onMessage);
}

bool RpcTestClient::open(const QUrl &url, int timeoutMs)
{
    socket.open(url);
    QDeadlineTimer deadline(timeoutMs);
    while (socket.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired())
        QTest::qWait(10);
    return socket.state() == QAbstractSocket::ConnectedState;
}

void RpcTestClient::sendText(const QString &text)
{
    socket.sendTextMessage(text);
}

void RpcTestClient::onMessage(const QString &text)
{
    // Text that does not parse as a JSON object becomes an empty object and is queued as a
    // response.
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    if (o.contains(QLatin1String("method")))
        notifications.append(o);
    else
        m_responses.append(o);
}

QJsonObject RpcTestClient::nextResponse(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_responses.isEmpty() && !deadline.hasExpired())
        QTest::qWait(5);
    return m_responses.isEmpty() ? QJsonObject() : m_responses.takeFirst();
}

QJsonObject RpcTestClient::call(const QString &method, const QJsonValue &params, int timeoutMs)
{
    const int id = m_nextId++;
    QJsonObject request {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id},
        {QStringLiteral("method"), method}};
    // An undefined value leaves "params" out altogether, whereas a JSON null would be sent.
    if (!params.isUndefined())
        request.insert(QStringLiteral("params"), params);
    sendText(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        for (int i = 0; i < m_responses.size(); ++i) {
            // Ids start at 1, so a response without a numeric id reads as -1 and never matches.
            // Responses to other requests stay queued for nextResponse.
            if (m_responses[i].value(QLatin1String("id")).toInt(-1) == id)
                return m_responses.takeAt(i);
        }
        QTest::qWait(5);
    }
    return {};
}

int RpcTestClient::notificationCount(const QString &method) const
{
    return notificationsOf(method).size();
}

QList<QJsonObject> RpcTestClient::notificationsOf(const QString &method) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &n : notifications) {
        if (n.value(QLatin1String("method")).toString() == method)
            out.append(n);
    }
    return out;
}

bool RpcTestClient::waitForNotifications(const QString &method, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (notificationCount(method) < count && !deadline.hasExpired())
        QTest::qWait(5);
    return notificationCount(method) >= count;
}

bool RawWebSocketClient::connectAndUpgrade(quint16 port, int timeoutMs)
{
    connectToHost(QHostAddress::LocalHost, port);
    if (!waitForConnected(timeoutMs))
        return false;
    write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QDeadlineTimer deadline(timeoutMs);
    while (!peek(4096).contains("\r\n\r\n") && !deadline.hasExpired())
        QTest::qWait(5);
    const QByteArray head = peek(4096);
    const int end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    // Only the head is consumed, with its blank line of 4 bytes; frames that arrived right behind
    // it stay in the buffer.
    return read(end + 4).startsWith("HTTP/1.1 101");
}

void RawWebSocketClient::sendFrame(const QByteArray &payload, quint64 declaredLength)
{
    QByteArray frame("\x81"); // final text frame
    // The length takes the shortest form that fits: 125 goes in the second byte itself, 126 to
    // 65535 follow in two bytes, larger ones in eight, high byte first.
    if (declaredLength < 126) {
        frame.append(char(0x80 | declaredLength)); // masked
    } else if (declaredLength <= 0xffff) {
        frame.append(char(0x80 | 126));
        for (int shift = 8; shift >= 0; shift -= 8)
            frame.append(char((declaredLength >> shift) & 0xff));
    } else {
        frame.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((declaredLength >> shift) & 0xff));
    }
    const QByteArray mask("\x11\x22\x33\x44", 4);
    frame.append(mask);
    // Masking repeats the four key bytes, so payload byte 5 uses key byte 1.
    for (int i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ mask[i % 4]));
    write(frame);
}
