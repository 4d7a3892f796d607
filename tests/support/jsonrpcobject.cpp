/*
 * Records each client call in one list, which the query functions filter afterwards. A posted
 * command also yields a reply object, which finishes from the event loop if an answer was
 * registered for its method and otherwise waits for the test.
 */
#include "jsonrpcobject.h"

#include <QMetaObject>

JsonRpcResponse::JsonRpcResponse(const QString &method, const QVariant &params, QObject *parent)
    : QObject(parent), m_method(method), m_params(params)
{ }

QVariantMap JsonRpcResponse::answer()
{
    ++m_answerCalls;
    return m_answer;
}

void JsonRpcResponse::finishLater(const QVariantMap &answer)
{
    m_answer = answer;
    // Queued so that the caller of postCommand() can still connect to finished() after receiving
    // the reply.
    QMetaObject::invokeMethod(this, &JsonRpcResponse::finished, Qt::QueuedConnection);
}

JsonRpcObject::JsonRpcObject(QObject *parent) : QObject(parent) { }

bool JsonRpcObject::isConnected()
{
    m_calls.append({QStringLiteral("isConnected"), {}});
    return m_connected;
}

QObject *JsonRpcObject::postCommand(QString method, QVariant params)
{
    m_calls.append({QStringLiteral("postCommand"), {method, params}});
    // The command is already recorded here, so a refused one still shows in calls() and traffic().
    if (m_postReturnsNull)
        return nullptr;
    auto *reply = new JsonRpcResponse(method, params, this);
    m_replies.append(reply);
    // Looked up when the command is posted; an answer registered later does not affect replies
    // already made.
    const auto autoAnswer = m_autoAnswers.constFind(method);
    if (autoAnswer != m_autoAnswers.cend())
        reply->finishLater(autoAnswer.value());
    return reply;
}

void JsonRpcObject::subscribe(QStringList events)
{
    m_calls.append({QStringLiteral("subscribe"), {events}});
}

void JsonRpcObject::unsubscribe(QStringList events)
{
    m_calls.append({QStringLiteral("unsubscribe"), {events}});
}

QList<JsonRpcObject::Call> JsonRpcObject::calls(const QString &method) const
{
    if (method.isEmpty())
        return m_calls;
    QList<Call> selected;
    for (const Call &call : m_calls) {
        if (call.method == method)
            selected.append(call);
    }
    return selected;
}

QStringList JsonRpcObject::traffic() const
{
    QStringList lines;
    for (const Call &call : m_calls) {
        if (call.method == QLatin1String("isConnected"))
            continue;
        const QString argument = call.method == QLatin1String("postCommand")
            ? call.args.value(0).toString()
            : call.args.value(0).toStringList().join(QLatin1Char(','));
        lines.append(call.method + QLatin1Char('(') + argument + QLatin1Char(')'));
    }
    return lines;
}

QList<JsonRpcResponse *> JsonRpcObject::replies(const QString &method) const
{
    QList<JsonRpcResponse *> selected;
    for (JsonRpcResponse *reply : m_replies) {
        // Entries turn null when their reply is destroyed elsewhere, and those are skipped.
        if (reply && (method.isEmpty() || reply->method() == method))
            selected.append(reply);
    }
    return selected;
}

void JsonRpcObject::setAutoAnswer(const QString &method, const QVariantMap &answer)
{
    m_autoAnswers.insert(method, answer);
}

void JsonRpcObject::setConnected(bool connected, bool emitSignal)
{
    m_connected = connected;
    // The parameter hides the signal of the same name, hence the explicit this.
    if (emitSignal)
        emit this->connected(connected);
}
