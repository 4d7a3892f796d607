/*
 * Exercises the map host's parts in isolation with Qt Test: option parsing, the zoomable view and
 * its frame pacing, layers and detector flashes, network files, and the JSON-RPC client with its
 * reconnecting and backlog rules. Where a function ending in _data exists, its rows feed the test
 * of the same name, which runs once per row. The RPC tests talk to small peers on loopback,
 * defined first, that answer, keep silent or hang up. Time comes from a virtual clock frozen in
 * initTestCase(), so long waits finish quickly; waits that depend on the client's worker thread
 * are stretched with realMs(). Objects are mostly locals, declared so that a peer or scene
 * outlives what uses it.
 */
#include "detectoritem.h"
#include "framestats.h"
#include "hostnotice.h"
#include "hostoptions.h"
#include "jsonrpcobject.h"
#include "jsonrpcresponse.h"
#include "maplayer.h"
#include "mapscene.h"
#include "mapview.h"
#include "networkfile.h"
#include "networkplugin.h"
#include "rpcconnector.h"
#include "sensormeridian.h"
#include "sensorregistry.h"
#include "virtualclock.h"

#include <QCryptographicHash>
#include <QGraphicsRectItem>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtMath>
#include <QtTest>

#include <cmath>

namespace {

// A JSON-RPC peer on loopback that answers every request with its method name
// and can push text to the client.
class EchoServer : public QObject
{
    Q_OBJECT

public:
    // Port 0 lets the system pick a free port, which url() then reports. A fixed port is for
    // connectorRetriesUntilServiceComes(), where the client must know the address before anyone
    // serves on it.
    explicit EchoServer(quint16 port = 0)
    {
        m_server.listen(QHostAddress::LocalHost, port);
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            // nextPendingConnection() leaves ownership with the caller, so the socket is made a
            // child here and is deleted with this object.
            m_socket->setParent(this);
            connect(m_socket, &QWebSocket::textMessageReceived, this, &EchoServer::answer);
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort())); }
    // The newest connection, or null until a client has connected. Wait for the client's connected
    // signal before using it, since a second client would replace the first.
    QWebSocket *socket() const { return m_socket; }
    // Read afresh for each message, so a test can silence the server at any moment without closing
    // the connection.
    bool answering = true;
    // The raw text of each message in order of arrival, including those left unanswered; tests
    // parse it to see what the client really put on the wire.
    QStringList received;

private:
    void answer(const QString &message)
    {
        // Recorded before the check of answering, because UnansweredRequest::sent() waits on this
        // list of a server that gives no reply.
        received.append(message);
        const QVariantMap request = QJsonDocument::fromJson(message.toUtf8()).toVariant().toMap();
        if (!answering)
            return;
        // The id goes back as it came, since the client finds the waiting reply by it. The method
        // name as result lets a test tell which request was answered.
        const QVariantMap reply {
            {"jsonrpc", "2.0"}, {"id", request.value("id")}, {"result", request.value("method")}};
        m_socket->sendTextMessage(
            QString::fromUtf8(QJsonDocument::fromVariant(reply).toJson(QJsonDocument::Compact)));
    }

    QWebSocketServer m_server {QStringLiteral("echo"), QWebSocketServer::NonSecureMode};
    QPointer<QWebSocket> m_socket;
};

// A client connected to a peer that does not answer, once its one request has arrived.
class UnansweredRequest
{
public:
    // All members exist before this body runs, so the spy is already listening when open() starts
    // the connection, and the server is silent before any request can reach it.
    UnansweredRequest()
    {
        server.answering = false;
        client.open();
    }

    // Call this once, first thing: the spy's wait() succeeds only for a signal that arrives during
    // the wait, and the last check wants exactly one received message. It returns false if no
    // connection comes, if the reply is null or if the request does not arrive in time.
    bool sent(const QString &method)
    {
        if (!connected.wait(5000))
            return false;
        reply = qobject_cast<JsonRpcResponse *>(client.postCommand(method, QVariant()));
        return reply && QTest::qWaitFor([this] { return server.received.size() == 1; }, 5000);
    }

    // The order of these members matters: client is built from server.url(), connected from
    // client, and on destruction the client goes before the server it talks to.
    EchoServer server;
    JsonRpcObject client {server.url()};
    QSignalSpy connected {&client, &JsonRpcObject::connected};
    JsonRpcResponse *reply = nullptr;
};

