// One relayed client: its own connection to the upstream service, with every
// message passed on unchanged in both directions and handed to the recorder.
// When the upstream connection fails or ends, the client is closed with the
// reason, and the reason is logged then.
#pragma once

#include "rpcsession.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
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
    // The largest frame or message taken from the upstream service: what the service takes from
    // its own clients.
    static constexpr qint64 maxUpstreamMessage = RpcSession::incomingLimit;
    // An upstream connection not made by then has failed.
    static constexpr int upstreamTimeoutMs = 10000;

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
    void onUpstreamGone();
    void fromClient(const QString &text);
    void fromUpstream(const QString &text);
    void close(
        const QString &reason, QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal);

    int m_id;
    QString m_peer;
    QUrl m_upstreamUrl;
    QWebSocket *m_client;
    QWebSocket m_upstream;
    QTimer m_upstreamTimeout;
    Recorder *m_recorder;
    QStringList m_queued;
    qint64 m_relayed = 0;
    bool m_upstreamConnected = false;
    bool m_closed = false;
};
