// The WebSocket server: accepts connections, answers their requests and fans notifications out.
#pragma once

#include "faults.h"
#include "jsonrpc.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QVector>

class QWebSocketServer;
class RpcSession;
class Simulation;

class RpcServer : public QObject
{
    Q_OBJECT

public:
    explicit RpcServer(Simulation *simulation, QObject *parent = nullptr);
    ~RpcServer() override;

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const;
    QString url() const;
    void setFaults(const Faults &faults) { m_faults = faults; }

    const QVector<RpcSession *> &sessions() const { return m_sessions; }
    // The "stats" result: {"connection": the asking connection's id, "uptimeMs", "cycles",
    // "connections": [session stats...], "totals": {event: n}}.
    QJsonObject stats(int askingSession) const;
    // One line per connection with its counts, for the end of a run.
    QString summary() const;

    // Answers one message of a session (a request or a batch); empty when no answer is due. Public so
    // that tests can drive it without a socket.
    QString handleMessage(RpcSession *session, const QString &text);

private:
    void onNewConnection();
    void onSessionClosed(RpcSession *session);
    void broadcast(const QString &event, const QString &message);
    QString handleRequest(RpcSession *session, const JsonRpc::Request &request);
    QJsonValue dispatch(RpcSession *session, const JsonRpc::Request &request, JsonRpc::Error *error);

    Simulation *m_simulation;
    QWebSocketServer *m_server;
    QVector<RpcSession *> m_sessions;
    int m_lastSessionId = 0;
    QElapsedTimer m_uptime;
    Faults m_faults;
};