// A TCP peer that never answers the WebSocket handshake, or answers it and then
// stays silent, answering no ping: a stopped or half-open service.
class SilentPeer : public QObject
{
public:
    explicit SilentPeer(bool completeHandshake) : m_completeHandshake(completeHandshake)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Takes whatever is pending, so that each accepted connection is counted and read even
            // if several are waiting at one signal.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort())); }
    // Counts accepted TCP connections, whether or not a handshake followed, so reconnect tests can
    // see the attempts from the peer's side.
    int connections = 0;
    // Closes each connection as soon as its handshake is answered.
    bool closeAfterHandshake = false;

private:
    // Gathers one connection's HTTP request until the blank line that ends its headers, then
    // answers once if this peer is one that completes handshakes. After that it neither reads nor
    // writes, so to the client the link looks open but dead.
    void read(QTcpSocket *socket)
    {
        // A new socket starts with an empty array. The sockets remain children of m_server and are
        // not deleted earlier, so a later connection cannot get the address, and with it the
        // finished request, of an older one.
        QByteArray &request = m_requests[socket];
        if (request.contains("\r\n\r\n"))
            return; // the handshake is over; frames and pings go unread
        // TCP may deliver the request in pieces, so it is collected across calls instead of being
        // parsed from one read.
        request += socket->readAll();
        if (!m_completeHandshake || !request.contains("\r\n\r\n"))
            return;
        const QRegularExpressionMatch key = QRegularExpression(QStringLiteral("Sec-WebSocket-Key: *([^\r]+)"))
                                                .match(QString::fromLatin1(request));
        // The WebSocket standard has the server prove that it understood the request: the client's
        // key with this fixed text appended, hashed with SHA-1 and written as base64. With another
        // value the client would refuse the handshake and the peer would no longer count as
        // connected.
        const QByteArray accept = QCryptographicHash::hash(
            key.captured(1).toLatin1() + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                                      .toBase64();
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " +
            accept + "\r\n\r\n");
        // disconnectFromHost() first sends what is still buffered, so the client gets the complete
        // handshake answer and sees a connection made and then lost, not a failed attempt.
        if (closeAfterHandshake)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_requests;
    bool m_completeHandshake;
};

// Pings every 20 ms; 150 ms without a message or pong ends the connection.
const JsonRpcObject::KeepAlive quickKeepAlive {20, 150, 150};
// The client's worker thread keeps the real time, of which a twentieth of each of the
// test's waits passes (VirtualClock::setRealShare(50)): a wait of so many real milliseconds.
constexpr int realMs(int ms)
{
    // The inverse of setRealShare(50) in initTestCase(), and the two must change together:
    // realMs(5000) waits 100000 ms on the virtual clock, during which 5000 real milliseconds pass.
    return 20 * ms;
}

// One road and two detectors close to the centre, one outlined by four points and one by three,
// the fewest a network file may give.
NetworkData smallNetwork()
{
    NetworkData data;
    // Points hold latitude as x and longitude as y, here and throughout the map tests.
    data.center = QPointF(47.37, 8.54);
    data.roads.append({QStringLiteral("Main"), 7.0, {QPointF(47.369, 8.54), QPointF(47.371, 8.54)}});
    data.detectors.append({QStringLiteral("smsensA7z1"),
        {QPointF(47.37, 8.54), QPointF(47.37003, 8.54), QPointF(47.37003, 8.54004),
            QPointF(47.37, 8.54004)}});
    data.detectors.append({QStringLiteral("smsensA7l1l2"),
        {QPointF(47.3701, 8.54), QPointF(47.37013, 8.54), QPointF(47.37013, 8.54004)}});
    return data;
}

// Runs the event loop for a time on the clock. Unlike QTest::qWait, which sleeps in
// slices of 10 ms, it lets each timer fire at its own time.
void runEventLoopFor(int msecs)
{
    QEventLoop loop;
    // A coarse timer, the default, may be off by some percent of its interval, which would blur
    // the frame periods measured over this time.
    QTimer::singleShot(msecs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// The host stand-in's own objects, each on its own.
class HostObjectsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once before everything else and the other slots in the order
    // declared here, each _data slot ahead of its test.
    void initTestCase();
    void options_data();
    void options();
    void viewScaleAndOrientation_data();
    void viewScaleAndOrientation();
    void viewZoomSignals();
    void wheelZoomKeepsPointUnderCursor();
    void pacedFramesComeOnRequestOnly();
    void heavyFramesTakeWhatTheDataLeave_data();
    void heavyFramesTakeWhatTheDataLeave();
    void inputAsksForAFrame();
    void qtUpdatesRepaintOnlyWhatChanged();
    void layers();
    void pulseFlashesForItsDuration();
    void pulseIgnoresForeignItems();
    void unloadAnnouncesBeforeDeleting();
    void networkFileRejects_data();
    void networkFileRejects();
    void networkFileLargerThanItsBound();
    void networkGridConvergence_data();
    void networkGridConvergence();
    void replyFinishesAfterPostCommandReturns();
    void notificationsArePassedOn();
    void lostConnectionFailsPendingReplies();
    void replyIdMatchesOnlyASentId_data();
    void replyIdMatchesOnlyASentId();
    void replyWhileNotConnectedFinishesLater();
    void connectorRetriesUntilServiceComes();
    void unansweredConnectionIsGivenUp();
    void meridianWaitIsBounded();
    void latencyPercentiles_data();
    void latencyPercentiles();
    void silentServiceIsNoticed_data();
    void silentServiceIsNoticed();
    void silentServiceIsReconnected();
    void droppingServiceIsTriedLessOften();
    void backlogShedsObjectsOnly();
    void slowReceiverShedsObjectsInOrder();
    void keptNotificationsAreNotReadInto();
};

void HostObjectsTest::initTestCase()
{
    // So that the spies on layerAdded and clientConnected record their arguments.
    qRegisterMetaType<MapLayer *>();
    qRegisterMetaType<JsonRpcObject *>();
    // SensorMeridian::decided carries a HostNotice, which meridianWaitIsBounded() reads back out
    // of its spy.
    qRegisterMetaType<HostNotice>();
    // Timers run on the virtual clock; a twentieth of each wait passes in real time, for the
    // kernel's timers of the loopback TCP connections.
    VirtualClock::freeze();
    // The share is in thousandths: 50 of 1000 is the twentieth that realMs() multiplies back by
    // 20.
    VirtualClock::setRealShare(50);
}

void HostObjectsTest::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("result");
    // Field checks are pairs such as "zoom=17 hasZoom=1", separated by spaces. A row names just
    // the fields it is about, and the others are not compared.
    QTest::addColumn<QString>("check"); // a field and its expected value, or the start of the error

    // Qt Test insists that a value fed to a row has its column's type, so the enumerators are
    // turned into int first.
    const int run = HostOptions::Run;
    const int error = HostOptions::Error;
    QTest::newRow("defaults") << QStringList() << run
                              << "url=ws://127.0.0.1:47800 zoom=17 headless=0 updates=paced";
    QTest::newRow("qt updates") << QStringList {"--view-updates", "qt"} << run << "updates=qt";
    QTest::newRow("paced updates") << QStringList {"--view-updates", "paced"} << run << "updates=paced";
    QTest::newRow("two services") << QStringList {"--url", "ws://127.0.0.1:1", "--url", "ws://127.0.0.1:2"}
                                  << run << "url=ws://127.0.0.1:1,ws://127.0.0.1:2";
    QTest::newRow("headless") << QStringList {"--headless", "2.5", "--screenshot", "a.png"} << run
                              << "headless=2.5";
    QTest::newRow("zoom at the top") << QStringList {"--zoom", "21"} << run << "zoom=21";
    QTest::newRow("centre") << QStringList {"--center", "47.5,-8.25"} << run << "center=47.5,-8.25";
    // 17 is also the default, so the zoom alone could not show that the option was given; hasZoom
    // tells the two cases apart.
    QTest::newRow("zoom given") << QStringList {"--zoom", "17"} << run << "zoom=17 hasZoom=1";
    QTest::newRow("central meridian") << QStringList {"--central-meridian", "-8.5"} << run << "meridian=-8.5";
    QTest::newRow("central meridian left out") << QStringList() << run << "meridian=none";
    QTest::newRow("central meridian off the earth")
        << QStringList {"--central-meridian", "181"} << error << "Invalid central meridian";
    QTest::newRow("central meridian not a number")
        << QStringList {"--central-meridian", "east"} << error << "Invalid central meridian";
    QTest::newRow("zoom left out") << QStringList() << run << "hasZoom=0 lang=";
    QTest::newRow("language") << QStringList {"--lang", "de"} << run << "lang=de";
    QTest::newRow("language and territory") << QStringList {"--lang", "fr_CH"} << run << "lang=fr_CH";
    QTest::newRow("help") << QStringList {"--help"} << int(HostOptions::Help) << "";
    QTest::newRow("unknown option") << QStringList {"--bogus"} << error << "Unknown option";
    QTest::newRow("positional") << QStringList {"file.json"} << error << "Unexpected argument";
    QTest::newRow("zoom too low") << QStringList {"--zoom", "1"} << error << "Invalid zoom";
    QTest::newRow("zoom not a number") << QStringList {"--zoom", "x"} << error << "Invalid zoom";
    QTest::newRow("not a ws url") << QStringList {"--url", "http://127.0.0.1:1"} << error
                                  << "Invalid service URL";
    // --headless and --screenshot are accepted only together; this row leaves out the second and
    // "screenshot alone" leaves out the first.
    QTest::newRow("headless without file") << QStringList {"--headless", "2"} << error << "--headless needs";
    QTest::newRow("headless zero") << QStringList {"--headless", "0", "--screenshot", "a.png"} << error
                                   << "Invalid headless";
    QTest::newRow("screenshot alone")
        << QStringList {"--screenshot", "a.png"} << error << "--screenshot is only";
    // Latitude comes first in the pair, and 95 lies beyond the pole.
    QTest::newRow("centre off the map") << QStringList {"--center", "95,0"} << error << "Invalid centre";
    QTest::newRow("missing value") << QStringList {"--zoom"} << error << "Missing value";
    // "xx" has the form of a language code and is still refused, while "German" in the next row
    // does not even have the form.
    QTest::newRow("no such language") << QStringList {"--lang", "xx"} << error << "Invalid language";
    QTest::newRow("language not a code") << QStringList {"--lang", "German"} << error << "Invalid language";
    QTest::newRow("unknown view updates")
        << QStringList {"--view-updates", "smart"} << error << "Invalid view updates";
}

void HostObjectsTest::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, result);
    QFETCH(QString, check);
    HostOptions options;
    QString message;
    // The first argument takes the place of the program's name, as in the list an application gets
    // from Qt; the row's arguments follow it.
    QCOMPARE(int(HostOptions::parse(QStringList {"maphost"} + arguments, &options, &message)), result);
    if (result == HostOptions::Error) {
        // An error is compared by its start only, so a message may go on to quote the bad value.
        // It must stay on one line, and the options are not looked at after a failure.
        QVERIFY2(message.startsWith(check), qPrintable(message));
        QVERIFY(!message.contains(QLatin1Char('\n')));
        return;
    }
    if (result == HostOptions::Help) {
        QVERIFY(message.contains("--headless"));
        return;
    }
    QStringList urls;
    for (const QUrl &url : options.urls)
        urls.append(url.toString());
    // Each field is turned into text once, so that a row can check any of them by name. A flag
    // becomes 0 or 1, and a meridian that was not given becomes "none" instead of a number that
    // could be mistaken for a real one.
    const QMap<QString, QString> fields {
        {"url", urls.join(',')},
        {"zoom", QString::number(options.zoom)},
        {"headless", QString::number(options.headlessSeconds)},
        {"center", QStringLiteral("%1,%2").arg(options.center.x()).arg(options.center.y())},
        {"hasZoom", QString::number(options.hasZoom)},
        {"lang", options.language},
        {"updates", options.viewUpdates == MapView::QtUpdates ? "qt" : "paced"},
        {"meridian", options.hasCentralMeridian ? QString::number(options.centralMeridian) : "none"},
    };
    for (const QString &expected : check.split(' ')) {
        // For "center=47.5,-8.25" this takes "center", and the next line rebuilds the pair from
        // the parsed options. A misspelt field yields an empty value and so fails against an
        // expected one; the prefix makes the failure message say which field differs.
        const QString field = expected.section('=', 0, 0);
        QCOMPARE(field + '=' + fields.value(field), expected);
    }
}

