// One WebSocket connection to a service, read and parsed in a worker thread.
// JsonRpcConnection lives in that thread and owns the socket; what it reads
// goes, parsed and in order, into an RpcInbox, which the client on the GUI
// thread empties. A service that stops sending is noticed by pings: no message
// and no pong for the silence timeout closes the connection, and so does a
// handshake that is not done within its timeout.
#pragma once

#include "jsonreader.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <vector>

class QTimer;
class QWebSocket;

// The clock that message arrivals are timed by, in nanoseconds.
inline qint64 steadyClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct RpcEvent
{
    enum Kind { Message, Connected, Lost, Failed };

    Kind kind = Message;
    QVariantMap message;
    // Why the connection was lost or could not be made.
    QString reason;
    // When the worker received the message, on the steady clock.
    qint64 arrivalNs = 0;
    // Length of the message's text, which its share of the queue bound is counted in.
    qsizetype textLength = 0;
    // An "objects" notification: the next cycle reports the same objects again.
    bool sheddable = false;
};

// What a connection has read and its client has not handled yet. The worker
// sheds "objects" notifications while the backlog is over the shedding bound
// (each cycle reports them all again), and closes the connection when the
// backlog of other messages passes the hard bound.
class RpcInbox
{
public:
    static constexpr qsizetype shedAboveChars = 8 * 1024 * 1024;
    static constexpr int shedAboveMessages = 2000;
    static constexpr qsizetype closeAboveChars = 64 * 1024 * 1024;
    static constexpr int closeAboveMessages = 20000;

    enum Admission { Queued, Shed, Overflow };

    // Worker side. Sets *wake when the client must be told that events wait.
    Admission push(RpcEvent &&event, bool *wake);
    void pushState(RpcEvent &&event, bool *wake);

    // Client side: everything queued so far, in order. The backlog shrinks as
    // each message is handled (handled()), not when it is taken.
    std::deque<RpcEvent> takeAll();
    void handled(const RpcEvent &event);
    int takeShed() { return m_shed.exchange(0); }
    // Messages handed on go back to the worker, to be read into again or freed there: memory
    // freed on the thread that took it is the cheaper for both.
    void recycle(std::vector<RpcEvent> &&messages);
    // Worker side: what the client has handed back.
    std::vector<RpcEvent> takeRecycled();
    qsizetype backlogChars() const { return m_backlogChars.load(); }
    // When the newest message arrived, on the worker's clock: how far behind the client is
    // is measured against it, so that both times come from the same thread's clock.
    qint64 newestArrivalNs() const { return m_newestArrivalNs.load(); }
    int backlogMessages() const { return m_backlogMessages.load(); }

private:
    QMutex m_mutex;
    std::deque<RpcEvent> m_events;
    std::vector<RpcEvent> m_recycled;
    bool m_wakePending = false;
    std::atomic<qsizetype> m_backlogChars {0};
    std::atomic<int> m_backlogMessages {0};
    std::atomic<int> m_shed {0};
    std::atomic<qint64> m_newestArrivalNs {0};
};

class JsonRpcConnection : public QObject
{
    Q_OBJECT

public:
    struct KeepAlive
    {
        int pingIntervalMs = 2000;
        // No message and no pong for this long: the service is taken as gone.
        int silenceTimeoutMs = 6000;
        int handshakeTimeoutMs = 5000;
    };

    // Larger messages from the service are refused (the connection is closed).
    static constexpr quint64 maxMessageBytes = 16 * 1024 * 1024;
    // The trees of handed-back messages at least this long are kept, up to spareChars of their
    // text in all, to read the next long messages into.
    static constexpr qsizetype spareAboveChars = 4096;
    static constexpr qsizetype spareChars = RpcInbox::shedAboveChars;
    static constexpr int ignoredLogIntervalMs = 10000;

    JsonRpcConnection(
        const QUrl &url, const KeepAlive &keepAlive, std::shared_ptr<RpcInbox> inbox, QObject *client);
    ~JsonRpcConnection() override;

    quint16 localPort() const { return m_localPort.load(); }
    // Messages read into the tree of a handed-back one.
    int treesReused() const { return m_treesReused.load(); }

    // Run in the worker thread (queued calls from the client).
    Q_INVOKABLE void open();
    Q_INVOKABLE void send(const QString &text);
    Q_INVOKABLE void close();

private:
    void onConnected();
    void onDisconnected();
    void onTextMessage(const QString &text);
    void onPing();
    // Logged at once, then at most every ignoredLogIntervalMs.
    void reportIgnored(const QString &reason);
    void heard() { m_sinceHeard.start(); }
    void closeFor(const QString &reason);
    void post(RpcEvent &&event);
    void wakeClient(bool wake);
    void keepSpares();
    // A spent tree for a text of that length to be read into; an invalid value if none fits.
    QVariant spareFor(qsizetype textLength);

    QUrl m_url;
    KeepAlive m_keepAlive;
    std::shared_ptr<RpcInbox> m_inbox;
    QObject *m_client;
    JsonReader m_reader;
    std::vector<RpcEvent> m_spares;
    qsizetype m_spareChars = 0;
    QWebSocket *m_socket = nullptr;
    QTimer *m_pingTimer = nullptr;
    QTimer *m_handshakeTimer = nullptr;
    QElapsedTimer m_sinceHeard;
    QString m_closeReason;
    std::atomic<quint16> m_localPort {0};
    std::atomic<int> m_treesReused {0};
    QElapsedTimer m_sinceIgnoredLog;
    int m_ignoredSinceLog = 0;
    bool m_wasConnected = false;
    bool m_finished = false;
};
