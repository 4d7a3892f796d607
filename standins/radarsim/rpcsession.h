// One client connection: its subscriptions and the counts of what it was sent and asked.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QWebSocket;

class RpcSession : public QObject
{
    Q_OBJECT

public:
    // Takes ownership of the socket.
    RpcSession(int id, QWebSocket *socket, QObject *parent = nullptr);

    int id() const { return m_id; }
    QString peer() const { return m_peer; }
    bool isOpen() const { return m_open; }
    bool isSubscribed(const QString &event) const { return m_subscriptions.contains(event); }
    void subscribe(const QStringList &events);
    void unsubscribe(const QStringList &events);

    // Sends the notification if the connection is open and subscribed to the event. An "objects" batch
    // is dropped (and counted) while the client has more than objectsBacklogLimit unsent: they are
    // stale anyway.
    void sendNotification(const QString &event, const QString &message);
    void sendResponse(const QString &message);
    void countRequest(const QString &method) { ++m_requests[method]; }
    void countError() { ++m_errors; }
    qint64 sentCount(const QString &event) const { return m_sent.value(event); }

    // {"id", "peer", "open", "subscriptions", "sent": {event: n}, "dropped", "requests": {method: n},
    // "errors"}
    QJsonObject stats() const;

    static const QStringList &eventNames();
    static constexpr qint64 objectsBacklogLimit = 4 * 1024 * 1024;
    // A message of any kind that would take the unsent backlog past this closes the connection: the
    // client has stopped reading, and the service must not hold what it does not take.
    static constexpr qint64 backlogLimit = 16 * 1024 * 1024;
    // A larger incoming frame or message closes the connection (code 1009) as soon as its header
    // shows it, before any of it is buffered.
    static constexpr qint64 incomingLimit = 1024 * 1024;

signals:
    void messageReceived(RpcSession *session, const QString &message);
    void closed(RpcSession *session);

private:
    bool send(const QString &message);
    void onDisconnected();

    int m_id;
    QString m_peer;
    QPointer<QWebSocket> m_socket;
    bool m_open = true;
    QSet<QString> m_subscriptions;
    QHash<QString, qint64> m_sent;
    QHash<QString, qint64> m_requests;
    qint64 m_dropped = 0;
    qint64 m_errors = 0;
};
