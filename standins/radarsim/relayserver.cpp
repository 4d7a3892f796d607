/*
 * Accepts web socket clients and gives each a RelayLink of its own to the upstream service. When a
 * link reports that it has closed, onLinkClosed logs the reason, adds its message count to the
 * total and schedules its deletion. summary draws on these totals and on the recorder's state.
 */
#include "relayserver.h"

#include "recorder.h"
#include "relaylink.h"
#include "serverurl.h"

#include <QWebSocketServer>

RelayServer::RelayServer(const QUrl &upstream, Recorder *recorder, QObject *parent)
    : QObject(parent)
    , m_upstream(upstream)
    , m_recorder(recorder)
    , m_server(new QWebSocketServer(QStringLiteral("radarsim"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &RelayServer::onNewConnection);
}

bool RelayServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (m_server->listen(address, port))
        return true;
    *error = m_server->errorString();
    return false;
}

QString RelayServer::url() const
{
    return serverUrl(*m_server);
}

QString RelayServer::summary() const
{
    // The message total grows when a link closes, so it covers closed links.
    QString line = QStringLiteral("radarsim: relayed %1 to %2 connections, %3 messages")
                       .arg(m_upstream.toString())
                       .arg(m_lastLinkId)
                       .arg(m_relayed);
    // A full recorder has closed its file, so isOpen no longer holds and isFull keeps the file
    // name in the line.
    if (m_recorder && m_recorder->isOpen())
        line += QStringLiteral(", recorded to %1").arg(m_recorder->fileName());
    else if (m_recorder && m_recorder->isFull())
        line += QStringLiteral(", recorded to %1 until it was full").arg(m_recorder->fileName());
    return line;
}

void RelayServer::onNewConnection()
{
    // Several clients may be waiting by the time the signal is handled, so sockets are taken until
    // none is left.
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        // The number is recorded as "conn", where Recording::load takes only values above 0, hence
        // the increment before use.
        auto *link = new RelayLink(++m_lastLinkId, socket, m_upstream, m_recorder, this);
        connect(link, &RelayLink::closed, this, &RelayServer::onLinkClosed);
    }
}

void RelayServer::onLinkClosed(RelayLink *link, const QString &reason)
{
    qWarning(
        "radarsim: connection %d (%s) closed: %s", link->id(), qPrintable(link->peer()), qPrintable(reason));
    m_relayed += link->relayedCount();
    // The link is still inside its own close while this runs, so it must not be deleted on the
    // spot.
    link->deleteLater();
}
