/*
 * Translates between JSON-RPC text and the structs the service works with. Parsing never fails
 * outright: an unusable text or request comes back with its error set, and the answering side
 * turns that into a response. The id travels as raw JSON text from the reader to the answer, so it
 * is never converted to a number and back. Answers are therefore assembled as strings, with only
 * the result or error passed through Qt's JSON writer.
 */
#include "jsonrpc.h"

#include "jsonreader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariantMap>

namespace JsonRpc {

namespace {

QString compact(const QJsonDocument &document)
{
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

QString jsonText(const QJsonValue &value)
{
    if (value.isObject())
        return compact(QJsonDocument(value.toObject()));
    if (value.isArray())
        return compact(QJsonDocument(value.toArray()));
    // A document holds only an array or an object: write the scalar as the one element of an array.
    const QString array = compact(QJsonDocument(QJsonArray {value}));
    // Drops the brackets: ["a"] has 5 characters, and the 3 from index 1 on are "a" with its
    // quotes.
    return array.mid(1, array.size() - 2);
}

// A request is one JSON object; reader has just read it and holds the text of its members.
Request parseRequest(const QVariant &value, const JsonReader &reader)
{
    Request request;
    if (value.userType() != QMetaType::QVariantMap) {
        request.error = {InvalidRequest, QStringLiteral("Invalid request: not a JSON object")};
        return request;
    }
    const QVariantMap o = value.toMap();
    // The id is looked at before the other members, so that errors found further down can be
    // answered under the client's own id.
    const auto id = o.constFind(QStringLiteral("id"));
    if (id != o.cend()) {
        const int type = id->userType();
        if (type != QMetaType::QString && type != QMetaType::Double && type != QMetaType::Nullptr) {
            request.error = {
                InvalidRequest, QStringLiteral("Invalid request: \"id\" must be a string, a number or null")};
            return request;
        }
        request.hasId = true;
        request.id = reader.memberText(QStringLiteral("id"));
    }
    // A missing member gives an invalid QVariant, whose type is not QString, so absence and a
    // wrong type are refused by the same test. The same holds for the method below.
    const QVariant version = o.value(QStringLiteral("jsonrpc"));
    if (version.userType() != QMetaType::QString || version.toString() != QLatin1String("2.0")) {
        request.error = {InvalidRequest, QStringLiteral("Invalid request: \"jsonrpc\" must be \"2.0\"")};
        return request;
    }
    const QVariant method = o.value(QStringLiteral("method"));
    if (method.userType() != QMetaType::QString || method.toString().isEmpty()) {
        request.error = {
            InvalidRequest, QStringLiteral("Invalid request: \"method\" must be a non-empty string")};
        return request;
    }
    request.method = method.toString();
    // Neither the presence nor the type of params is checked here; that is left to whoever carries
    // out the method.
    request.params = o.value(QStringLiteral("params"));
    return request;
}

} // namespace

Message parseMessage(const QString &text)
{
    Message message;
    JsonReader reader;
    QVariant value;
    if (!reader.read(text, &value)) {
        message.error = {ParseError, QStringLiteral("Parse error: %1").arg(reader.errorString())};
        return message;
    }
    if (value.userType() != QMetaType::QVariantList) {
        message.requests.append(parseRequest(value, reader));
        return message;
    }
    message.isBatch = true;
    const int count = value.toList().size();
    if (count == 0) {
        message.error = {InvalidRequest, QStringLiteral("Invalid request: an empty batch")};
        return message;
    }
    // Tested before the elements are read a second time, so a refused batch costs one parse only.
    if (count > maxBatchRequests) {
        message.error = {InvalidRequest,
            QStringLiteral("Invalid request: a batch of %1 requests; at most %2 are taken")
                .arg(count)
                .arg(maxBatchRequests)};
        return message;
    }
    message.requests.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Read each request again on its own, for the text of its id.
        JsonReader requestReader;
        QVariant request;
        requestReader.read(reader.elementText(i), &request);
        message.requests.append(parseRequest(request, requestReader));
    }
    return message;
}

QString answerMessage(
    const Message &message, const std::function<QString(const Request &)> &answerRequest, qint64 maxSize)
{
    // Code 0 means no error. An error of the message as a whole gets a single object as its
    // answer, even for a batch.
    if (message.error.code != 0)
        return errorMessage(nullId(), message.error);
    QStringList answers;
    qint64 size = 0;
    for (const Request &request : message.requests) {
        // Requests are carried out one by one in the order sent, and an empty answer leaves no gap
        // in the batch.
        const QString answer = answerRequest(request);
        if (answer.isEmpty())
            continue;
        answers.append(answer);
        size += answer.size();
        // Tested after appending, so the answer that passes the limit is still included, and the
        // requests behind it are not carried out at all. With a limit of 100 and answers of 60
        // characters, the loop ends after the second, at 120.
        if (size > maxSize)
            break;
    }
    // The list is empty after a lone notification; value(0) then gives an empty string where an
    // index would be out of range.
    if (!message.isBatch)
        return answers.value(0);
    // A batch of nothing but notifications gets no answer, not an empty array.
    if (answers.isEmpty())
        return {};
    return QLatin1Char('[') + answers.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The id is pasted in unquoted and unescaped, so it must already be JSON text, such as 7, "a" with
// its quotes, or null.
QString resultMessage(const QString &id, const QJsonValue &result)
{
    return QLatin1String(R"({"jsonrpc":"2.0","id":)") + id + QLatin1String(R"(,"result":)") +
        jsonText(result) + QLatin1Char('}');
}

QString errorMessage(const QString &id, const Error &error)
{
    const QJsonObject object {
        {QStringLiteral("code"), error.code}, {QStringLiteral("message"), error.message}};
    return QLatin1String(R"({"jsonrpc":"2.0","id":)") + id + QLatin1String(R"(,"error":)") +
        jsonText(object) + QLatin1Char('}');
}

// The compact form matters to Faults::rewrite, which searches this text for the params and method
// keys.
QString notificationMessage(const QString &method, const QJsonObject &params)
{
    return compact(QJsonDocument(QJsonObject {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("method"), method}, {QStringLiteral("params"), params}}));
}

} // namespace JsonRpc
