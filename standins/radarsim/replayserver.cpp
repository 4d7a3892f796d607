/*
 * Gives each WebSocket client an RpcSession with a ReplayPlayer as its child. The players all read
 * m_recording, the server's own copy, but each keeps its own position and start time. Incoming
 * text goes from the session to the player, and a reply goes back through the same session.
 */
#include "replayserver.h"

#include "replayplayer.h"
#include "rpcsession.h"
#include "serverurl.h"

#include <QWebSocketServer>

ReplayServer::ReplayServer(const Recording &recording, double speed, bool loop, QObject *parent)
    : QObject(parent)
    , m_recording(recording)
    , m_speed(speed)
    , m_loop(loop)
    , m_server(new QWebSocketServer(QStringLiteral("radarsim"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &ReplayServer::onNewConnection);
}

bool ReplayServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (m_server->listen(address, port))
        return true;
    *error = m_server->errorString();
    return false;
}

QString ReplayServer::url() const
{
    return serverUrl(*m_server);
}

QString ReplayServer::summary() const
{
    // Session ids count up from 1, so the last id is also the number of connections.
    return QStringLiteral("radarsim: replayed connection %1 of the recording (%2 entries) to %3 connections, "
                          "%4 of them to its end")
        .arg(m_recording.connection)
        .arg(m_recording.timeline.size())
        .arg(m_lastSessionId)
        .arg(m_playedToTheEnd);
}

void ReplayServer::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        auto *session = new RpcSession(++m_lastSessionId, socket, this);
        auto *player = new ReplayPlayer(&m_recording, m_speed, m_loop, session);
        // A looping player emits this at the end of each pass; counting only the first makes the
        // total one of connections, not passes.
        connect(player, &ReplayPlayer::reachedEnd, this, [this, player] {
            if (player->passesPlayed() == 1)
                ++m_playedToTheEnd;
        });
        connect(session, &RpcSession::messageReceived, player, [player](RpcSession *s, const QString &text) {
            const QString reply = player->answer(text);
            if (!reply.isEmpty())
                s->sendResponse(reply);
        });
        // Deletion is deferred because a failed send can emit closed while the player is still
        // inside play(); the player goes with its session.
        connect(session, &RpcSession::closed, session, &QObject::deleteLater);
    }
}