void HostObjectsTest::viewScaleAndOrientation_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<double>("latitude");
    QTest::newRow("zoom 10 at the equator") << 10 << 0.0;
    QTest::newRow("zoom 17 at 47 N") << 17 << 47.37;
    QTest::newRow("zoom 21 at 60 S") << 21 << -60.0;
}

// Measures the view's scale by mapping points a computed distance from the centre and checking
// that they land 100 pixels away. At zoom 10 a degree of longitude is 256 * 1024 / 360, about 728
// pixels, so the eastern point lies about 0.137 degrees off.
void HostObjectsTest::viewScaleAndOrientation()
{
    QFETCH(int, zoom);
    QFETCH(double, latitude);
    MapScene scene;
    MapView view(&scene);
    view.resize(400, 300);
    view.setZoom(zoom);
    const QPointF center(latitude, 8.5);
    view.setMapCenter(center);

    // One degree of longitude is 256 * 2^zoom / 360 pixels, to the right.
    const double pixels = 256.0 * std::pow(2.0, zoom) / 360.0;
    const QPointF east =
        view.mapFromScene(QPointF(latitude, 8.5 + 100.0 / pixels)) - view.mapFromScene(center);
    // mapFromScene() gives whole pixels, so each of the two mapped points may be rounded and one
    // pixel of error is allowed.
    QVERIFY2(qAbs(east.x() - 100.0) <= 1.0 && qAbs(east.y()) <= 1.0, qPrintable(QString::number(east.x())));
    // North is up; a degree of latitude is longer by 1/cos(latitude), as on a Mercator map.
    const double stretched = pixels / std::cos(qDegreesToRadians(latitude));
    // At 60 S the cosine is 0.5, so a degree of latitude takes twice the pixels of a degree of
    // longitude. View coordinates grow downwards, which is why north is expected at -100.
    const QPointF north =
        view.mapFromScene(QPointF(latitude + 100.0 / stretched, 8.5)) - view.mapFromScene(center);
    QVERIFY2(
        qAbs(north.y() + 100.0) <= 1.0 && qAbs(north.x()) <= 1.0, qPrintable(QString::number(north.y())));
    // The centre is compared in degrees, within the width of two pixels at this zoom, because the
    // view cannot be placed more finely than its pixels.
    QVERIFY(QLineF(view.mapCenter(), center).length() < 2.0 / pixels);
}

void HostObjectsTest::viewZoomSignals()
{
    MapScene scene;
    MapView view(&scene);
    QSignalSpy zoomed(&view, &MapView::zoomChanged);
    // Setting the zoom it already has is no change and must not be announced.
    view.setZoom(view.zoom());
    QCOMPARE(zoomed.count(), 0);
    view.setZoom(12);
    view.zoomIn();
    QCOMPARE(zoomed.count(), 2);
    QCOMPARE(zoomed.at(1).at(0).toInt(), 13);
    // 99 is clamped to the maximum, which is still a change from 13 and so gives the third signal.
    // The zoomIn() that follows cannot go further and stays silent.
    view.setZoom(99);
    QCOMPARE(view.zoom(), MapView::maximumZoom);
    view.zoomIn();
    QCOMPARE(zoomed.count(), 3);
    // Announces the current zoom although nothing changed, for listeners that need the value
    // without waiting for a change.
    view.announceZoom();
    QCOMPARE(zoomed.count(), 4);
    QCOMPARE(zoomed.last().at(0).toInt(), MapView::maximumZoom);
}

