// A JSON-RPC 2.0 client over one WebSocket connection. It serves that one
// connection only: once connected(false) has been signalled it is spent, and
// whoever holds it deletes it; a new connection takes a new client.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWebSocket>

class JsonRpcResponse;

class JsonRpcObject : public QObject
{
    Q_OBJECT

public:
    // Error codes of replies that the server never answered.
    static constexpr int notConnectedError = -32000;
    static constexpr int connectionLostError = -32001;
    // Larger messages from the service are refused (the connection is closed).
    static constexpr quint64 maxMessageBytes = 64 * 1024 * 1024;

    explicit JsonRpcObject(const QUrl &url, QObject *parent = nullptr);
    ~JsonRpcObject() override;

    QUrl url() const { return m_url; }
    // Starts connecting; connected(true) or failed() follows.
    void open();
    void close();
    quint16 localPort() const { return m_socket.localPort(); }
    // Why the connection could not be made or was lost; empty before.
    QString errorString() const { return m_errorString; }

    Q_INVOKABLE bool isConnected() const;
    // Sends a request; params are left out when they are an invalid QVariant.
    Q_INVOKABLE QObject *postCommand(QString method, QVariant params);
    Q_INVOKABLE void subscribe(QStringList events);
    Q_INVOKABLE void unsubscribe(QStringList events);

signals:
    void connected(bool connected);
    void notification(const QString &event, QVariant params);
    // A request has gone out; reply is what postCommand returned for it.
    void commandPosted(const QString &method, const QVariant &params, QObject *reply);
    // The connection could not be made.
    void failed(const QString &reason);

private:
    void onConnected();
    void onStateChanged(QAbstractSocket::SocketState state);
    void onTextMessage(const QString &message);
    void failPending(int code, const QString &message);

    QUrl m_url;
    QWebSocket m_socket;
    qint64 m_nextId = 1;
    QHash<qint64, QPointer<JsonRpcResponse>> m_pending;
    bool m_opened = false;
    bool m_wasConnected = false;
    bool m_closed = false;
    QString m_errorString;
};
