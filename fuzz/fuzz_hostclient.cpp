// Sends the input, one message a line, from a service over a loopback WebSocket
// to maphost's own JSON-RPC client, which hands notifications and answers to a
// root object bound to maphost's map view and scene; after every line the
// scene's items are checked as in fuzz_hostsession (every 64th line and the last
// while the scene holds over 1,000 items): no sector item of a sensor that is
// gone, one item per serial, markers under their sector, all finite.
//
// Lines:
//   <text>       sent as one text message; "$ID" stands for the id of the
//                latest sensorsList request the client has sent
//   repeat <n> <text>  sent n times (12,000 in all), "$N" standing for 0 to n - 1:
//                more sensors than a connection may hold, a flood of list requests
//   wait <ms>    time passes (at most 10 s a line), events are processed
// FUZZ_SESSION_TRACE=1 prints the sector items and their markers after each line.
//
// The connection is made once and kept while the client keeps it; the map, the
// root object and its adapter are made afresh for every input.

#include "fuzzapp.h"
#include "scenecheck.h"
#include "virtualclock.h"

#include "jsonreader.h"
#include "jsonrpcobject.h"
#include "jsonrpcresponse.h"
#include "mapscene.h"
#include "mapview.h"

#include "plugin/radarplugin.h"

#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

const QPointF site(47.0, 8.0);
constexpr int maxLines = 1000;
constexpr int maxWaitMsec = 10000;
// Repeated messages an input may send in all: room for more sensors than a connection holds.
constexpr int maxRepeats = 12000;
constexpr int waitSliceMsec = 500;
const QString endMethod = QStringLiteral("fuzz.end");

[[noreturn]] void fail(const char *what, const QByteArray &step)
{
    fprintf(stderr, "fuzz_hostclient: %s (after \"%.200s\")\n", what, step.constData());
    abort();
}

// Processes events until the condition holds; false when a few seconds of real
// time pass first (the monotonic clock is virtual, the wall clock is not).
bool pumpUntil(const std::function<bool()> &done)
{
    const auto deadline = std::chrono::system_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::system_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void pumpAWhile()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// QWebSocket offers no socket options, and with Nagle's algorithm each small
// message on loopback waits for a delayed acknowledgement (some 40 ms): every TCP
// socket of the process sends at once instead.
void sendWithoutDelay()
{
    for (int fd = 0; fd < 1024; ++fd) {
        int type = 0;
        socklen_t length = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
            continue;
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
}

// The service's end of the connection: keeps the ids of the requests it is sent.
class Service
{
public:
    Service()
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0)) {
            fprintf(stderr, "fuzz_hostclient: no loopback port to listen on\n");
            abort();
        }
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket *socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    QUrl url() const { return m_server.serverUrl(); }
    bool isConnected() const { return m_peer && m_peer->state() == QAbstractSocket::ConnectedState; }
    QString latestListId() const { return m_latestListId; }
    void send(const QString &text)
    {
        if (m_peer)
            m_peer->sendTextMessage(text);
    }
    // Answers what the client still waits for, so that its pending requests do not pile up.
    void answerAll()
    {
        for (const QString &id : qAsConst(m_unanswered))
            send(QStringLiteral("{\"jsonrpc\":\"2.0\",\"id\":%1,\"result\":null}").arg(id));
        m_unanswered.clear();
    }

private:
    void accept(QWebSocket *socket)
    {
        delete m_peer.data();
        m_peer = socket;
        QObject::connect(socket, &QWebSocket::textMessageReceived, [this](const QString &message) {
            JsonReader reader;
            QVariant request;
            if (!reader.read(message, &request))
                return;
            const QString id = reader.memberText(QStringLiteral("id"));
            if (id.isEmpty())
                return;
            m_unanswered.append(id);
            if (request.toMap().value(QStringLiteral("method")) == QLatin1String("sensorsList"))
                m_latestListId = id;
        });
    }

    QWebSocketServer m_server {QStringLiteral("fuzz"), QWebSocketServer::NonSecureMode};
    QPointer<QWebSocket> m_peer;
    QStringList m_unanswered;
    QString m_latestListId = QStringLiteral("0");
};

Service *service = nullptr;
QPointer<JsonRpcObject> client;
int endsSeen = 0;

