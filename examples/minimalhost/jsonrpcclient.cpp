/*
 * Sends requests as JSON text over a WebSocket and matches answers to them by id. postCommand()
 * files a reply object under a fresh id; onMessage() takes it out when a message with that id
 * arrives, and finish() stores the answer, signals it and schedules the reply's deletion. Messages
 * with a method but no id go out as notifications.
 */
#include "jsonrpcclient.h"

#include "jsonreader.h"

#include <QJsonDocument>

void JsonRpcResponse::finish(const QVariantMap &answer)
{
    m_answer = answer;
    emit finished();
    // The plug-in reads the answer while finished() is signalled and never deletes a reply.
    deleteLater();
}

JsonRpcObject::JsonRpcObject(const QUrl &url, QObject *parent) : QObject(parent)
{
    connect(&m_socket, &QWebSocket::connected, this, [this] { emit connected(true); });
    connect(&m_socket, &QWebSocket::disconnected, this, [this] { emit connected(false); });
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &JsonRpcObject::onMessage);
    // A larger message closes the connection.
    m_socket.setMaxAllowedIncomingMessageSize(maxMessageBytes);
    m_socket.setMaxAllowedIncomingFrameSize(maxMessageBytes);
    m_socket.open(url);
}

QObject *JsonRpcObject::postCommand(QString method, QVariant params)
{
    if (!isConnected())
        return nullptr;
    const qint64 id = m_nextId++;
    QVariantMap request {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id},
        {QStringLiteral("method"), method}};
    if (params.isValid())
        request.insert(QStringLiteral("params"), params);
    m_socket.sendTextMessage(
        QString::fromUtf8(QJsonDocument::fromVariant(request).toJson(QJsonDocument::Compact)));
    auto *reply = new JsonRpcResponse(this);
    m_pending.insert(id, reply);
    return reply;
}

void JsonRpcObject::onMessage(const QString &text)
{
    QVariant value;
    if (!JsonReader::parse(text, &value)) {
        qWarning("minimalhost: a message that is not JSON (%d characters)", int(text.size()));
        return;
    }
    // JSON that is not an object becomes an empty map here and matches neither branch below.
    const QVariantMap message = value.toMap();
    if (message.contains(QStringLiteral("id"))) {
        // take() removes the entry, so a second answer with the same id finds nothing. An unknown
        // id, or a reply deleted meanwhile, gives a null pointer and the message is dropped.
        const QPointer<JsonRpcResponse> reply =
            m_pending.take(message.value(QStringLiteral("id")).toLongLong());
        if (reply)
            reply->finish(message);
    } else if (message.contains(QStringLiteral("method"))) {
        emit notification(
            message.value(QStringLiteral("method")).toString(), message.value(QStringLiteral("params")));
    }
}
