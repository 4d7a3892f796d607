// Test doubles of the host's JSON-RPC client and of its replies. The client
// records every call made on it, in order, and replies only when the test says.
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class JsonRpcResponse : public QObject
{
    Q_OBJECT

public:
    explicit JsonRpcResponse(const QString &method, const QVariant &params, QObject *parent = nullptr);

    QString method() const { return m_method; }
    QVariant params() const { return m_params; }

    Q_INVOKABLE QVariantMap answer();
    void setAnswer(const QVariantMap &answer) { m_answer = answer; }
    // Sets the answer and emits finished() from the event loop, never from this call.
    void finishLater(const QVariantMap &answer);
    int answerCalls() const { return m_answerCalls; }

signals:
    void finished();

private:
    QString m_method;
    QVariant m_params;
    QVariantMap m_answer;
    int m_answerCalls = 0;
};

class JsonRpcObject : public QObject
{
    Q_OBJECT

public:
    struct Call
    {
        QString method;
        QVariantList args;
    };

    explicit JsonRpcObject(QObject *parent = nullptr);

    Q_INVOKABLE bool isConnected();
    Q_INVOKABLE QObject *postCommand(QString method, QVariant params);
    Q_INVOKABLE void subscribe(QStringList events);
    Q_INVOKABLE void unsubscribe(QStringList events);

    // Every call in order; with a method name, only the calls of that method.
    QList<Call> calls(const QString &method = QString()) const;
    // The traffic as text, one entry per call other than isConnected: "subscribe(sensorChanged,objects)",
    // "unsubscribe(objects,pvr)", "postCommand(sensorsList)".
    QStringList traffic() const;
    void clearCalls() { m_calls.clear(); }

    // The replies made by postCommand and still alive, oldest first; owned by this object.
    QList<JsonRpcResponse *> replies(const QString &method = QString()) const;
    // Every later reply for method finishes by itself from the event loop with this answer.
    void setAutoAnswer(const QString &method, const QVariantMap &answer);
    void setPostCommandReturnsNull(bool returnsNull) { m_postReturnsNull = returnsNull; }

    // Sets the state that isConnected() reports; emits connected(bool) when asked to.
    void setConnected(bool connected, bool emitSignal = true);
    void notify(const QString &event, const QVariant &params) { emit notification(event, params); }

signals:
    void connected(bool);
    void notification(const QString &, QVariant);

private:
    QList<Call> m_calls;
    QList<QPointer<JsonRpcResponse>> m_replies;
    QMap<QString, QVariantMap> m_autoAnswers;
    bool m_connected = false;
    bool m_postReturnsNull = false;
};
