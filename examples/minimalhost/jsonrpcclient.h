// A JSON-RPC 2.0 client over one WebSocket connection, with the class names,
// methods and signals the radar plug-in looks for. It serves one connection:
// after connected(false) the plug-in deletes it, and the host makes a new one.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWebSocket>

// The reply to one request; the plug-in connects to finished() after postCommand() returns.
class JsonRpcResponse : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The whole response object: "jsonrpc", "id" and "result" or "error".
    Q_INVOKABLE QVariantMap answer() const { return m_answer; }
    void finish(const QVariantMap &answer);

signals:
    void finished();

private:
    QVariantMap m_answer;
};

class JsonRpcObject : public QObject
{
    Q_OBJECT

public:
    static constexpr quint64 maxMessageBytes = 64 * 1024 * 1024;

    explicit JsonRpcObject(const QUrl &url, QObject *parent = nullptr);

    Q_INVOKABLE bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // params are left out of the request when they are an invalid QVariant.
    Q_INVOKABLE QObject *postCommand(QString method, QVariant params);
    Q_INVOKABLE void subscribe(QStringList events) { postCommand(QStringLiteral("subscribe"), events); }
    Q_INVOKABLE void unsubscribe(QStringList events) { postCommand(QStringLiteral("unsubscribe"), events); }

signals:
    void connected(bool connected);
    // One per notification received: the method and its params, as QVariant maps and lists.
    void notification(const QString &event, QVariant params);

private:
    void onMessage(const QString &text);

    QWebSocket m_socket;
    qint64 m_nextId = 1;
    QHash<qint64, QPointer<JsonRpcResponse>> m_pending;
};
