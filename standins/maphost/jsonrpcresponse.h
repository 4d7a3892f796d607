// The answer to one JSON-RPC request. It signals finished() from the event
// loop, never before postCommand() has returned it; its client owns it and
// deletes it a while after it has finished.
#pragma once

#include <QObject>
#include <QVariantMap>

class JsonRpcResponse : public QObject
{
    Q_OBJECT

public:
    // How long a finished reply stays readable.
    static constexpr int keepMs = 10000;

    explicit JsonRpcResponse(qint64 id, QObject *parent = nullptr);

    qint64 id() const { return m_id; }
    bool isFinished() const { return m_finished; }
    bool isError() const { return m_answer.contains(QStringLiteral("error")); }

    // The whole response object: "jsonrpc", "id" and "result" or "error".
    Q_INVOKABLE QVariantMap answer() const { return m_answer; }

    void finish(const QVariantMap &answer);
    void fail(int code, const QString &message);

signals:
    void finished();

private:
    qint64 m_id;
    bool m_finished = false;
    QVariantMap m_answer;
};
