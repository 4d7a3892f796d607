// Serves another radar data service to its clients: each client that connects
// gets a connection of its own to the upstream service (see RelayLink).
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QUrl>

class QWebSocketServer;
class Recorder;
class RelayLink;

class RelayServer : public QObject
{
    Q_OBJECT

public:
    // recorder may be null; it must outlive the server.
    RelayServer(const QUrl &upstream, Recorder *recorder, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    QString url() const;
    // One line for the end of a run.
    QString summary() const;

private:
    void onNewConnection();
    void onLinkClosed(RelayLink *link, const QString &reason);

    QUrl m_upstream;
    Recorder *m_recorder;
    QWebSocketServer *m_server;
    int m_lastLinkId = 0;
    qint64 m_relayed = 0;
};