void HostObjectsTest::wheelZoomKeepsPointUnderCursor()
{
    MapScene scene;
    MapView view(&scene);
    view.resize(400, 300);
    view.setZoom(15);
    view.setMapCenter(QPointF(47.37, 8.54));
    // Well away from the middle of the view: a zoom about the centre would move this point and
    // fail the last check.
    const QPoint cursor(300, 80);
    const QPointF under = view.mapToScene(cursor);
    // The angle is in eighths of a degree and a usual wheel notch is 120 of them, so 240 means two
    // notches and takes the zoom from 15 to 17.
    QWheelEvent wheel(QPointF(cursor), QPointF(view.viewport()->mapToGlobal(cursor)), QPoint(),
        QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent() delivers at once, so the zoom can be checked without running the event loop. It
    // goes to the viewport, where a scroll area receives its mouse events.
    QApplication::sendEvent(view.viewport(), &wheel);
    QCOMPARE(view.zoom(), 17);
    // The place that was under the cursor must map back to it; the allowance covers the rounding
    // to whole pixels in both directions.
    QVERIFY(QLineF(view.mapFromScene(under), QPointF(cursor)).length() <= 1.5);
}

void HostObjectsTest::pacedFramesComeOnRequestOnly()
{
    // receivers() is protected in QObject; this makes it callable so the test can count who
    // listens to the scene's changed signal.
    struct Scene : MapScene
    {
        using QObject::receivers;
    } scene;
    MapView view(&scene);
    // A tick that never comes while this part runs.
    view.setRefreshTick(60000, 60000);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // A listener on the scene's changes makes the scene collect every moved item's old and new place.
    QCOMPARE(scene.receivers(SIGNAL(changed(QList<QRectF>))), 0);
    auto *item = scene.addRect(QRectF(0, 0, 1e-4, 1e-4), QPen(Qt::black), QBrush(Qt::red));
    view.setMapCenter(QPointF());
    // The first frame after showing the view is let through before counting, as it owes nothing to
    // the requests below.
    QTRY_VERIFY(view.framesPainted() > 0);

    // However many requests come before the event loop runs, they make one frame.
    int before = view.framesPainted();
    for (int i = 0; i < 300; ++i) {
        item->setPos(QPointF(0, (i % 10) * 1e-5));
        view.requestFrame();
    }
    // The first check waits until the frame is there, and the pause and second check show that no
    // further one follows: 300 requests, one frame.
    QTRY_COMPARE(view.framesPainted(), before + 1);
    QTest::qWait(50);
    QCOMPARE(view.framesPainted(), before + 1);
    // An item's change alone asks for none.
    item->setPos(QPointF());
    QTest::qWait(50);
    QCOMPARE(view.framesPainted(), before + 1);

    // While requests come, and a while after, the tick paints what changes on its own; then the view is idle.
    view.setRefreshTick(5, 60);
    // A single request is enough: the next checks expect at least three frames from it, and then
    // that ticking ends without anything being called.
    view.requestFrame();
    QVERIFY(view.isTicking());
    before = view.framesPainted();
    QTRY_VERIFY(view.framesPainted() > before + 2);
    QTRY_VERIFY(!view.isTicking());
    const int idle = view.framesPainted();
    QTest::qWait(50);
    QCOMPARE(view.framesPainted(), idle);
}

void HostObjectsTest::heavyFramesTakeWhatTheDataLeave_data()
{
    QTest::addColumn<int>("paintMs");
    QTest::addColumn<double>("dataShare"); // of the GUI thread, spent outside painting
    QTest::addColumn<int>("periodMs"); // expected from one frame to the next

    // The periods fit a painting share of 0.8 less the data's share, but no less than a third: 45
    // / 0.75 = 60, 45 / 0.5 = 90 and 45 * 3 = 135 ms. A paint of 1 ms would allow far more frames,
    // so there the 17 ms display interval decides.
    QTest::newRow("light frames keep the display interval") << 1 << 0.05 << 17;
    QTest::newRow("heavy frames, little data: about a frame per paint") << 45 << 0.05 << 60;
    QTest::newRow("heavy frames, some data") << 45 << 0.30 << 90;
    QTest::newRow("heavy frames, heavy data: a third for painting") << 45 << 0.60 << 135;
    QTest::newRow("heavy frames, data taking it all: still a third") << 45 << 0.95 << 135;
}

// Lets the view pace itself under an invented load and compares the average time between frames
// with the row's. The costs are only added to a counter, so nothing really works hard and the
// result does not depend on the machine.
void HostObjectsTest::heavyFramesTakeWhatTheDataLeave()
{
    QFETCH(int, paintMs);
    QFETCH(double, dataShare);
    QFETCH(int, periodMs);

    // The thread's clock runs only by the costs the test gives: each paint's, and the data's between frames.
    struct CostedView : MapView
    {
        using MapView::MapView;
        qint64 cpuNs = 0;
        // Zero until the window is exposed, so that the frames painted while it opens cost
        // nothing.
        qint64 paintCostNs = 0;
        // What the view takes for the processor time of its thread. Its difference around a paint
        // is the paint's cost, and the rest is counted as other work.
        qint64 threadCpuNs() const override { return cpuNs; }
        void drawForeground(QPainter *painter, const QRectF &rect) override
        {
            // Added while the view is painting, so that it counts as painting and not as work
            // between frames.
            cpuNs += paintCostNs;
            MapView::drawForeground(painter, rect);
        }
    };
    MapScene scene;
    CostedView view(&scene);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.paintCostNs = paintMs * 1000000LL;
    // Data every 5 ms, each asking for a frame, as the data path does.
    const int dataEveryMs = 5;
    QTimer data;
    connect(&data, &QTimer::timeout, &view, [&] {
        // A share of 0.30 over 5 ms adds 1.5 ms of work per tick. dataShare is captured by
        // reference, so that raising it later in the test takes effect from the next tick.
        view.cpuNs += qint64(dataShare * dataEveryMs * 1000000);
        view.requestFrame();
    });
    data.setTimerType(Qt::PreciseTimer);
    data.start(dataEveryMs);
    // Gives the view a second to measure the load; the frames are counted only after its estimate
    // has been checked.
    runEventLoopFor(1000);
    QVERIFY2(qAbs(view.otherWorkShare() - qMin(1.0, dataShare)) < 0.03,
        qPrintable(QString::number(view.otherWorkShare())));

    const int before = view.framesPainted();
    const int windowMs = 3000;
    runEventLoopFor(windowMs);
    const int frames = view.framesPainted() - before;
    QVERIFY(frames > 0);
    const double measuredMs = double(windowMs) / frames;
    // At most a tenth off: for a period of 90 ms some 33 frames fall into the 3000 ms, and
    // anything from 81 to 99 ms passes.
    QVERIFY2(qAbs(measuredMs - periodMs) <= 0.1 * periodMs,
        qPrintable(QStringLiteral("a frame every %1 ms").arg(measuredMs)));

    // Data that rise are counted from the next frame on, not a second later.
    dataShare = 0.9;
    // Two periods and one data tick are time enough for the heavier data to arrive and for a frame
    // to begin after them.
    runEventLoopFor(2 * periodMs + dataEveryMs);
    // With nine tenths taken by the data, painting falls back to its third: three times 45 is 135
    // ms, while three times 1 ms stays under the 17 ms floor.
    QCOMPARE(view.framePeriodMs(), qMax<qint64>(17, 3 * paintMs));
}

void HostObjectsTest::inputAsksForAFrame()
{
    MapScene scene;
    MapView view(&scene);
    // With the tick out of the way, a new frame after the key press can only come from the input
    // itself.
    view.setRefreshTick(60000, 60000);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The opening frames must be over before the count is taken, or one of them could pass for the
    // answer to the key.
    QTRY_VERIFY(view.framesPainted() > 0);
    QTest::qWait(50);
    const int before = view.framesPainted();
    // A key the view does not handle, as a menu's shortcut would be.
    QTest::keyClick(&view, Qt::Key_F);
    QTRY_VERIFY(view.framesPainted() > before);
}

void HostObjectsTest::qtUpdatesRepaintOnlyWhatChanged()
{
    // Qt's own mode repaints the item's old and new place, not the whole map as a paced frame does.
    struct PaintRegions : QObject
    {
        // The region of the latest paint event. The test empties it before each change, so a
        // non-empty region shows that a new paint has come.
        QRegion last;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                last = static_cast<QPaintEvent *>(event)->region();
            // Only looks on: returning true would swallow the paint event and the viewport would
            // show nothing.
            return false;
        }
    } paints;
    MapScene scene;
    MapView view(&scene);
    view.setViewUpdates(MapView::QtUpdates);
    QCOMPARE(view.viewportUpdateMode(), QGraphicsView::MinimalViewportUpdate);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setMapCenter(QPointF());
    // A cosmetic pen: a pen one unit wide would make the item a degree larger.
    auto *item = scene.addRect(QRectF(0, 0, 1e-4, 1e-4), QPen(Qt::black, 0), QBrush(Qt::red));
    // A graphics view paints in its viewport, so that widget gets the paint events. The filter is
    // declared before the view and therefore outlives it.
    view.viewport()->installEventFilter(&paints);
    QTRY_VERIFY(!paints.last.isEmpty());

    paints.last = QRegion();
    item->setPos(QPointF(0, 5e-5));
    QTRY_VERIFY(!paints.last.isEmpty());
    const QRect moved = view.mapFromScene(item->sceneBoundingRect()).boundingRect();
    QVERIFY(paints.last.boundingRect().contains(moved));
    // The repaint must cover the item's new place and still stay under half the viewport's width,
    // which a whole frame could not.
    QVERIFY(paints.last.boundingRect().width() < view.viewport()->width() / 2);

    // Back to paced frames: whole frames again.
    view.setViewUpdates(MapView::PacedFrames);
    QCOMPARE(view.viewportUpdateMode(), QGraphicsView::NoViewportUpdate);
    paints.last = QRegion();
    item->setPos(QPointF());
    // Only the small item moved, yet the paint has to cover the entire viewport.
    QTRY_COMPARE(paints.last.boundingRect(), view.viewport()->rect());
}

void HostObjectsTest::layers()
{
    MapScene scene;
    QSignalSpy added(&scene, &MapScene::layerAdded);
    auto *roads = qobject_cast<MapLayer *>(scene.addLayer("Roads"));
    auto *radars = qobject_cast<MapLayer *>(scene.addLayer("Radars"));
    QVERIFY(roads && radars);
    // A name already in use gives back the existing layer and emits nothing, so callers can ask
    // for a layer without knowing whether it exists.
    QCOMPARE(scene.addLayer("Roads"), roads);
    QCOMPARE(added.count(), 2);
    QCOMPARE(added.at(0).at(0).value<MapLayer *>(), roads);
    QCOMPARE(added.at(1).at(0).value<MapLayer *>(), radars);
    // A layer added later is drawn above the earlier ones.
    QVERIFY(radars->zValue() > roads->zValue());

    auto *item = new QGraphicsRectItem(0, 0, 1, 1);
    // Called by name through the meta-object system, so addItem must remain invokable with exactly
    // this argument type; a changed signature would still compile and fail only here.
    QVERIFY(QMetaObject::invokeMethod(radars, "addItem", Q_ARG(QGraphicsItem *, item)));
    // The item becomes a child of the layer, which from then on owns it and, as checked below,
    // hides and shows it.
    QCOMPARE(item->parentItem(), radars);
    QCOMPARE(item->scene(), &scene);
    QCOMPARE(radars->itemsAdded(), 1);

    QSignalSpy visible(radars, SIGNAL(visibleChanged(bool)));
    radars->setVisible(false);
    // Repeated on purpose: hiding a hidden layer must not be announced again.
    radars->setVisible(false);
    QCOMPARE(visible.count(), 1);
    QCOMPARE(visible.at(0).at(0).toBool(), false);
    QVERIFY(!item->isVisible());
    radars->setVisible(true);
    QCOMPARE(visible.count(), 2);
    QVERIFY(item->isVisible());

    // A deleted layer has to leave the scene's list by itself, or layers() would hand out a
    // dangling pointer.
    delete roads;
    QCOMPARE(scene.layers(), QList<MapLayer *> {radars});
}

void HostObjectsTest::pulseFlashesForItsDuration()
{
    MapScene scene;
    NetworkPlugin network(&scene);
    network.load(smallNetwork());
    QGraphicsItem *found = nullptr;
    // By name again, as a caller without the plug-in's header would do it. The plain graphics item
    // returned must be the same object that detector() gives.
    QVERIFY(QMetaObject::invokeMethod(
        &network, "findItemByName", Q_RETURN_ARG(QGraphicsItem *, found), Q_ARG(QString, "smsensA7z1")));
    DetectorItem *detector = network.detector("smsensA7z1");
    QVERIFY(detector);
    QCOMPARE(found, detector);
    QCOMPARE(network.findItemByName("smsensA7z9"), nullptr);
    // Names are matched with their case, and an unknown name gives null instead of an error.
    QCOMPARE(network.findItemByName("smsensa7z1"), nullptr);

    QSignalSpy pulsed(&network, &NetworkPlugin::detectorPulsed);
    QVERIFY(QMetaObject::invokeMethod(&network, "pulseItem", Q_ARG(QGraphicsItem *, found),
        Q_ARG(QColor, QColor(Qt::green)), Q_ARG(int, 300)));
    QCOMPARE(detector->flashColor(), QColor(Qt::green));
    QCOMPARE(detector->brush().color(), QColor(Qt::green));
    QCOMPARE(pulsed.count(), 1);
    // It lasts its length and ends at the next tick of the network's 50 ms pulse timer.
    QTest::qWait(299);
    QCOMPARE(detector->flashColor(), QColor(Qt::green));
    QTRY_VERIFY_WITH_TIMEOUT(!detector->flashColor().isValid(), 100);
    // The fill goes back to none, so a detector at rest shows only its outline.
    QCOMPARE(detector->brush().style(), Qt::NoBrush);
}

