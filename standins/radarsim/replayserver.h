// Serves a recording to every client that connects, each from its own start,
// once or in a loop.
#pragma once

#include "recording.h"

#include <QHostAddress>
#include <QObject>

class QWebSocketServer;

class ReplayServer : public QObject
{
    Q_OBJECT

public:
    ReplayServer(const Recording &recording, double speed, bool loop, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    QString url() const;
    QString summary() const;

private:
    void onNewConnection();

    Recording m_recording;
    double m_speed;
    bool m_loop;
    QWebSocketServer *m_server;
    int m_lastSessionId = 0;
    int m_playedToTheEnd = 0;
};
