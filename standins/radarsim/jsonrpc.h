// JSON-RPC 2.0 messages as the service reads and writes them.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

namespace JsonRpc {

enum ErrorCode {
    ParseError = -32700,
    InvalidRequest = -32600,
    MethodNotFound = -32601,
    InvalidParams = -32602,
    UnknownSensor = -32000,
};

struct Error
{
    int code = 0;
    QString message;
};

// The JSON text of the id of an answer whose request had none or an unusable one.
inline QString nullId()
{
    return QStringLiteral("null");
}

struct Request
{
    QString id = nullId(); // the id's JSON text as sent, so that it comes back exactly
    bool hasId = false; // without an id the request is a notification and gets no response
    QString method;
    QVariant params; // invalid when absent
    Error error; // set for an unusable request, which is always answered with it
};

// A batch with more requests than this is refused as a whole (InvalidRequest).
constexpr int maxBatchRequests = 1000;

// One WebSocket text message: a single request or a batch of them.
struct Message
{
    bool isBatch = false;
    QVector<Request> requests;
    Error error; // text that is not JSON, an empty or too large batch: one answer with a null id
};

Message parseMessage(const QString &text);

// The answer to a message, with answerRequest giving the answer to each of its requests (empty for
// none); empty when no answer is due. A batch's answers stop once they pass maxSize: a connection
// that cannot take them gets closed.
QString answerMessage(
    const Message &message, const std::function<QString(const Request &)> &answerRequest, qint64 maxSize);

QString resultMessage(const QString &id, const QJsonValue &result);
QString errorMessage(const QString &id, const Error &error);
QString notificationMessage(const QString &method, const QJsonObject &params);

} // namespace JsonRpc