void HostObjectsTest::pulseIgnoresForeignItems()
{
    MapScene scene;
    NetworkPlugin network(&scene);
    network.load(smallNetwork());
    QSignalSpy pulsed(&network, &NetworkPlugin::detectorPulsed);
    // An item of no network and no scene. It and the null pointer, the invalid colour and the zero
    // length each have to be ignored without a signal or a flash.
    QGraphicsRectItem stranger(0, 0, 1, 1);
    network.pulseItem(&stranger, Qt::green, 1000);
    network.pulseItem(nullptr, Qt::green, 1000);
    network.pulseItem(network.detector("smsensA7z1"), QColor(), 1000);
    network.pulseItem(network.detector("smsensA7z1"), Qt::green, 0);
    QCOMPARE(pulsed.count(), 0);
    QVERIFY(!network.detector("smsensA7z1")->flashColor().isValid());
}

void HostObjectsTest::unloadAnnouncesBeforeDeleting()
{
    bool aliveWhenAnnounced = false;
    MapScene scene;
    NetworkPlugin network(&scene);
    network.load(smallNetwork());
    const int itemsLoaded = scene.items().size();
    // Leaves a flash running across the unload, so the pulse timer must let go of the item before
    // it is deleted.
    network.pulseItem(network.detector("smsensA7z1"), Qt::green, 1000);
    // Runs inside unload(), as a direct connection within one thread. Listeners that keep detector
    // pointers can drop them here, which works only if the items can still be found and are still
    // in the scene.
    connect(&network, &NetworkPlugin::networksUnloaded, &network, [&] {
        QGraphicsItem *item = network.findItemByName("smsensA7z1");
        aliveWhenAnnounced = item && scene.items().contains(item);
    });
    network.unload();
    QVERIFY(aliveWhenAnnounced);
    QCOMPARE(network.findItemByName("smsensA7z1"), nullptr);
    QVERIFY(scene.items().size() < itemsLoaded);
    QCOMPARE(scene.items().size(), 2); // the two empty layers
    // Loading again replaces, and announces the old network first.
    network.load(smallNetwork());
    // Created after the second load, so it counts just the announcement made by the third, which
    // replaces a loaded network. The unchanged item total shows that the old items are gone and
    // not doubled.
    QSignalSpy unloaded(&network, &NetworkPlugin::networksUnloaded);
    network.load(smallNetwork());
    QCOMPARE(unloaded.count(), 1);
    QCOMPARE(scene.items().size(), itemsLoaded);
}

void HostObjectsTest::networkFileRejects_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");
    // A valid centre shared by the rows that test something else, so that each of them has a
    // single fault and the error can be tied to it.
    const QByteArray center = R"("center": [47.37, 8.54])";
    // The empty text is contained in any message, so this row asks only that the input be
    // rejected.
    QTest::newRow("not JSON") << QByteArray("{") << "";
    QTest::newRow("no centre") << QByteArray(R"({"roads": []})") << "\"center\"";
    QTest::newRow("centre not a pair") << QByteArray(R"({"center": [47.37]})") << "\"center\"";
    QTest::newRow("meridian off the globe")
        << QByteArray(R"({"centralMeridian": 400, )" + center + "}") << "\"centralMeridian\"";
    QTest::newRow("road without width")
        << QByteArray("{" + center + R"(, "roads": [{"points": [[47, 8], [47, 9]]}]})") << "road 0";
    // A number written as a string is refused, not converted.
    QTest::newRow("road point not numbers")
        << QByteArray("{" + center + R"(, "roads": [{"width": 7, "points": [["47", 8]]}]})") << "road 0";
    QTest::newRow("detector of two points")
        << QByteArray("{" + center + R"(, "detectors": [{"name": "d", "outline": [[47, 8], [47, 9]]}]})")
        << "detector 0";
    QTest::newRow("detector without name")
        << QByteArray("{" + center + R"(, "detectors": [{"outline": [[47, 8], [47, 9], [48, 9]]}]})")
        << "detector 0";

    // Bounds on what a file can make maphost hold.
    const auto repeated = [](const QByteArray &item, int count) {
        // Joins count copies with commas into the inside of a JSON array; count must be at least
        // 1, as the first copy is always there.
        QByteArray list = item;
        for (int i = 1; i < count; ++i)
            list += ", " + item;
        return list;
    };
    // One more than the bound, so the message must give 10001; the bound itself is not tried.
    QTest::newRow("more roads than the bound")
        << QByteArray("{" + center + R"(, "roads": [)" +
               repeated(R"({"width": 7, "points": [[47, 8], [47, 9]]})", NetworkData::maxRoads + 1) + "]}")
        << "10001 roads";
    QTest::newRow("more detectors than the bound")
        << QByteArray("{" + center + R"(, "detectors": [)" +
               repeated(R"({"name": "d", "outline": [[47, 8], [47, 9], [48, 9]]})",
                   NetworkData::maxDetectors + 1) +
               "]}")
        << "100001 detectors";
    QTest::newRow("road of more points than the bound")
        << QByteArray("{" + center + R"(, "roads": [{"width": 7, "points": [)" +
               repeated("[47, 8]", NetworkData::maxPoints + 1) + "]}]}")
        << "road 0";
    // 300 arrays inside each other are valid JSON, so the refusal has to come from the reader's
    // depth limit.
    QTest::newRow("nested deeper than the JSON reader takes")
        << QByteArray("{" + center + R"(, "note": )" + QByteArray(300, '[') + QByteArray(300, ']') + "}")
        << "deep";
}

void HostObjectsTest::networkFileRejects()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    NetworkData data;
    // A marker value: a rejected file must leave the caller's data as they were, which the check
    // after the failure confirms.
    data.centralMeridian = 5.0;
    QString message;
    QVERIFY(!NetworkData::parse(json, &data, &message));
    QVERIFY2(message.contains(error), qPrintable(message));
    QCOMPARE(data.centralMeridian, 5.0);

    // The same object then takes a good file, so a failure leaves nothing behind that would spoil
    // the next parse.
    QVERIFY(NetworkData::parse(R"({"centralMeridian": 8.5, "center": [47.37, 8.54]})", &data, &message));
    QCOMPARE(data.center, QPointF(47.37, 8.54));
    QCOMPARE(data.centralMeridian, 8.5);
    QVERIFY(data.hasCentralMeridian);
}

void HostObjectsTest::networkFileLargerThanItsBound()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    const QByteArray json = R"({"center": [47.37, 8.54]})";
    // Spaces after the object are legal JSON, so the file is sound but for being one byte over the
    // bound. It can be refused for its size alone.
    file.write(json + QByteArray(int(NetworkData::maxFileBytes) + 1 - json.size(), ' '));
    file.close();
    NetworkData data;
    QString message;
    QVERIFY(!NetworkData::read(file.fileName(), &data, &message));
    QCOMPARE(message, file.fileName() + QStringLiteral(": larger than 16 MiB"));
}

// Without a central meridian the plane's grid north turns away from true north
// east and west of 0 degrees; maphost warns from this figure.
void HostObjectsTest::networkGridConvergence_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("hasMeridian");
    QTest::addColumn<double>("convergence");
    // The figures agree with atan(tan(dlon) * sin(lat)), where dlon is the distance from the
    // central meridian: 8.54 degrees at 47.37 N gives about 6.3, and 0.04 degrees gives 0.03. West
    // of the meridian the sign turns, and on the equator the sine makes it zero.
    QTest::newRow("8.5 E, no meridian") << QByteArray(R"({"center": [47.37, 8.54]})") << false << 6.31;
    QTest::newRow("8.5 W, no meridian") << QByteArray(R"({"center": [47.37, -8.54]})") << false << -6.31;
    QTest::newRow("meridian at the map")
        << QByteArray(R"({"centralMeridian": 8.5, "center": [47.37, 8.54]})") << true << 0.03;
    QTest::newRow("equator") << QByteArray(R"({"center": [0, 8.54]})") << false << 0.0;
}

