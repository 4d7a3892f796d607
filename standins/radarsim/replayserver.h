// Serves a recording to every client that connects, each from its own start.
#pragma once

#include "recording.h"

#include <QHostAddress>
#include <QObject>

class QWebSocketServer;

class ReplayServer : public QObject
{
    Q_OBJECT

public:
    ReplayServer(const Recording &recording, double speed, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    QString url() const;
    QString summary() const;

private:
    void onNewConnection();

    Recording m_recording;
    double m_speed;
    QWebSocketServer *m_server;
    int m_lastSessionId = 0;
};
