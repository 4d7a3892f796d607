/*
 * Stores the first outcome of a request, ignores later ones, and deletes the reply after a delay.
 */
#include "jsonrpcresponse.h"

#include <QTimer>

JsonRpcResponse::JsonRpcResponse(qint64 id, QObject *parent) : QObject(parent), m_id(id) { }

void JsonRpcResponse::finish(const QVariantMap &answer)
{
    if (m_finished)
        return;
    m_finished = true;
    m_answer = answer;
    QTimer::singleShot(keepMs, this, &QObject::deleteLater);
    emit finished();
}

// Builds a complete error object, so that answer() and isError() work as for a server's own reply.
void JsonRpcResponse::fail(int code, const QString &message)
{
    finish({{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), m_id},
        {QStringLiteral("error"),
            QVariantMap {{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}});
}