void HostObjectsTest::networkGridConvergence()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, hasMeridian);
    QFETCH(double, convergence);
    NetworkData data;
    QString message;
    QVERIFY2(NetworkData::parse(json, &data, &message), qPrintable(message));
    QCOMPARE(data.hasCentralMeridian, hasMeridian);
    // Compared as an absolute difference in degrees, which also works for the expected value of
    // zero, where a relative comparison would not.
    QVERIFY2(std::abs(data.gridConvergenceAtCenter() - convergence) < 0.01,
        qPrintable(QString::number(data.gridConvergenceAtCenter())));
}

void HostObjectsTest::replyFinishesAfterPostCommandReturns()
{
    EchoServer server;
    JsonRpcObject client(server.url());
    QSignalSpy connected(&client, &JsonRpcObject::connected);
    client.open();
    QVERIFY(connected.wait(5000));
    QCOMPARE(connected.at(0).at(0).toBool(), true);
    QVERIFY(client.isConnected());

    QObject *reply = nullptr;
    // Invoked by name, with the reply received as a plain QObject, so neither the signature nor
    // the class name checked next can change without breaking callers that know only those.
    QVERIFY(QMetaObject::invokeMethod(&client, "postCommand", Q_RETURN_ARG(QObject *, reply),
        Q_ARG(QString, "sensorsList"), Q_ARG(QVariant, QVariant())));
    QVERIFY(reply && reply->inherits("JsonRpcResponse"));
    // The spy is attached only after postCommand() has returned. A reply that finished inside that
    // call would be missed here, as it would be by any caller.
    QSignalSpy finished(reply, SIGNAL(finished()));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.count(), 1);
    QVariantMap answer;
    QVERIFY(QMetaObject::invokeMethod(reply, "answer", Q_RETURN_ARG(QVariantMap, answer)));
    QCOMPARE(answer.value("result").toString(), QString("sensorsList"));
    QCOMPARE(answer.value("jsonrpc").toString(), QString("2.0"));
    // Absent params stay absent on the wire; a list is sent as a JSON array.
    const QVariantMap request = QJsonDocument::fromJson(server.received.at(0).toUtf8()).toVariant().toMap();
    QCOMPARE(request.value("method").toString(), QString("sensorsList"));
    QVERIFY(!request.contains("params"));
    client.subscribe({"objects", "pvr"});
    // The server has already received one request, so the subscription is its second message.
    QTRY_COMPARE(server.received.size(), 2);
    QCOMPARE(QJsonDocument::fromJson(server.received.at(1).toUtf8()).toVariant().toMap().value("params"),
        QVariant(QVariantList {"objects", "pvr"}));
    // The client keeps the reply and deletes it later.
    QCOMPARE(reply->parent(), &client);
}

void HostObjectsTest::notificationsArePassedOn()
{
    EchoServer server;
    JsonRpcObject client(server.url());
    QSignalSpy connected(&client, &JsonRpcObject::connected);
    client.open();
    QVERIFY(connected.wait(5000));
    QSignalSpy notified(&client, SIGNAL(notification(QString, QVariant)));
    server.socket()->sendTextMessage(
        R"({"jsonrpc":"2.0","method":"pvr","params":{"sens_id":"A7","zone":3}})");
    // Announced before the bad text is sent, since the warning may come as soon as the event loop
    // runs. Qt Test also fails the test if the expected warning never appears.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression("1 messages ignored, not JSON-RPC objects .*invalid literal"));
    server.socket()->sendTextMessage("not json");
    server.socket()->sendTextMessage(R"({"jsonrpc":"2.0","id":99,"result":true})"); // nobody asked
    server.socket()->sendTextMessage(R"({"jsonrpc":"2.0","method":"objects"})");
    // Messages are handled in order, so once the last has arrived the bad text and the unasked
    // answer are behind it. A count of two shows that neither became a notification nor ended the
    // connection.
    QTRY_COMPARE(notified.count(), 2);
    QCOMPARE(notified.at(0).at(0).toString(), QString("pvr"));
    QCOMPARE(notified.at(0).at(1).toMap().value("zone").toInt(), 3);
    QCOMPARE(notified.at(1).at(0).toString(), QString("objects"));
    // Missing params arrive as an invalid variant, which a receiver can tell from an empty list or
    // map.
    QVERIFY(!notified.at(1).at(1).isValid());
}

void HostObjectsTest::lostConnectionFailsPendingReplies()
{
    UnansweredRequest peer;
    QVERIFY(peer.sent("sensorsList"));
    QSignalSpy finished(peer.reply, &JsonRpcResponse::finished);
    peer.server.socket()->close();
    // The second signal, with false, reports the loss; the first was the connection itself.
    QTRY_COMPARE(peer.connected.count(), 2);
    QCOMPARE(peer.connected.at(1).at(0).toBool(), false);
    // No wait of its own: pending replies fail together with the connection, and each finishes
    // just once.
    QCOMPARE(finished.count(), 1);
    QVERIFY(peer.reply->isError());
    // The client builds this answer itself in the shape of a JSON-RPC error, so receivers read
    // error and code as they would from a service.
    QCOMPARE(peer.reply->answer().value("error").toMap().value("code").toInt(),
        int(JsonRpcObject::connectionLostError));
}

void HostObjectsTest::replyIdMatchesOnlyASentId_data()
{
    // Text and not a number, because it is pasted unquoted into the JSON and forms such as 1.0 and
    // 1e300 must reach the parser as written.
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("matches");
    QTest::newRow("the id sent") << "1" << true;
    QTest::newRow("the same number as a real") << "1.0" << true;
    // Cutting this down to an integer would give 1 and finish the wrong request.
    QTest::newRow("a fraction") << "1.5" << false;
    QTest::newRow("an id not sent yet") << "2" << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("negative") << "-1" << false;
    // The largest qint64 is about 9.22e18. Converting a larger real to it is undefined in C++, so
    // the range has to be checked before the conversion.
    QTest::newRow("just beyond qint64") << "9.3e18" << false;
    QTest::newRow("far beyond qint64") << "1e300" << false;
    QTest::newRow("far below qint64") << "-1e300" << false;
}

void HostObjectsTest::replyIdMatchesOnlyASentId()
{
    QFETCH(QString, id);
    QFETCH(bool, matches);
    UnansweredRequest peer;
    QVERIFY(peer.sent("stats"));
    QSignalSpy finished(peer.reply, &JsonRpcResponse::finished);

    // Messages arrive in order: once the notification is in, the answer was read.
    QSignalSpy notified(&peer.client, &JsonRpcObject::notification);
    QWebSocket *socket = peer.server.socket();
    socket->sendTextMessage(QStringLiteral(R"({"jsonrpc":"2.0","id":%1,"result":true})").arg(id));
    socket->sendTextMessage(R"({"jsonrpc":"2.0","method":"pvr"})");
    QTRY_COMPARE(notified.count(), 1);
    QCOMPARE(finished.count(), matches ? 1 : 0);
}

void HostObjectsTest::replyWhileNotConnectedFinishesLater()
{
    JsonRpcObject client(QUrl("ws://127.0.0.1:1"));
    // The client was never opened, yet a reply comes back that is not yet finished. The failure
    // follows from the event loop, so callers need only one way of handling it.
    auto *reply = qobject_cast<JsonRpcResponse *>(client.postCommand("sensorsList", QVariant()));
    QVERIFY(reply);
    QVERIFY(!reply->isFinished());
    QSignalSpy finished(reply, &JsonRpcResponse::finished);
    QVERIFY(finished.wait(5000));
    QCOMPARE(
        reply->answer().value("error").toMap().value("code").toInt(), int(JsonRpcObject::notConnectedError));
}

