/*
 * Checks incoming JSON-RPC 2.0 text and builds the result, error and notification texts as compact
 * JSON. parseRequest stops at the first failed check and fills in an error that errorMessage can
 * send with the request's id. The params are handed over as received, without a check of their
 * type.
 */
#include "jsonrpc.h"

#include <QJsonDocument>

namespace JsonRpc {

namespace {

QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

bool parseRequest(const QString &text, Request *request, Error *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = {ParseError, QStringLiteral("Parse error: %1").arg(parseError.errorString())};
        // The request is still untouched here and in the next check, so its id remains what the
        // caller had set.
        return false;
    }
    if (!doc.isObject()) {
        *error = {InvalidRequest, QStringLiteral("Invalid request: not a JSON object")};
        return false;
    }
    const QJsonObject o = doc.object();
    // Read before the version and method checks, so that their errors can still be answered under
    // the sender's id.
    const QJsonValue id = o.value(QLatin1String("id"));
    // A missing id marks a notification; an explicit null counts as an id, though request->id is
    // null in both cases.
    request->hasId = !id.isUndefined();
    request->id = request->hasId ? id : QJsonValue(QJsonValue::Null);
    if (request->hasId && !id.isString() && !id.isDouble() && !id.isNull()) {
        // An id such as true or an array is replaced by null, so the reply does not echo it.
        request->id = QJsonValue(QJsonValue::Null);
        *error = {
            InvalidRequest, QStringLiteral("Invalid request: \"id\" must be a string, a number or null")};
        return false;
    }
    // toString() gives an empty string for other types, so the number 2.0 is refused as well.
    if (o.value(QLatin1String("jsonrpc")).toString() != QLatin1String("2.0")) {
        *error = {InvalidRequest, QStringLiteral("Invalid request: \"jsonrpc\" must be \"2.0\"")};
        return false;
    }
    const QJsonValue method = o.value(QLatin1String("method"));
    if (!method.isString() || method.toString().isEmpty()) {
        *error = {InvalidRequest, QStringLiteral("Invalid request: \"method\" must be a non-empty string")};
        return false;
    }
    request->method = method.toString();
    // Stays undefined when the member is absent, which differs from an explicit null.
    request->params = o.value(QLatin1String("params"));
    return true;
}

QString resultMessage(const QJsonValue &id, const QJsonValue &result)
{
    return compact({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id},
        {QStringLiteral("result"), result}});
}

QString errorMessage(const QJsonValue &id, const Error &error)
{
    return compact({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id},
        {QStringLiteral("error"),
            QJsonObject {{QStringLiteral("code"), error.code}, {QStringLiteral("message"), error.message}}}});
}

QString notificationMessage(const QString &method, const QJsonObject &params)
{
    return compact({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("method"), method},
        {QStringLiteral("params"), params}});
}

} // namespace JsonRpc