// A connected client, made anew when the previous one has lost its connection.
JsonRpcObject *connectedClient()
{
    if (client && client->isConnected() && service->isConnected())
        return client;
    delete client.data();
    client = new JsonRpcObject(service->url());
    QObject::connect(client, &JsonRpcObject::notification, [](const QString &event) {
        if (event == endMethod)
            ++endsSeen;
    });
    client->open();
    if (!pumpUntil([] { return client && client->isConnected() && service->isConnected(); })) {
        fprintf(stderr, "fuzz_hostclient: the client does not connect\n");
        abort();
    }
    sendWithoutDelay();
    return client;
}

// Waits until the client has read everything sent so far.
void sync(const QByteArray &step)
{
    const int expected = endsSeen + 1;
    service->send(QStringLiteral("{\"jsonrpc\":\"2.0\",\"method\":\"%1\"}").arg(endMethod));
    if (!pumpUntil([expected] { return endsSeen >= expected || !client || !client->isConnected(); }))
        fail("the client stopped reading its messages", step);
}

bool tracing = false;

// The sector items and their markers after a line, for writing seeds.
void trace(const QGraphicsScene &scene, const QByteArray &step)
{
    QStringList sectors;
    const QList<QGraphicsItem *> items = scene.items();
    for (const QGraphicsItem *item : items) {
        if (auto *sector = qobject_cast<const RadarItem *>(item->toGraphicsObject()))
            sectors.append(QStringLiteral("%1(%2)").arg(sector->serial()).arg(sector->objectMarkerCount()));
    }
    fprintf(stderr, "%-50.50s | %s\n", step.constData(), qPrintable(sectors.join(QLatin1Char(' '))));
}

void wait(int msecs)
{
    for (int passed = 0; passed < msecs; passed += waitSliceMsec) {
        VirtualClock::advance(qMin(waitSliceMsec, msecs - passed));
        pumpAWhile();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_NO_GLIB", "1");
    FuzzApp::init();
    VirtualClock::freeze();
    service = new Service;
    tracing = qEnvironmentVariableIsSet("FUZZ_SESSION_TRACE");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    JsonRpcObject *rpc = connectedClient();
    {
        MapScene scene;
        MapView view(&scene);
        view.resize(400, 300);
        view.setZoom(16);
        view.setMapCenter(site);
        SceneCheck::AnnouncedSensors announced;
        auto *plugin = new RadarPlugin;
        plugin->setLoggingLevel(3);
        plugin->setView(&view);
        view.announceZoom();
        plugin->setSectorsVisible(true);
        plugin->addSensorsObject(rpc);
        announced.watchAll(plugin);
        // The adapter's first requests reach the service.
        pumpAWhile();

        const QList<QByteArray> lines = FuzzApp::inputLines(data, size, maxLines);
        int repeatsLeft = maxRepeats;
        int lineNumber = 0;
        for (const QByteArray &line : lines) {
            if (line.startsWith("wait ")) {
                wait(qBound(0, line.mid(5).trimmed().toInt(), maxWaitMsec));
            } else if (line.startsWith("repeat ")) {
                const QByteArray rest = line.mid(7);
                const int space = rest.indexOf(' ');
                const int count = space < 0 ? 0 : qBound(0, rest.left(space).toInt(), repeatsLeft);
                repeatsLeft -= count;
                const QString text = QString::fromUtf8(rest.mid(space + 1));
                pumpAWhile();
                for (int i = 0; i < count; ++i)
                    service->send(QString(text)
                                      .replace(QLatin1String("$N"), QString::number(i))
                                      .replace(QLatin1String("$ID"), service->latestListId()));
                sync(line);
            } else {
                pumpAWhile();
                service->send(QString::fromUtf8(line).replace(QLatin1String("$ID"), service->latestListId()));
                sync(line);
            }
            if (SceneCheck::isDue(&scene, ++lineNumber, lines.size())) {
                if (const char *fault = announced.sceneFault(&scene))
                    fail(fault, line);
            }
            if (tracing)
                trace(scene, line);
        }
        delete plugin;
    }
    // Nothing is left waiting: every request is answered and the finished replies go.
    pumpAWhile();
    if (client) {
        service->answerAll();
        sync("answering every request");
        wait(JsonRpcResponse::keepMs + waitSliceMsec);
    }
    return 0;
}