void HostObjectsTest::connectorRetriesUntilServiceComes()
{
    // Find a free port, then serve on it only after the connector has failed a few times.
    quint16 port = 0;
    {
        // The probe lives only in this block; leaving it closes the port, so the connector's first
        // attempts are refused there.
        EchoServer probe;
        port = quint16(probe.url().port());
    }
    RpcConnector connector(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    QSignalSpy clients(&connector, &RpcConnector::clientConnected);
    JsonRpcObject *client = nullptr;
    connect(&connector, &RpcConnector::clientConnected, this, [&client](JsonRpcObject *c) { client = c; });
    connector.start();
    // Proof that it goes on after failures: the server is not started until three attempts have
    // been made.
    QTRY_VERIFY_WITH_TIMEOUT(connector.attempts() >= 3, 15000);
    QCOMPARE(clients.count(), 0);
    QVERIFY(!connector.isConnected());
    EchoServer server(port);
    QTRY_COMPARE_WITH_TIMEOUT(clients.count(), 1, 15000);
    QVERIFY(connector.isConnected());
    QVERIFY(client && client->isConnected());
    QCOMPARE(connector.client(), client);
    QCOMPARE(clients.at(0).at(0).value<JsonRpcObject *>(), client);
    // The client bears its service's address as its object name, so receivers can tell several
    // services apart.
    QCOMPARE(client->objectName(), connector.url().toString());
}

void HostObjectsTest::latencyPercentiles_data()
{
    QTest::addColumn<QList<double>>("latenciesMs");
    QTest::addColumn<double>("share");
    QTest::addColumn<int>("percentile");
    // The values are 1.5, 2.5 and so on to 100.5 ms. The median is the 50th of them, 50.5,
    // reported as 50: percentiles are cut down to whole milliseconds, not rounded.
    const QList<double> hundred = [] {
        QList<double> ms;
        for (int i = 1; i <= 100; ++i)
            ms.append(i + 0.5);
        return ms;
    }();
    // -1 marks an empty histogram, as 0 is a possible latency.
    QTest::newRow("none") << QList<double>() << 0.5 << -1;
    QTest::newRow("one") << QList<double> {7.9} << 0.99 << 7;
    QTest::newRow("median of 1..100") << hundred << 0.5 << 50;
    QTest::newRow("p90 of 1..100") << hundred << 0.9 << 90;
    // Of three values the 99th percentile is the last, far beyond the histogram's range, so it is
    // reported as the upper bound instead of being dropped.
    QTest::newRow("p99 of 1..100") << hundred << 0.99 << 99;
    QTest::newRow("a tail past the bound")
        << QList<double> {1, 2, 1e6} << 0.99 << int(LatencyHistogram::maxMs);
    // A negative latency is counted as 0. Leaving it out would make 4 the median.
    QTest::newRow("a clock step backwards") << QList<double> {-3, 4} << 0.5 << 0;
}

void HostObjectsTest::latencyPercentiles()
{
    QFETCH(QList<double>, latenciesMs);
    QFETCH(double, share);
    QFETCH(int, percentile);
    LatencyHistogram histogram;
    for (double ms : latenciesMs)
        histogram.add(qint64(ms * 1e6));
    // Outliers at both ends are counted as well, or the shares would refer to the wrong total.
    QCOMPARE(histogram.count(), qint64(latenciesMs.size()));
    QCOMPARE(histogram.percentileMs(share), percentile);
}

void HostObjectsTest::silentServiceIsNoticed_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QString>("reason"); // empty: stays connected
    QTest::newRow("handshake never answered") << "mute" << false << "handshake";
    QTest::newRow("silent after the handshake")
        << "half-open" << true << "no message and no answer to a ping";
    QTest::newRow("answers pings") << "echo" << true << "";
}

void HostObjectsTest::silentServiceIsNoticed()
{
    QFETCH(QString, peer);
    QFETCH(bool, connects);
    QFETCH(QString, reason);
    // One of the two is created, depending on the row. Both are declared before the client, which
    // is therefore destroyed first, while its peer still exists.
    std::unique_ptr<SilentPeer> silent;
    std::unique_ptr<EchoServer> echo;
    QUrl url;
    if (peer == QLatin1String("echo")) {
        echo = std::make_unique<EchoServer>();
        url = echo->url();
    } else {
        silent = std::make_unique<SilentPeer>(peer == QLatin1String("half-open"));
        url = silent->url();
    }
    JsonRpcObject client(url);
    client.setKeepAlive(quickKeepAlive);
    QSignalSpy connected(&client, &JsonRpcObject::connected);
    QSignalSpy failed(&client, &JsonRpcObject::failed);
    // Only for rows that expect the connection to be given up, because Qt Test fails a test whose
    // announced warning does not come.
    if (!reason.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(reason + ".*closing the connection"));
    client.open();
    if (connects)
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, realMs(5000));
    if (reason.isEmpty()) {
        // Many ping intervals and silence timeouts pass; the pongs keep it.
        QTest::qWait(realMs(3 * quickKeepAlive.silenceTimeoutMs));
        QCOMPARE(connected.count(), 1);
        QVERIFY(client.isConnected());
        return;
    }
    if (connects) {
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 2, realMs(5000));
        QCOMPARE(connected.at(1).at(0).toBool(), false);
    } else {
        // A connection that never got through its handshake is reported by failed, not by
        // connected with false, so the connected spy has to stay empty.
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, realMs(5000));
        QCOMPARE(connected.count(), 0);
        QVERIFY2(failed.at(0).at(0).toString().contains(reason), qPrintable(failed.at(0).at(0).toString()));
    }
    QVERIFY(!client.isConnected());
    QVERIFY2(client.errorString().contains(reason), qPrintable(client.errorString()));
}

void HostObjectsTest::silentServiceIsReconnected()
{
    SilentPeer peer(true);
    RpcConnector connector(peer.url());
    connector.setKeepAlive(quickKeepAlive);
    QSignalSpy clients(&connector, &RpcConnector::clientConnected);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no message and no answer to a ping"));
    connector.start();
    // The second client can only come after the first connection was given up for silence, since
    // the peer itself closes nothing.
    QTRY_COMPARE_WITH_TIMEOUT(clients.count(), 2, realMs(5000));
    QCOMPARE(peer.connections, 2);
}

void HostObjectsTest::droppingServiceIsTriedLessOften()
{
    // Every connection is made and lost at once: waits of 250, 500, 1000, 2000 and then
    // 4000 ms make about ten in 30 s, where a wait started afresh on each connection
    // would make one every 250 ms and the time of a handshake.
    SilentPeer peer(true);
    peer.closeAfterHandshake = true;
    RpcConnector connector(peer.url());
    QSignalSpy lost(&connector, &RpcConnector::lost);
    connector.start();
    QTest::qWait(30000);
    // Makes sure that connections really were made and lost, as a connector that did nothing would
    // pass the next check.
    QVERIFY2(lost.count() >= 3, qPrintable(QString::number(lost.count())));
    // Leaving handshakes out, attempts at 0, 0.25, 0.75, 1.75, 3.75 and 7.75 s and then every 4 s
    // up to 27.75 s make eleven, so 12 leaves room for one more.
    QVERIFY2(peer.connections <= 12, qPrintable(QString::number(peer.connections)));
}

// Walks one inbox through its states by hand, without threads or sockets: queued, shedding, full,
// then emptied. The steps build on each other, as each push adds to the same backlog.
void HostObjectsTest::backlogShedsObjectsOnly()
{
    RpcInbox inbox;
    // Only the length counts towards the bounds, so the events carry no text and large messages
    // cost no memory.
    auto message = [](qsizetype length, bool objects) {
        RpcEvent event;
        event.textLength = length;
        event.sheddable = objects;
        return event;
    };
    bool wake = false;
    QCOMPARE(inbox.push(message(10, true), &wake), RpcInbox::Queued);
    QVERIFY(wake); // the first event wakes the client
    QCOMPARE(inbox.push(message(10, true), &wake), RpcInbox::Queued);
    QVERIFY(!wake); // until it has taken them, once is enough
    // Over the shedding bound objects are shed, other messages still queued.
    QCOMPARE(inbox.push(message(RpcInbox::shedAboveChars, false), &wake), RpcInbox::Queued);
    // The backlog before a push decides, not the size of the new message: at 20 characters the
    // large one above was still taken, and with it the total passed the bound, so this small one
    // is shed.
    QCOMPARE(inbox.push(message(10, true), &wake), RpcInbox::Shed);
    // Brings the total to closeAboveChars plus 20. It is taken since the bound was not yet passed
    // before it, and the next push, sheddable or not, overflows.
    QCOMPARE(inbox.push(message(RpcInbox::closeAboveChars - RpcInbox::shedAboveChars, false), &wake),
        RpcInbox::Queued);
    // Over the hard bound nothing more is taken.
    QCOMPARE(inbox.push(message(10, false), &wake), RpcInbox::Overflow);
    // Reading the count of shed messages also resets it, so each one is reported once.
    QCOMPARE(inbox.takeShed(), 1);
    QCOMPARE(inbox.takeShed(), 0);

    // What the client has handled no longer counts; taking alone does not shrink the backlog.
    std::deque<RpcEvent> taken = inbox.takeAll();
    // Four: the two small ones and the two large ones. The shed message and the one that
    // overflowed were never stored.
    QCOMPARE(int(taken.size()), 4);
    // Events count until they are reported as handled. If taking them cleared the backlog, a slow
    // client could empty the inbox again and again and never appear to be behind.
    QCOMPARE(inbox.backlogMessages(), 4);
    for (const RpcEvent &event : taken)
        inbox.handled(event);
    QCOMPARE(inbox.backlogMessages(), 0);
    QCOMPARE(inbox.backlogChars(), qsizetype(0));
    QCOMPARE(inbox.push(message(10, true), &wake), RpcInbox::Queued);
    QVERIFY(wake);
}

