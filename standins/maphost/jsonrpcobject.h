// A JSON-RPC 2.0 client over one WebSocket connection. It serves that one
// connection only: once connected(false) has been signalled it is spent, and
// whoever holds it deletes it; a new connection takes a new client.
//
// The connection is read and its messages parsed in a worker thread of the
// client's own; the client hands them on, in the order they came, on the
// thread it lives in, so that its signals and replies reach their receivers
// there as if it read the socket itself.
#pragma once

#include "jsonrpcconnection.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <deque>
#include <memory>
#include <vector>

class JsonRpcResponse;
class QThread;

class JsonRpcObject : public QObject
{
    Q_OBJECT

public:
    // Error codes of replies that the server never answered.
    static constexpr int notConnectedError = -32000;
    static constexpr int connectionLostError = -32001;
    static constexpr quint64 maxMessageBytes = JsonRpcConnection::maxMessageBytes;
    // Messages are handed on for about this long at a time before other events get their turn.
    static constexpr int handOnSliceMs = 8;
    // Object notifications this much older than the newest message are shed: the map shows the later ones
    // sooner.
    static constexpr int maxObjectsWaitMs = 100;
    // Shedding is logged at once, then at most this often.
    static constexpr int shedLogIntervalMs = 10000;

    using KeepAlive = JsonRpcConnection::KeepAlive;

    explicit JsonRpcObject(const QUrl &url, QObject *parent = nullptr);
    ~JsonRpcObject() override;

    QUrl url() const { return m_url; }
    // Before open(): how often the service is pinged and how long it may stay silent.
    void setKeepAlive(const KeepAlive &keepAlive) { m_keepAlive = keepAlive; }
    // Starts connecting; connected(true) or failed() follows.
    void open();
    void close();
    quint16 localPort() const;
    // Long messages read into the tree of one handed on before instead of a new one.
    int treesReused() const;
    // Why the connection could not be made or was lost; empty before.
    QString errorString() const { return m_errorString; }
    // Object notifications shed so far because the client was behind.
    int messagesShed() const { return m_shed; }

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
    // A message from the service has been handed on; when it arrived, in steady-clock nanoseconds.
    void messageHandled(qint64 arrivalNs);
    // Object notifications were shed since the last report.
    void shed(int count);
    // A slice of messages has been handed on; more may follow after other events.
    void sliceHandedOn();

private:
    Q_INVOKABLE void drainInbox();
    void handle(const RpcEvent &event);
    void handleMessage(const QVariantMap &object);
    void failPending(int code, const QString &message);
    void reportShed(int count);

    QUrl m_url;
    KeepAlive m_keepAlive;
    std::shared_ptr<RpcInbox> m_inbox;
    QThread *m_thread = nullptr;
    JsonRpcConnection *m_connection = nullptr;
    // Taken from the inbox and not handed on yet.
    std::deque<RpcEvent> m_taken;
    // Handed on, to be freed by the worker.
    std::vector<RpcEvent> m_recycled;
    qint64 m_nextId = 1;
    QHash<qint64, QPointer<JsonRpcResponse>> m_pending;
    QString m_errorString;
    int m_shed = 0;
    int m_shedSinceLog = 0;
    QElapsedTimer m_sinceShedLog;
    bool m_opened = false;
    bool m_connected = false;
    bool m_closed = false;
    bool m_drainPosted = false;
};
