// JSON-RPC 2.0 messages as the service reads and writes them.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace JsonRpc {

enum ErrorCode {
    ParseError = -32700,
    InvalidRequest = -32600,
    MethodNotFound = -32601,
    InvalidParams = -32602,
    UnknownSensor = -32000,
};

struct Request
{
    QJsonValue id; // string, number or null
    bool hasId = false; // without an id the request is a notification and gets no response
    QString method;
    QJsonValue params; // undefined when absent
};

struct Error
{
    int code = 0;
    QString message;
};

// Reads one request. On failure *error says why and request->id is the id to answer with (null when
// the message had none or it was unusable): a malformed message is always answered.
bool parseRequest(const QString &text, Request *request, Error *error);

QString resultMessage(const QJsonValue &id, const QJsonValue &result);
QString errorMessage(const QJsonValue &id, const Error &error);
QString notificationMessage(const QString &method, const QJsonObject &params);

} // namespace JsonRpc