void HostObjectsTest::slowReceiverShedsObjectsInOrder()
{
    // The service sends more object notifications than the backlog may hold while the receiver is slow.
    EchoServer server;
    JsonRpcObject client(server.url());
    QSignalSpy connected(&client, &JsonRpcObject::connected);
    client.open();
    QVERIFY(connected.wait(5000));
    QList<int> cycles;
    QStringList events;
    connect(&client, &JsonRpcObject::notification, this, [&](const QString &event, const QVariant &params) {
        events.append(event);
        if (event == QLatin1String("objects"))
            cycles.append(params.toMap().value("cycle").toInt());
        // Really blocks the receiving thread for 0.3 ms per message, whatever the virtual clock
        // does, so the worker thread reads faster than this side handles.
        QThread::usleep(300);
    });
    int shed = 0;
    connect(&client, &JsonRpcObject::shed, this, [&shed](int count) { shed += count; });
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression("the map is behind; [0-9]+ object notifications shed"));
    // Twice the number at which shedding starts, so that the backlog can pass it even though some
    // messages are handled meanwhile.
    const int sent = 2 * RpcInbox::shedAboveMessages;
    for (int i = 0; i < sent; ++i)
        server.socket()->sendTextMessage(
            QStringLiteral(R"({"jsonrpc":"2.0","method":"objects","params":{"cycle":%1}})").arg(i));
    // Not shed: another notification, in its place after them all.
    server.socket()->sendTextMessage(R"({"jsonrpc":"2.0","method":"pvr"})");
    QTRY_VERIFY_WITH_TIMEOUT(events.contains("pvr"), realMs(20000));
    QCOMPARE(events.constLast(), QString("pvr"));
    QVERIFY(shed > 0);
    QCOMPARE(client.messagesShed(), shed);
    // Each object notification was either delivered or counted as shed. Together with the order
    // checked next, this shows that none was lost unnoticed or overtook another.
    QCOMPARE(cycles.size() + shed, sent);
    QVERIFY(std::is_sorted(cycles.cbegin(), cycles.cend()));
}

void HostObjectsTest::keptNotificationsAreNotReadInto()
{
    // The trees of handed-on notifications are read into again; one a receiver keeps must stay as it came.
    EchoServer server;
    JsonRpcObject client(server.url());
    QSignalSpy connected(&client, &JsonRpcObject::connected);
    client.open();
    QVERIFY(connected.wait(5000));
    QVector<QVariant> kept;
    int received = 0;
    connect(&client, &JsonRpcObject::notification, this, [&](const QString &, const QVariant &params) {
        // Keeps messages 0, 3, 6 and so on; the others are let go, which frees their trees for
        // reuse.
        if (received++ % 3 == 0)
            kept.append(params);
    });
    // Even cycles have 250 objects and odd ones 300, so a tree is also read into when the new
    // message is longer or shorter than the one before. Each object bears its cycle, which makes
    // overwritten data show.
    auto notification = [](int cycle) {
        // Long enough for its tree to be kept for the next, and of two shapes.
        QStringList objects;
        for (int i = 0; i < 250 + 50 * (cycle % 2); ++i)
            objects.append(QStringLiteral(R"({"id":%1,"cycle":%2})").arg(i).arg(cycle));
        return QStringLiteral(R"({"jsonrpc":"2.0","method":"objects","params":{"obj_data":[%1]}})")
            .arg(objects.join(QLatin1Char(',')));
    };
    // Shorter messages would not have their trees kept for reuse, and the test would then prove
    // nothing.
    QVERIFY(notification(0).size() >= JsonRpcConnection::spareAboveChars);
    const int rounds = 8;
    const int perRound = 6;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < perRound; ++i)
            server.socket()->sendTextMessage(notification(round * perRound + i));
        // Waits for the whole round before sending the next, so that the trees it released are at
        // hand again.
        QTRY_COMPARE(received, (round + 1) * perRound);
    }
    // Most were read into handed-back trees: the first round's and the kept ones were not.
    QVERIFY(client.treesReused() >= rounds * perRound / 2);
    // A third of 48 messages, so 16 were kept.
    QCOMPARE(kept.size(), rounds * perRound / 3);
    for (int k = 0; k < kept.size(); ++k) {
        // The kept notification at place k was message 3 * k: the one at place 1 is cycle 3 and
        // must still have 300 objects, each saying 3. A tree used again would show a later cycle.
        const int cycle = 3 * k;
        const QVariantList objects = kept.at(k).toMap().value("obj_data").toList();
        QCOMPARE(objects.size(), 250 + 50 * (cycle % 2));
        for (const QVariant &object : objects)
            QCOMPARE(object.toMap().value("cycle").toInt(), cycle);
    }
}

void HostObjectsTest::unansweredConnectionIsGivenUp()
{
    // The kernel accepts the connection; nobody answers the WebSocket handshake.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    RpcConnector connector(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(silent.serverPort())));
    QSignalSpy failed(&connector, &RpcConnector::failed);
    connector.start();
    // The text below speaks of 10 s, so it and connectTimeoutMs have to be changed together; the
    // extra second is slack.
    QVERIFY(failed.wait(RpcConnector::connectTimeoutMs + 1000));
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("no answer within 10 s"));
    QCOMPARE(connector.lastError(), QStringLiteral("no answer within 10 s"));
    // And it tries again, saying nothing new while the reason stays.
    QTRY_COMPARE_WITH_TIMEOUT(connector.attempts(), 3, 2 * RpcConnector::connectTimeoutMs + 5000);
    QCOMPARE(failed.count(), 1);
}

void HostObjectsTest::meridianWaitIsBounded()
{
    SensorRegistry registry;
    SensorMeridian meridian(&registry);
    meridian.start();
    // Never opened: the wait for a sensor list must end by itself, even if the held client has no
    // service to ask.
    JsonRpcObject held(QUrl(QStringLiteral("ws://127.0.0.1:1")));
    QVERIFY(meridian.hold(&held));
    QVERIFY(meridian.holds(&held));
    QSignalSpy decided(&meridian, &SensorMeridian::decided);
    QSignalSpy released(&meridian, &SensorMeridian::released);
    QVERIFY(decided.wait(SensorMeridian::listWaitMs + 1000));
    QCOMPARE(decided.at(0).at(0).value<HostNotice>().logLine,
        QStringLiteral("No sensor list within 5 s; the central meridian stays at 0°"));
    // The decision ends the waiting and lets go of the client in one step, so nothing remains held
    // after decided.
    QVERIFY(!meridian.isPending());
    QVERIFY(!meridian.holds(&held));
    QCOMPARE(released.count(), 0); // it never connected
    // Later clients go to the plug-in at once.
    JsonRpcObject later(QUrl(QStringLiteral("ws://127.0.0.1:1")));
    // hold() returning false tells the caller to pass the client on itself, because no released
    // signal will follow for it.
    QVERIFY(!meridian.hold(&later));
}

// Creates the application object before the tests run, which the views and the event loop need.
// The file generated by moc is included after it, as classes with Q_OBJECT are defined in this
// source file.
QTEST_MAIN(HostObjectsTest)
#include "tst_hostobjects.moc"
