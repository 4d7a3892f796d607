#include "jsonrpcobject.h"

#include "jsonreader.h"
#include "jsonrpcresponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cmath>
#include <utility>

JsonRpcObject::JsonRpcObject(const QUrl &url, QObject *parent) : QObject(parent), m_url(url)
{
    setObjectName(url.toString());
    m_socket.setMaxAllowedIncomingMessageSize(maxMessageBytes);
    m_socket.setMaxAllowedIncomingFrameSize(maxMessageBytes);
    connect(&m_socket, &QWebSocket::connected, this, &JsonRpcObject::onConnected);
    connect(&m_socket, &QWebSocket::stateChanged, this, &JsonRpcObject::onStateChanged);
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &JsonRpcObject::onTextMessage);
}

JsonRpcObject::~JsonRpcObject()
{
    // No signal may reach a half-destroyed client.
    m_socket.disconnect(this);
    m_socket.abort();
}

void JsonRpcObject::open()
{
    if (m_opened)
        return;
    m_opened = true;
    m_socket.open(m_url);
}

void JsonRpcObject::close()
{
    m_socket.close();
}

bool JsonRpcObject::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

QObject *JsonRpcObject::postCommand(QString method, QVariant params)
{
    const qint64 id = m_nextId++;
    auto *reply = new JsonRpcResponse(id, this);
    if (!isConnected()) {
        // Finish later, so that the caller can connect to the reply first.
        QTimer::singleShot(
            0, reply, [reply] { reply->fail(notConnectedError, QStringLiteral("not connected")); });
        return reply;
    }
    QJsonObject request {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id},
        {QStringLiteral("method"), method}};
    if (params.isValid())
        request.insert(QStringLiteral("params"), QJsonValue::fromVariant(params));
    m_pending.insert(id, reply);
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    emit commandPosted(method, params, reply);
    return reply;
}

void JsonRpcObject::subscribe(QStringList events)
{
    postCommand(QStringLiteral("subscribe"), QJsonArray::fromStringList(events).toVariantList());
}

void JsonRpcObject::unsubscribe(QStringList events)
{
    postCommand(QStringLiteral("unsubscribe"), QJsonArray::fromStringList(events).toVariantList());
}

void JsonRpcObject::onConnected()
{
    m_wasConnected = true;
    emit connected(true);
}

void JsonRpcObject::onStateChanged(QAbstractSocket::SocketState state)
{
    if (state != QAbstractSocket::UnconnectedState || m_closed)
        return;
    m_closed = true;
    // A service that closes cleanly leaves no socket error; its close frame says why, if anything.
    if (!m_socket.closeReason().isEmpty())
        m_errorString = m_socket.closeReason();
    else if (m_socket.error() != QAbstractSocket::UnknownSocketError)
        m_errorString = m_socket.errorString();
    else
        m_errorString = tr("closed by the service (code %1)").arg(int(m_socket.closeCode()));
    failPending(connectionLostError, QStringLiteral("connection lost"));
    if (m_wasConnected)
        emit connected(false);
    else
        emit failed(m_errorString);
}

void JsonRpcObject::onTextMessage(const QString &message)
{
    QVariant parsed;
    if (!JsonReader::parse(message, &parsed) || parsed.userType() != QMetaType::QVariantMap)
        return;
    const QVariantMap object = parsed.toMap();
    const auto id = object.constFind(QStringLiteral("id"));
    const bool hasId = id != object.constEnd() && id->userType() != QMetaType::Nullptr;
    const QVariant method = object.value(QStringLiteral("method"));
    if (method.userType() == QMetaType::QString) {
        // Requests from the server are not served; notifications are passed on.
        if (!hasId)
            emit notification(method.toString(), object.value(QStringLiteral("params")));
        return;
    }
    if (!hasId || id->userType() != QMetaType::Double ||
        (!object.contains(QStringLiteral("result")) && !object.contains(QStringLiteral("error"))))
        return;
    // Only the whole numbers this client has sent can match; any other number
    // (a fraction, or one beyond every id, even beyond qint64) matches none.
    const double number = id->toDouble();
    if (!(number >= 1 && number < double(m_nextId)) || number != std::floor(number))
        return;
    const QPointer<JsonRpcResponse> reply = m_pending.take(qint64(number));
    if (reply)
        reply->finish(object);
}

void JsonRpcObject::failPending(int code, const QString &message)
{
    const auto pending = std::exchange(m_pending, {});
    for (const QPointer<JsonRpcResponse> &reply : pending) {
        if (reply)
            reply->fail(code, message);
    }
}
