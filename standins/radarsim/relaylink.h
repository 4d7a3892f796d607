// One relayed client: its own connection to the upstream service, with every
// message passed on unchanged in both directions and handed to the recorder.
#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>

class Recorder;

class RelayLink : public QObject
{
    Q_OBJECT

public:
    // Messages a client may send before the upstream connection is up; more close the link.
    static constexpr int maxQueuedMessages = 1000;
    // A client that lets this much pile up unread is cut off.
    static constexpr qint64 maxClientBacklog = 64 * 1024 * 1024;
    // The largest frame or message taken from the upstream service.
    static constexpr qint64 maxUpstreamMessage = 64 * 1024 * 1024;

    // Takes ownership of the client socket; recorder may be null.
    RelayLink(
        int id, QWebSocket *client, const QUrl &upstream, Recorder *recorder, QObject *parent = nullptr);

    int id() const { return m_id; }
    QString peer() const { return m_peer; }
    qint64 relayedCount() const { return m_relayed; }

signals:
    void closed(RelayLink *link, const QString &reason);

private:
    void onUpstreamConnected();
    void fromClient(const QString &text);
    void fromUpstream(const QString &text);
    void close(const QString &reason);

    int m_id;
    QString m_peer;
    QWebSocket *m_client;
    QWebSocket m_upstream;
    Recorder *m_recorder;
    QStringList m_queued;
    qint64 m_relayed = 0;
    bool m_closed = false;
};
