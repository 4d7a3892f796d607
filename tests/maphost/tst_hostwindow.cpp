/*
 * Drives the map host in one process, from single classes such as the sensor registry up to the
 * whole window, and checks what an operator would see. Where a service is needed, a fake one on
 * loopback answers JSON-RPC requests and pushes notifications; elsewhere sensor maps go straight
 * into the registry, and the table, hint, fit and edit status are checked against it. Places are
 * QPointF with latitude in x and longitude in y, and metre offsets go through the projection,
 * whose central meridian is a process-wide setting made in initTestCase(). That meridian, the
 * default locale and the message handler are shared by all tests, so a test that changes one has
 * to leave it restored. Frozen time makes waits short, and results that arrive through the event
 * loop are polled with the QTRY macros.
 */
#include "edittracker.h"
#include "framestats.h"
#include "headlessrunner.h"
#include "hostoptions.h"
#include "hostsession.h"
#include "hosttranslations.h"
#include "jsonrpcobject.h"
#include "mainwindow.h"
#include "maphost.h"
#include "maplayer.h"
#include "mapscene.h"
#include "mapview.h"
#include "networkfile.h"
#include "pluginhost.h"
#include "rpcconnector.h"
#include "sectorprobe.h"
#include "sensormeridian.h"
#include "sensorregistry.h"
#include "sensorspanel.h"
#include "sensortablemodel.h"
#include "viewfit.h"
#include "virtualclock.h"
#include "visibilityhint.h"

#include "geo/geoconfig.h"
#include "host/qkolvar.h"

#include <QDialogButtonBox>
#include <QGraphicsEllipseItem>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

namespace {

// Latitude first, then longitude. The tests set the projection's central meridian to this
// longitude, so grid north and true north agree here and metre offsets from it run along the
// compass directions.
const QPointF junction(47.37, 8.54);

// Builds a complete report of a connected sensor with a fixed sweep of 40 degrees. Tests that need
// a partial report, such as one without a position, write the map by hand or remove keys from this
// one.
QVariantMap sensorMap(const QString &serial, const QPointF &latLon, int angle = 90, double radius = 200)
{
    return {{"serial", serial}, {"lat", latLon.x()}, {"lon", latLon.y()}, {"angle", angle}, {"sweep", 40},
        {"radius", radius}, {"connected", true}};
}

// A place the given metres east and north of another.
QPointF offset(const QPointF &latLon, double east, double north)
{
    // The projected plane has east in x and north in y, in metres, while the geographic point has
    // latitude in x. Adding the metres to the latitude and longitude directly would both swap the
    // axes and mix the units. The result depends on the central meridian set at the time of the
    // call.
    return xyToGeo(geoToXY(latLon) + QPointF(east, north));
}

// Whether two places are a few pixels apart at most in the view, which centres on whole pixels.
bool samePlace(const QPointF &a, const QPointF &b, const QGraphicsView *view)
{
    // Comparing in view pixels makes the tolerance follow the zoom: three pixels are many metres
    // when zoomed out and well under a metre at the closest zooms. Call it after the view has
    // reached its final zoom, or the tolerance means something else.
    return (view->mapFromScene(a) - view->mapFromScene(b)).manhattanLength() <= 3;
}

// A radar data service on loopback: answers "sensorsList" with its sensors and
// every other request with null, and pushes sensor notifications to every client.
class FakeService : public QObject
{
    Q_OBJECT

public:
    // Port 0 lets the system choose a free port, which url() then reports. A given port lets a
    // test come up later on an address that a client is already trying.
    explicit FakeService(quint16 port = 0)
    {
        m_server.listen(QHostAddress::LocalHost, port);
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            // The socket becomes a child of the service, so destroying the service also destroys
            // its connections. The list holds guarded pointers and does not own them.
            QWebSocket *socket = m_server.nextPendingConnection();
            socket->setParent(this);
            m_sockets.append(socket);
            // Requests are answered in the order they arrive, and the answer goes back only to the
            // socket that asked. The id is copied unchanged, because a JSON-RPC client matches an
            // answer to its request by it.
            connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
                const QVariantMap request = QJsonDocument::fromJson(text.toUtf8()).toVariant().toMap();
                const bool list = request.value("method") == "sensorsList";
                // Counted before the answer is sent. A test that sees the count rise knows that
                // the request has arrived, not that the client has read the answer.
                ++requests;
                // Only "changeSensor" can be refused, so the sensor list still works in a test
                // that sets a refusal. Without one a change gets a null result, which is still a
                // success in JSON-RPC.
                if (!refusal.isEmpty() && request.value("method") == "changeSensor")
                    send(socket, {{"jsonrpc", "2.0"}, {"id", request.value("id")}, {"error", refusal}});
                else
                    send(socket,
                        {{"jsonrpc", "2.0"}, {"id", request.value("id")},
                            {"result", list ? answer : QVariant()}});
            });
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort())); }

    // Sends a message without an id, which makes it a notification that expects no answer. The
    // changes may be partial: a serial and the one field that differs are enough for the tests
    // here.
    void notifySensor(const QVariantMap &changes)
    {
        const QVariantMap message {
            {"jsonrpc", "2.0"}, {"method", "sensorChanged"}, {"params", QVariantMap {{"changes", changes}}}};
        for (QWebSocket *socket : qAsConst(m_sockets))
            send(socket, message);
    }
    // Closes the connections but keeps listening, so a client that tries again can get back in.
    void dropClients()
    {
        for (QWebSocket *socket : qAsConst(m_sockets))
            socket->close();
    }

    // Read at the time of each "sensorsList" request, so it has to be set before the client asks.
    // It is a plain variant so that a test can also answer with something that is not a list.
    QVariant answer = QVariantList();
    // The error that "changeSensor" gets, when not empty.
    QVariantMap refusal;
    int requests = 0;

private:
    static void send(QWebSocket *socket, const QVariantMap &message)
    {
        socket->sendTextMessage(
            QString::fromUtf8(QJsonDocument::fromVariant(message).toJson(QJsonDocument::Compact)));
    }

    QWebSocketServer m_server {QStringLiteral("fake"), QWebSocketServer::NonSecureMode};
    // Connections are appended in the order they open and are not taken out when they close.
    QList<QPointer<QWebSocket>> m_sockets;
};

// A sector as the plug-in makes one: a graphics object whose tool tip starts
// with the serial, painting one colour.
class FakeSector : public QGraphicsObject
{
public:
    // The line break after the serial matters: the serial is the first line of the tool tip, and
    // the lines after it are details such as the angle.
    FakeSector(const QString &serial, const QColor &color) : m_color(color)
    {
        setToolTip(serial + QStringLiteral("\nangle=0"));
    }
    // The size is in degrees, as the scene's coordinates are, so this is roughly a hundred metres
    // of latitude.
    QRectF boundingRect() const override { return QRectF(0, 0, 0.001, 0.001); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        // A selected sector's outline: a cosmetic pen, a pixel or two wide.
        QPen outline(Qt::black, 2);
        // Without this the pen's width would be 2 scene units, that is 2 degrees, and the outline
        // would bury an ellipse 0.001 degrees across. A cosmetic pen keeps its width in pixels at
        // any zoom.
        outline.setCosmetic(true);
        painter->setPen(outline);
        painter->setBrush(m_color);
        painter->drawEllipse(boundingRect());
    }

private:
    // There is no accessor for the colour; it shows only in what paint() draws.
    QColor m_color;
};

// A sector that shows two edit handles while it is edited, as the plug-in's do:
// from a double-click until it is deselected.
class EditableSector : public FakeSector
{
public:
    // An item has to be selectable for a click to select it, and without a selection there would
    // be no deselection to end the edit.
    EditableSector() : FakeSector(QStringLiteral("A7"), Qt::red) { setFlag(ItemIsSelectable); }
    // Starts at the junction itself instead of the scene's origin, so a view centred on the
    // junction shows it and the mouse can reach it.
    QRectF boundingRect() const override { return QRectF(junction, QSizeF(0.002, 0.002)); }

protected:
    // The handles are children of the sector, which owns them. Their appearance as child items is
    // the visible sign that an edit has begun.
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *) override
    {
        new QGraphicsRectItem(boundingRect(), this);
        new QGraphicsRectItem(boundingRect(), this);
    }
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override
    {
        // Acts on the notice that comes after the change, when the new state already holds.
        // childItems() returns a copy of the list, so deleting the children while going through it
        // does not disturb the loop.
        if (change == ItemSelectedHasChanged && !value.toBool())
            qDeleteAll(childItems());
        return FakeSector::itemChange(change, value);
    }
};

// Returns a client that is already connected, or null when no connection comes within ten seconds,
// so callers check the result first. With a null parent the caller owns the client and keeps it in
// a scoped pointer.
JsonRpcObject *connectedClient(const QUrl &url, QObject *parent)
{
    auto *client = new JsonRpcObject(url, parent);
    // The spy has to exist before open(), or a connection made quickly could be missed and the
    // wait would run out.
    QSignalSpy connected(client, &JsonRpcObject::connected);
    client->open();
    if (!connected.wait(10000))
        return nullptr;
    return client;
}

} // namespace

// maphost as an operator uses it: the sensors it lists, where it puts the map,
// what it says when no sensor shows, and the languages it speaks.
class HostWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void registryFollowsListAndNotifications();
    void registryReadsSensorMaps_data();
    void registryReadsSensorMaps();
    void registryIsBounded();
    void registryBoundsSerials();
    void panelElidesLongSerials();
    void registryReportsChangesTogether();
    void listAnswerWithoutListIsReported();
    void sectorBoundsCoverTheArcOnly();
    void zoomToFit_data();
    void zoomToFit();
    void serviceMessagesMakeTimedFrames();
    void fitOnFirstList_data();
    void fitOnFirstList();
    void homeRestoresCentreAndZoom();
    void hint_data();
    void hint();
    void tableShowsSectorsColourAndObjects();
    void tableRepaintsAReplacedSector();
    void panelCentresAndFiltersThroughPlugin();
    void translations_data();
    void translations();
    void toolBarFits_data();
    void toolBarFits();
    void mapKeysWorkWhereverTheFocusIs();
    void screenshotFolderIsMade();
    void centralMeridianRule_data();
    void centralMeridianRule();
    void connectionProblemsAreNamed();
    void editStatusFollowsTheChange_data();
    void editStatusFollowsTheChange();

private:
    // A host with its view shown at the given size, not yet bound to a plug-in.
    std::unique_ptr<MapHost> shownHost(const QSize &size = QSize(1000, 700));

    // Lives as long as the test object, so the settings written by one test are still there for
    // the next. The directory is removed when the object goes.
    QTemporaryDir m_settingsDir;
};

// Runs once before the tests. The clock has to be frozen before any of them starts a timer, and
// the names and the path have to be set before anything opens its settings, or the host would look
// in the user's own place for them.
void HostWindowTest::initTestCase()
{
    // Timers run on the virtual clock; a twentieth of each wait passes in real time, for the
    // kernel's timers of the loopback TCP connections.
    VirtualClock::freeze();
    VirtualClock::setRealShare(50);
    QVERIFY(m_settingsDir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("RadarMapTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_hostwindow"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    // The projection is global, so offset() and the sector sizes in all tests rest on this value.
    // A test that sets another meridian has to put this one back.
    setGeoCentralMeridian(junction.y());
    // QSignalSpy can record an argument of this type only once the type is registered.
    qRegisterMetaType<HostNotice>();
}

// Qt Test calls this after each test and each data row, also after a failed one. The translation
// tests change the default locale, and without the reset later texts and numbers could come out in
// another language.
void HostWindowTest::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

// Waits until the window system has exposed the view, because geometry such as the visible
// rectangle is dependable only then. Returns null when that fails, which callers check before they
// use the host.
std::unique_ptr<MapHost> HostWindowTest::shownHost(const QSize &size)
{
    auto host = std::make_unique<MapHost>();
    host->view()->resize(size);
    host->view()->show();
    if (!QTest::qWaitForWindowExposed(host->view()))
        return nullptr;
    return host;
}

// Follows two sensors through their life: listed, located, disconnected and lost with their
// service. B12 starts with nothing but a serial, so it counts as listed but not as located.
void HostWindowTest::registryFollowsListAndNotifications()
{
    FakeService service;
    service.answer = QVariantList {sensorMap("A7", junction), QVariantMap {{"serial", "B12"}}};
    QScopedPointer<JsonRpcObject> client(connectedClient(service.url(), nullptr));
    QVERIFY(client);
    SensorRegistry registry;
    QSignalSpy listed(&registry, &SensorRegistry::listReceived);
    registry.watch(client.data());
    QVERIFY(listed.wait(10000));
    // The signal carries the address of the service that answered, which is also stored with each
    // sensor so that several services can be told apart.
    QCOMPARE(listed.at(0).at(0).toUrl(), service.url());
    QCOMPARE(registry.count(), 2);
    QCOMPARE(registry.locatedSensors().size(), 1);
    QCOMPARE(registry.locatedSensors().at(0).serial, QString("A7"));
    QCOMPARE(registry.locatedSensors().at(0).service, service.url());

    // A position reported later, then a sensor that goes.
    QSignalSpy changed(&registry, &SensorRegistry::sensorsChanged);
    service.notifySensor(sensorMap("B12", offset(junction, 300, 0)));
    QTRY_COMPARE(registry.locatedSensors().size(), 2);
    // A sensor that goes stays in the registry with another state. The count therefore stays at 2,
    // and row 0 is still A7.
    service.notifySensor({{"serial", "A7"}, {"connected", false}});
    QTRY_COMPARE(registry.sensors().at(0).state, SensorRegistry::Disconnected);
    QCOMPARE(registry.count(), 2);
    QTRY_VERIFY(!changed.isEmpty()); // the two changes together or one by one

    service.dropClients();
    QTRY_COMPARE(registry.sensors().at(1).state, SensorRegistry::ServiceLost);
    // Losing the service overrides the earlier state as well: A7 had been disconnected, and it too
    // is now marked as lost. Neither sensor counts as located any more, although both had reported
    // positions.
    QCOMPARE(registry.sensors().at(0).state, SensorRegistry::ServiceLost);
    QVERIFY(registry.locatedSensors().isEmpty());
}

void HostWindowTest::registryReadsSensorMaps_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("located");
    QTest::addColumn<double>("radius");

    // The full map has a radius of 250 so that it differs from the registry's default of 200. A
    // row that expects 200 thereby shows that the default took the place of a bad value.
    const QVariantMap full = sensorMap("S1", junction, 90, 250);
    // Returns the full map with one key changed. An invalid variant removes the key, so a row can
    // tell a field left out from a field that is there but unusable.
    auto with = [full](const QString &key, const QVariant &value) {
        QVariantMap map = full;
        if (value.isValid())
            map.insert(key, value);
        else
            map.remove(key);
        return map;
    };
    QTest::newRow("complete") << full << 1 << true << 250.0;
    // Without a serial there is nothing to list the sensor by, so the report is dropped. The rows
    // that follow show that faults in other fields cost only that field.
    QTest::newRow("no serial") << with("serial", QVariant()) << 0 << false << 0.0;
    QTest::newRow("empty serial") << with("serial", "") << 0 << false << 0.0;
    QTest::newRow("latitude without longitude") << with("lon", QVariant()) << 1 << false << 250.0;
    QTest::newRow("latitude off the earth") << with("lat", 95.0) << 1 << false << 250.0;
    QTest::newRow("longitude not a number") << with("lon", "east") << 1 << false << 250.0;
    QTest::newRow("radius not a number") << with("radius", "far") << 1 << true << 200.0;
    QTest::newRow("negative radius") << with("radius", -5) << 1 << true << 200.0;
    // The position is still in this map; being disconnected alone keeps the sensor from counting
    // as located. The next row shows that a missing "connected" is read as connected.
    QTest::newRow("gone") << with("connected", false) << 1 << false << 250.0;
    QTest::newRow("connected left out") << with("connected", QVariant()) << 1 << true << 250.0;
}

void HostWindowTest::registryReadsSensorMaps()
{
    QFETCH(QVariantMap, map);
    QFETCH(int, count);
    QFETCH(bool, located);
    QFETCH(double, radius);
    SensorRegistry registry;
    QSignalSpy changed(&registry, &SensorRegistry::sensorsChanged);
    const QUrl service("ws://127.0.0.1:1");
    registry.apply(service, map);
    registry.apply(service, map);
    QCOMPARE(registry.count(), count);
    // The expected count serves for both checks: a usable map gives one sensor and one signal, a
    // map without a serial gives neither.
    QCOMPARE(changed.count(), count); // the same map again changes nothing
    if (count == 0)
        return;
    const SensorRegistry::Sensor sensor = registry.sensors().constFirst();
    QCOMPARE(sensor.isLocated(), located);
    QCOMPARE(sensor.radius, radius);
}

// Fills the registry past its limit from a single list. The sensors over the limit are left out
// with a warning, and those already in keep receiving updates.
void HostWindowTest::registryIsBounded()
{
    SensorRegistry registry;
    const QUrl service("ws://127.0.0.1:1");
    QVariantList list;
    // The loop includes its upper end, so the list holds maxSensors + 6 entries and the last six
    // find no room.
    for (int i = 0; i <= SensorRegistry::maxSensors + 5; ++i)
        list.append(QVariantMap {{"serial", QString::number(i)}});
    // Besides keeping the expected warning out of the output, this makes the test fail if the
    // warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("more than 10000 sensors"));
    registry.applyList(service, list);
    registry.applyList(service, list); // reported once
    QCOMPARE(registry.count(), SensorRegistry::maxSensors);
    // Those listed already are still kept current.
    registry.apply(service, sensorMap("7", junction));
    QCOMPARE(registry.locatedSensors().size(), 1);
}

// Checks the limit on both sides: a serial of exactly the maximum length is listed, one character
// more is not. The very long serial shows that size alone makes no difference to the outcome or to
// the number of warnings.
void HostWindowTest::registryBoundsSerials()
{
    // A message handler is a plain function pointer, so its lambda cannot capture a local counter.
    // The counter is static for that reason, and is set back to 0 because a static keeps its value
    // between runs.
    static int warnings = 0;
    warnings = 0;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            warnings += type == QtWarningMsg &&
                text.contains(QLatin1String("serials of more than 256 are not listed"));
        });
    // A failing QCOMPARE returns from the function at once. The guard puts the previous handler
    // back on that path too; otherwise later messages would end in this counter and not be
    // printed.
    auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    SensorRegistry registry;
    const QUrl service("ws://127.0.0.1:1");
    const QString longest(SensorRegistry::maxSerialLength, QLatin1Char('S'));
    registry.apply(service, sensorMap(longest, junction));
    registry.apply(service, sensorMap(longest + QLatin1Char('!'), junction));
    registry.apply(service, sensorMap(QString(10 * 1024 * 1024, QLatin1Char('L')), junction));
    QCOMPARE(registry.count(), 1);
    QCOMPARE(registry.sensors().constFirst().serial, longest);
    QCOMPARE(warnings, 1); // once per service
    // Another address is another service, so the same bad serial is reported again and the count
    // goes from 1 to 2.
    registry.apply(QUrl("ws://127.0.0.1:2"), sensorMap(longest + QLatin1Char('!'), junction));
    QCOMPARE(warnings, 2);
}

void HostWindowTest::panelElidesLongSerials()
{
    MapHost host;
    // Exactly the maximum length, so the registry still accepts it, and made of a wide letter so
    // that it cannot fit a panel 400 pixels wide. The different ending would show whether the tool
    // tip had been cut short.
    const QString longest =
        QString(SensorRegistry::maxSerialLength - 3, QLatin1Char('W')) + QStringLiteral("END");
    host.sensors()->apply(QUrl("ws://127.0.0.1:1"), sensorMap(longest, junction));
    host.sensors()->apply(QUrl("ws://127.0.0.1:1"), sensorMap("A7", junction));
    SensorsPanel panel(&host);
    panel.resize(400, 300);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // Every column shows, and the serial gives way.
    QTreeView *list = panel.list();
    // The header's length is the sum of its columns. When it is no larger than the viewport, no
    // column has been pushed out of sight. Polled, because the columns may settle only after the
    // first layout.
    QTRY_VERIFY(list->header()->length() <= list->viewport()->width());
    QVERIFY(list->header()->sectionSize(SensorTableModel::ObjectsColumn) > 0);
    QVERIFY(list->header()->sectionSize(SensorTableModel::SensorColumn) <
        list->fontMetrics().horizontalAdvance(longest));
    // The whole serial stays readable in the tool tip.
    const int row = panel.model()->sensorAt(0).serial == longest ? 0 : 1;
    QVERIFY(panel.model()
                ->data(panel.model()->index(row, SensorTableModel::SensorColumn), Qt::ToolTipRole)
                .toString()
                .startsWith(longest + QLatin1Char('\n')));
}

void HostWindowTest::registryReportsChangesTogether()
{
    // A busy service's sensor reports cost the panel, the hint and the fit one look per interval, not one
    // each.
    SensorRegistry registry;
    QSignalSpy changed(&registry, &SensorRegistry::sensorsChanged);
    const QUrl service("ws://127.0.0.1:1");
    // No event loop runs inside this loop, so no timer can fire between the reports. The first
    // report is signalled at once and the other 999 wait for the end of the interval, which gives
    // two signals for a thousand changes.
    for (int i = 0; i < 1000; ++i)
        registry.apply(service, sensorMap(QString::number(i), offset(junction, i, 0)));
    QCOMPARE(registry.count(), 1000);
    QCOMPARE(registry.locatedSensors().size(), 1000);
    QCOMPARE(changed.count(), 1); // the first at once
    QTRY_COMPARE(changed.count(), 2); // the others together
    // Three whole intervals without a report. A timer that went on signalling with nothing to tell
    // would raise the count here.
    QTest::qWait(3 * SensorRegistry::changeIntervalMs);
    QCOMPARE(changed.count(), 2); // and nothing without a change

    registry.apply(service, sensorMap("0", offset(junction, 5, 0)));
    QCOMPARE(changed.count(), 3); // after a quiet interval, at once again
}

void HostWindowTest::listAnswerWithoutListIsReported()
{
    FakeService service;
    // One sensor's map where a list of such maps belongs. It must not be taken for a list with one
    // entry, so no list is announced and only the later notification adds a sensor.
    service.answer = QVariantMap {{"serial", "A7"}};
    QScopedPointer<JsonRpcObject> client(connectedClient(service.url(), nullptr));
    QVERIFY(client);
    SensorRegistry registry;
    QSignalSpy listed(&registry, &SensorRegistry::listReceived);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("without a list"));
    registry.watch(client.data());
    // The warning comes with the answer; a notification sent after it shows that it has been read.
    QTRY_COMPARE(service.requests, 1);
    service.notifySensor(sensorMap("B12", junction));
    QTRY_COMPARE(registry.count(), 1);
    QCOMPARE(listed.count(), 0);
}

// Checks the bounds of one sector against points worked out by hand. A box around the whole circle
// would reach 200 m west of the sensor as well; the sector's own box starts at the sensor.
void HostWindowTest::sectorBoundsCoverTheArcOnly()
{
    // Looking east, 40 degrees wide, 200 m long.
    SensorRegistry::Sensor sensor;
    sensor.position = junction;
    sensor.angle = 90;
    sensor.sweep = 40;
    sensor.radius = 200;
    const QRectF bounds = SensorRegistry::sectorBounds(sensor);
    const QPointF c = geoToXY(junction);
    // Map x is latitude (north), y longitude (east).
    const QPointF tip = xyToGeo(c + QPointF(200, 0));
    // The arc's northern end lies half the sweep, 20 degrees, from the axis: 200 * cos 20° = 187.9
    // m east and 200 * sin 20° = 68.4 m north. The tip on the axis, 200 m east, is farther east
    // than either end, so the eastern edge comes from the tip and the northern one from here.
    const QPointF northEdge = xyToGeo(
        c + QPointF(200 * std::cos(qDegreesToRadians(20.0)), 200 * std::sin(qDegreesToRadians(20.0))));
    QVERIFY(qAbs(bounds.left() - junction.x()) < 1e-9 || bounds.left() < junction.x());
    QCOMPARE(bounds.top(), junction.y()); // nothing west of the sensor
    QVERIFY(qAbs(bounds.bottom() - tip.y()) < 1e-7);
    QVERIFY(qAbs(bounds.right() - northEdge.x()) < 1e-7);
    QVERIFY(qAbs((bounds.left() + bounds.right()) / 2 - junction.x()) < 1e-7); // symmetric about the axis
}

// In these rectangles x and width are latitude, y and height longitude. The first row at zoom 16
// takes 256 * 65536 / 360 * 0.01 = 466 pixels each way, which fits a height of 700; zoom 17 would
// need 932.
void HostWindowTest::zoomToFit_data()
{
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<int>("zoom");
    // At zoom z a degree of longitude takes 256 * 2^z / 360 pixels; latitude is stretched by 1/cos(latitude).
    QTest::newRow("0.01 degrees at the equator") << QRectF(-0.005, 0, 0.01, 0.01) << QSize(1000, 700) << 16;
    // The 932 pixels of zoom 17 now fit a height of 1400, while zoom 18 would need 1864.
    QTest::newRow("twice as wide a viewport") << QRectF(-0.005, 0, 0.01, 0.01) << QSize(2000, 1400) << 17;
    // At 60 degrees 1/cos is 2, so the same span of latitude is 932 pixels high at zoom 16 and 466
    // at zoom 15. One level less than at the equator is the result.
    QTest::newRow("at 60 degrees north") << QRectF(59.995, 0, 0.01, 0.01) << QSize(1000, 700) << 15;
    // The width decides here: 0.025 degrees take 583 pixels at zoom 15 and 1165 at zoom 16, more
    // than the 1000 there are.
    QTest::newRow("long in longitude") << QRectF(0, 0, 0.0001, 0.025) << QSize(1000, 700) << 15;
    // Bounds without a size would fit at any zoom, so the result is held to the closest zoom the
    // view has. The last row checks the limit at the other end.
    QTest::newRow("a point") << QRectF(47, 8, 0, 0) << QSize(1000, 700) << int(MapView::maximumZoom);
    QTest::newRow("the whole world") << QRectF(-85, -180, 170, 360) << QSize(1000, 700)
                                     << int(MapView::minimumZoom);
}

void HostWindowTest::zoomToFit()
{
    QFETCH(QRectF, bounds);
    QFETCH(QSize, viewport);
    QFETCH(int, zoom);
    QCOMPARE(ViewFit::zoomToFit(bounds, viewport), zoom);
}

// The statistics have to be created before the service is added, or the answer to the first
// request would pass uncounted. Each of the two messages, the list and the notification, must then
// add exactly one latency sample.
void HostWindowTest::serviceMessagesMakeTimedFrames()
{
    // Nothing in the scene changes: the message alone asks for the frame that the statistics time it by.
    std::unique_ptr<MapHost> host = shownHost();
    QVERIFY(host);
    MapView *view = host->view();
    // The tick must not supply the frames that are counted below, so it is put far out of the way.
    view->setRefreshTick(60000, 60000);
    FakeService service;
    FrameStats stats(host.get());
    host->addService(service.url());
    QTRY_COMPARE(service.requests, 1); // the sensor list, answered
    QTRY_COMPARE(stats.latency().count(), qint64(1));
    const int frames = view->framesPainted();
    // The report has a serial but no position, so it gives the map nothing new to draw.
    service.notifySensor({{"serial", "A7"}});
    QTRY_COMPARE(stats.latency().count(), qint64(2));
    QVERIFY(view->framesPainted() > frames);
    QVERIFY(stats.latency().percentileMs(1.0) >= 0);
    QCOMPARE(stats.messagesShed(), 0);
    QVERIFY2(stats.summary().contains("p99"), qPrintable(stats.summary()));
}

void HostWindowTest::fitOnFirstList_data()
{
    QTest::addColumn<double>("spreadMetres");
    QTest::addColumn<bool>("keepZoom");
    QTest::addColumn<int>("zoom"); // expected; 0: closer than the visibility zoom
    QTest::newRow("close together") << 150.0 << false << 0;
    // With sectors of 200 m looking outwards, a spread of 3000 m makes 3400 m in all. At this
    // latitude zoom 16 shows about 1.6 m per pixel, so that would take some 2100 pixels of a view
    // 1000 wide. The fit stops at the visibility zoom all the same, because farther out the
    // sensors would not show. A spread of 150 m makes 550 m, which fits at a closer zoom.
    QTest::newRow("far apart: the visibility zoom") << 3000.0 << false << int(MapHost::defaultVisibilityZoom);
    QTest::newRow("zoom given: only centred") << 150.0 << true << 12;
}

void HostWindowTest::fitOnFirstList()
{
    QFETCH(double, spreadMetres);
    QFETCH(bool, keepZoom);
    QFETCH(int, zoom);
    std::unique_ptr<MapHost> host = shownHost();
    QVERIFY(host);
    MapView *view = host->view();
    view->setZoom(12);
    QSignalSpy fitted(host.get(), &MapHost::viewFitted);
    // Asks for the fit before there are any sensors; it stays pending until a located sensor turns
    // up.
    host->fitViewOnFirstList(keepZoom);
    QVERIFY(host->isFitPending());

    const QUrl service("ws://127.0.0.1:1");
    // A sensor without a position gives nothing to fit, so it must not use up the one fit that is
    // pending.
    host->sensors()->apply(service, {{"serial", "no position yet"}});
    QCOMPARE(fitted.count(), 0);
    const QPointF west = offset(junction, -spreadMetres / 2, 0);
    const QPointF east = offset(junction, spreadMetres / 2, 0);
    host->sensors()->applyList(service, {sensorMap("W", west, 270), sensorMap("E", east, 90)});
    QTRY_COMPARE(fitted.count(), 1);
    // The signal tells how many sensors the view was fitted to: the two located ones, not the one
    // without a position.
    QCOMPARE(fitted.at(0).at(0).toInt(), 2);
    QVERIFY(!host->isFitPending());

    const QRectF visible = view->mapToScene(view->viewport()->rect()).boundingRect();
    if (zoom == 0) {
        QVERIFY2(view->zoom() > MapHost::defaultVisibilityZoom, qPrintable(QString::number(view->zoom())));
        // The first sensor's whole sector is on screen.
        QVERIFY(visible.contains(offset(west, -200, 0)));
    } else {
        QCOMPARE(view->zoom(), zoom);
    }
    QVERIFY(samePlace(view->mapCenter(), host->sensors()->locatedBounds().center(), view));
    // The fit also defines home, so going home later returns to the fitted view and not to the one
    // the host started with.
    QCOMPARE(host->homeZoom(), view->zoom());
    QVERIFY(samePlace(host->home(), view->mapCenter(), view));

    // Later sensors move nothing.
    const QPointF centre = view->mapCenter();
    host->sensors()->apply(service, sensorMap("far", offset(junction, 20000, 0)));
    QCOMPARE(fitted.count(), 1);
    // An exact comparison is right here: the view must not have been touched at all, not merely be
    // close.
    QCOMPARE(view->mapCenter(), centre);
}

void HostWindowTest::homeRestoresCentreAndZoom()
{
    std::unique_ptr<MapHost> host = shownHost();
    QVERIFY(host);
    MapView *view = host->view();
    // The zoom has to be set before the network is shown, because home takes the network's centre
    // together with the zoom of that moment. The later zoom and move must not change it.
    view->setZoom(17);
    NetworkData network;
    network.center = junction;
    host->showNetwork(network);
    view->setZoom(19);
    view->setMapCenter(offset(junction, 500, 500));
    host->goHome();
    QCOMPARE(view->zoom(), 17);
    QVERIFY(samePlace(view->mapCenter(), junction, view));
}

// Each row names a situation that hint() recognises by its text, and the message it should lead
// to. An empty text means that there is nothing useful to say, which includes having no sensor
// that could be shown.
void HostWindowTest::hint_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("text");
    const QString offScreen = QStringLiteral("No sensor on screen; click one in the sensors panel");
    QTest::newRow("no sensors") << "none" << QString();
    QTest::newRow("on screen") << "on screen" << QString();
    QTest::newRow("zoomed out") << "zoom 15" << QStringLiteral("Zoom in to 16 to see sensors");
    QTest::newRow("scrolled away") << "scrolled" << offScreen;
    QTest::newRow("the only sensor gone") << "gone" << QString();
    QTest::newRow("its service lost") << "lost" << QString();
}

void HostWindowTest::hint()
{
    QFETCH(QString, situation);
    QFETCH(QString, text);
    std::unique_ptr<MapHost> host = shownHost();
    QVERIFY(host);
    MapView *view = host->view();
    view->setZoom(17);
    view->setMapCenter(junction);
    VisibilityHint hint(host.get());
    const QUrl service("ws://127.0.0.1:1");
    if (situation != QLatin1String("none"))
        host->sensors()->apply(service, sensorMap("A7", junction));
    // The starting point is the same for each row: zoomed in, centred on the junction and without
    // a hint. The spy comes after this check, so it records only what the situation itself causes.
    QCOMPARE(hint.text(), QString());

    QSignalSpy changed(&hint, &VisibilityHint::textChanged);
    if (situation == QLatin1String("zoom 15"))
        view->setZoom(15);
    else if (situation == QLatin1String("scrolled"))
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + 3000);
    else if (situation == QLatin1String("gone"))
        host->sensors()->apply(service, {{"serial", "A7"}, {"connected", false}});
    else if (situation == QLatin1String("lost"))
        host->sensors()->setServiceLost(service);
    QCOMPARE(hint.text(), text);
    // One change means one signal, and a situation that leaves the hint empty must not signal an
    // empty text again.
    QCOMPARE(changed.count(), text.isEmpty() ? 0 : 1);
    if (text.isEmpty())
        return;
    // Back where the sensors are, it is gone again.
    view->setZoom(17);
    view->setMapCenter(junction);
    QCOMPARE(hint.text(), QString());
}

void HostWindowTest::tableShowsSectorsColourAndObjects()
{
    MapScene scene;
    auto *layer = static_cast<MapLayer *>(scene.addLayer("Radars"));
    SensorRegistry registry;
    const QUrl service("ws://127.0.0.1:4711");
    registry.apply(service, sensorMap("A7", junction));
    registry.apply(service, sensorMap("B12", offset(junction, 300, 0)));
    registry.apply(service, sensorMap("C3", offset(junction, 600, 0)));
    // C3 was reported with a position first, so it is a known sensor that has gone, not one that
    // never was located.
    registry.apply(service, {{"serial", "C3"}, {"connected", false}});

    // A7 on the map with two markers and, while edited, a handle; B12 not on the map.
    auto *a7 = new QGraphicsEllipseItem(0, 0, 0.001, 0.001);
    a7->setToolTip("A7\nangle=90");
    a7->setPen(Qt::NoPen);
    a7->setBrush(QColor(0x46, 0x99, 0x90));
    new QGraphicsEllipseItem(0, 0, 0.0001, 0.0001, a7);
    new QGraphicsEllipseItem(0, 0, 0.0001, 0.0001, a7);
    new QGraphicsRectItem(0, 0, 0.0001, 0.0001, a7);
    layer->addItem(a7);

    SensorTableModel model(&registry);
    model.setLayer(layer);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), int(SensorTableModel::ColumnCount));
    auto cell = [&model](int row, int column, int role = Qt::DisplayRole) {
        return model.data(model.index(row, column), role);
    };
    QCOMPARE(cell(0, SensorTableModel::SensorColumn).toString(), QString("A7"));
    QCOMPARE(cell(0, SensorTableModel::ServiceColumn).toString(), QString("127.0.0.1:4711"));
    QCOMPARE(cell(0, SensorTableModel::StateColumn).toString(), QString("connected"));
    QCOMPARE(cell(2, SensorTableModel::StateColumn).toString(), QString("disconnected"));
    QCOMPARE(model.colorAt(0), QColor(0x46, 0x99, 0x90));
    QCOMPARE(cell(0, SensorTableModel::SensorColumn, Qt::DecorationRole).value<QColor>(),
        QColor(0x46, 0x99, 0x90));
    // The sector has three children but the count is 2: the ellipses are objects, the rectangle is
    // an edit handle and is left out.
    QCOMPARE(cell(0, SensorTableModel::ObjectsColumn).toInt(), 2);
    QVERIFY(!model.colorAt(1).isValid());
    // -1 tells a sensor without a sector on the map from one whose sector has no objects, which
    // would be 0. The cell stays empty for it, so the operator does not read it as a count.
    QCOMPARE(model.objectCountAt(1), -1);
    QVERIFY(cell(1, SensorTableModel::ObjectsColumn).isNull());

    // Rows out of the filter and sensors that are gone are greyed.
    QVERIFY(!cell(0, SensorTableModel::SensorColumn, Qt::ForegroundRole).isValid());
    QVERIFY(cell(2, SensorTableModel::SensorColumn, Qt::ForegroundRole).isValid());
    model.setFilter("B12");
    QVERIFY(cell(0, SensorTableModel::SensorColumn, Qt::ForegroundRole).isValid());
    QVERIFY(!cell(1, SensorTableModel::SensorColumn, Qt::ForegroundRole).isValid());

    // Markers come and go with the traffic; the table follows on its next look.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Nothing tells the model about this, so it has to notice by itself; hence the polling. After
    // the whole sector is deleted further down, refresh() asks for the look at once instead.
    delete a7->childItems().constFirst();
    QTRY_COMPARE(model.objectCountAt(0), 1);
    QVERIFY(!changed.isEmpty());
    delete a7;
    model.refresh();
    QCOMPARE(model.objectCountAt(0), -1);
    QVERIFY(!model.colorAt(0).isValid());
}

void HostWindowTest::tableRepaintsAReplacedSector()
{
    // The plug-in gives a sector that comes back a new colour; the new item may
    // even take the old one's address.
    MapScene scene;
    auto *layer = static_cast<MapLayer *>(scene.addLayer("Radars"));
    SensorRegistry registry;
    registry.apply(QUrl("ws://127.0.0.1:1"), sensorMap("A7", junction));
    SensorTableModel model(&registry);
    model.setLayer(layer);
    // The old sector is deleted and the next one added without a refresh in between, so the model
    // meets the swap in a single look. A colour remembered by the item's address alone could then
    // be the previous one.
    for (const QColor &color : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::darkGreen)}) {
        auto *sector = new FakeSector("A7", color);
        layer->addItem(sector);
        model.refresh();
        QCOMPARE(model.colorAt(0), color);
        delete sector;
    }
}

// Goes the whole way with the real plug-in: the fake service lists two sensors, the plug-in draws
// their sectors, and the panel's click and filter act on them. The view is placed first so that
// both sectors, 250 m apart, are on screen.
void HostWindowTest::panelCentresAndFiltersThroughPlugin()
{
    FakeService service;
    const QPointF b12 = offset(junction, 250, 0);
    service.answer = QVariantList {sensorMap("A7", junction, 270), sensorMap("B12", b12, 90)};
    std::unique_ptr<MapHost> host = shownHost();
    QVERIFY(host);
    MapView *view = host->view();
    view->setZoom(17);
    view->setMapCenter(junction);
    QVERIFY2(
        host->loadPlugin({QStringLiteral(RADAR_PLUGIN_FILE)}), qPrintable(host->plugin()->errorString()));
    host->addService(service.url());
    SensorsPanel panel(host.get());
    panel.resize(400, 300);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // Both sensors listed with their sectors' colours, which differ.
    SensorTableModel *model = panel.model();
    QTRY_COMPARE_WITH_TIMEOUT(host->sectorCount(), 2, 15000);
    QTRY_VERIFY(model->colorAt(0).isValid() && model->colorAt(1).isValid());
    QVERIFY(model->colorAt(0) != model->colorAt(1));
    // Here 0 means that the sector is on the map and has no objects; a sector not found would give
    // -1.
    QCOMPARE(model->objectCountAt(0), 0);

    // A click on B12's row centres the map on it and zooms in to where sensors show.
    view->setZoom(14);
    QTreeView *list = panel.list();
    const QRect row = list->visualRect(model->index(1, SensorTableModel::ServiceColumn));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(view->zoom(), MapHost::defaultVisibilityZoom);
    QVERIFY(samePlace(view->mapCenter(), b12, view));

    // The filter field drives the plug-in's filter; "b12" stands for B12.
    auto sectorVisible = [&host](const QString &serial) {
        const auto sectors = host->pluginLayer()->childItems();
        for (const QGraphicsItem *sector : sectors) {
            if (SectorProbe::serialOf(sector) == serial)
                return sector->isVisible();
        }
        return false;
    };
    // Zoomed out, the sectors had gone; they come back at the visibility zoom.
    QTRY_VERIFY_WITH_TIMEOUT(sectorVisible("A7") && sectorVisible("B12"), 15000);
    panel.filterEdit()->setText("b12");
    // Setting the text from code does not emit this signal as finishing a typed entry would, so
    // the test sends it. Clearing the field further down takes effect without it.
    QVERIFY(QMetaObject::invokeMethod(panel.filterEdit(), "editingFinished"));
    QCOMPARE(model->filter(), QString("B12"));
    QVERIFY(!sectorVisible("A7"));
    QVERIFY(sectorVisible("B12"));
    panel.filterEdit()->clear();
    QVERIFY(sectorVisible("A7") && sectorVisible("B12"));
    QCOMPARE(model->filter(), QString());
}

void HostWindowTest::translations_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("fileMenu");
    QTest::addColumn<QString>("panelTitle");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QString>("notice");
    // The columns cover texts from different catalogues: the layer's name belongs to the plug-in,
    // Cancel to Qt, and the menu, panel title and notice to the host. A catalogue that did not
    // load shows up in its own column.
    QTest::newRow("German") << "de"
                            << "&Datei"
                            << "Sensoren"
                            << "Abbrechen"
                            << "Radare"
                            << "Keine Verbindung zu ws://h:1: x";
    // A locale with a territory has to fall back to the catalogue of its language, as there is
    // French here but no text of its own for Switzerland.
    QTest::newRow("French with a territory") << "fr_CH"
                                             << "&Fichier"
                                             << "Capteurs"
                                             << "Annuler"
                                             << "Radars"
                                             << "Connexion impossible à ws://h:1 : x";
    QTest::newRow("English: the texts as written") << "en_GB"
                                                   << "&File"
                                                   << "Sensors"
                                                   << "Cancel"
                                                   << "Radars"
                                                   << "Cannot connect to ws://h:1: x";
}

void HostWindowTest::translations()
{
    QFETCH(QString, language);
    QFETCH(QString, fileMenu);
    QFETCH(QString, panelTitle);
    QFETCH(QString, cancel);
    QFETCH(QString, layer);
    QFETCH(QString, notice);
    // As maphost starts: translators first, then the window, then the plug-in.
    const QLocale locale(language);
    QLocale::setDefault(locale);
    HostTranslations translations;
    // Widgets take their texts when they are built, so a translator installed after the window
    // would leave its menus in English.
    translations.install(locale);
    const bool english = locale.language() == QLocale::English;
    // English needs no catalogue because the source texts are English. The host and the plug-in
    // report that they have none, and this is not a failure.
    QCOMPARE(translations.hasHostCatalogue(), !english);
    QVERIFY2(translations.hasQtCatalogue() || english,
        qPrintable(QStringLiteral("no qtbase catalogue in ") + HostTranslations::qtCatalogueDirectory()));

    MapHost host;
    MainWindow window(&host);
    QVERIFY(host.loadPlugin({QStringLiteral(RADAR_PLUGIN_FILE)}));
    QCOMPARE(host.plugin()->isTranslated(), !english);
    QCOMPARE(window.menuBar()->actions().constFirst()->text(), fileMenu);
    QCOMPARE(window.sensorsPanel()->windowTitle(), panelTitle);
    QCOMPARE(host.pluginLayer()->name(), layer);
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
    // A notice: on the status bar in the language, on standard error in English.
    const HostNotice said = HostNotice::make("MapHost", "Cannot connect to %1: %2", {"ws://h:1", "x"});
    QCOMPARE(said.text, notice);
    QCOMPARE(said.logLine, QStringLiteral("Cannot connect to ws://h:1: x"));
}

void HostWindowTest::toolBarFits_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("German") << "de";
    QTest::newRow("French") << "fr";
}

void HostWindowTest::toolBarFits()
{
    QFETCH(QString, language);
    const QLocale locale(language);
    QLocale::setDefault(locale);
    HostTranslations translations;
    translations.install(locale);
    MapHost host;
    MainWindow window(&host);
    QVERIFY(host.loadPlugin({QStringLiteral(RADAR_PLUGIN_FILE)}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The result holds for this width only. If the window's initial size changes, this fails first
    // and says why the buttons may no longer fit.
    QCOMPARE(window.width(), 1280);
    const auto *bar = window.findChild<QToolBar *>(QStringLiteral("radarToolBar"));
    QVERIFY(bar);
    // Nothing behind the overflow chevron: every button is on the bar itself.
    const auto *chevron = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    QVERIFY(!chevron || !chevron->isVisible());
    QStringList hidden;
    // Collects the names of hidden buttons before failing, so one run shows which ones did not
    // fit. Separators are skipped because they carry no button.
    for (QAction *action : bar->actions()) {
        if (!action->isSeparator() && !bar->widgetForAction(action)->isVisible())
            hidden.append(action->iconText());
    }
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(", ")));
}

void HostWindowTest::mapKeysWorkWhereverTheFocusIs()
{
    MapHost host;
    MainWindow window(&host);
    host.sensors()->apply(QUrl("ws://127.0.0.1:1"), sensorMap("A7", junction));
    window.show();
    // Without an active window the application has no focus widget, and the focus checks below
    // would compare against null.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    MapView *view = host.view();
    QTRY_COMPARE(QApplication::focusWidget(), view);

    // A click in the sensors panel centres the map and gives it the focus back.
    QTreeView *list = window.sensorsPanel()->list();
    const QRect row =
        list->visualRect(window.sensorsPanel()->model()->index(0, SensorTableModel::StateColumn));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(QApplication::focusWidget(), view);
    QVERIFY(samePlace(view->mapCenter(), junction, view));

    // With the focus in the list all the same, the map's keys zoom it and take it home.
    list->setFocus();
    QCOMPARE(QApplication::focusWidget(), list);
    const int zoom = view->zoom();
    QTest::keyClick(list, Qt::Key_Minus);
    QCOMPARE(view->zoom(), zoom - 1);
    // Plus is pressed twice so that the zoom ends one above where it began. Pressing it once would
    // only return to the start, which keys without any effect would also seem to do.
    QTest::keyClick(list, Qt::Key_Plus);
    QTest::keyClick(list, Qt::Key_Plus);
    QCOMPARE(view->zoom(), zoom + 1);
    // Home is moved 400 m away and to zoom 15 so that the key has something to change in both
    // place and zoom.
    host.setHome(offset(junction, 400, 0), 15);
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(view->zoom(), 15);
    QVERIFY(samePlace(view->mapCenter(), offset(junction, 400, 0), view));

    // The filter field takes them as text.
    QLineEdit *filter = window.sensorsPanel()->filterEdit();
    // No plug-in is loaded in this test, so the field is enabled by hand to let it take the focus
    // and the typing.
    filter->setEnabled(true);
    filter->setFocus();
    // The text contains both zoom keys on purpose. They must end up in the field, and the zoom
    // must stay at the 15 that Home set.
    QTest::keyClicks(filter, "A-7+");
    QCOMPARE(filter->text(), QStringLiteral("A-7+"));
    QCOMPARE(view->zoom(), 15);
}

void HostWindowTest::screenshotFolderIsMade()
{
    QTemporaryDir dir;
    // Neither of the two folders exists yet, so the file can be written only if the runner makes
    // the whole path.
    const QString file = dir.filePath("new/folders/shot.png");
    MapHost host;
    MainWindow window(&host);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    HeadlessRunner runner(&host, &window, nullptr);
    QSignalSpy finished(&runner, &HeadlessRunner::finished);
    runner.start(0.1, file);
    QVERIFY(finished.wait(10000));
    // No service is added, so the run ends with the code for missing sensors. A screenshot that
    // could not be saved would have given the other code.
    QCOMPARE(finished.at(0).at(0).toInt(), int(HeadlessRunner::NoSensors)); // and not NoScreenshot
    QCOMPARE(QImage(file).size(), window.size());
}

// The rows set out which source wins: the command line's meridian, then the network file's, then
// the given centre's longitude and last the first sensor list. 9.54 is one degree east of the
// sensor, far enough for the turned grid to be measured.
void HostWindowTest::centralMeridianRule_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("network"); // the network file's "centralMeridian", or "" for no file
    QTest::addColumn<bool>("positions"); // whether the service's list gives the sensor's position
    QTest::addColumn<double>("meridian");
    QTest::addColumn<QString>("origin"); // in the notice
    QTest::addColumn<int>("looks"); // the sector on the map: 1 true north, -1 turned from it, 0 not looked at
    const double east = junction.y();
    const QString here = QStringLiteral("%1,%2").arg(junction.x()).arg(junction.y());
    QTest::newRow("--url alone: the first sensor list's")
        << QStringList() << "" << true << east << "sensor list" << 1;
    QTest::newRow("a first list without positions: stays 0")
        << QStringList() << "" << false << 0.0 << "stays" << 0;
    QTest::newRow("--center alone: its longitude")
        << QStringList {"--center", "47.37,9.54"} << "" << true << 9.54 << "--center" << 0;
    // The centre is the junction here, so the sensor is in the view and its sector can be measured
    // with a meridian that does not run through it.
    QTest::newRow("--central-meridian before --center")
        << QStringList {"--central-meridian", "9.54", "--center", here} << "" << true << 9.54
        << "--central-meridian" << -1;
    QTest::newRow("the network file's") << QStringList() << "8.54" << true << east << "network.json" << 1;
    QTest::newRow("--central-meridian before the network file's")
        << QStringList {"--central-meridian", "9.54"} << "8.54" << true << 9.54 << "--central-meridian" << -1;
}

void HostWindowTest::centralMeridianRule()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, network);
    QFETCH(bool, positions);
    QFETCH(double, meridian);
    QFETCH(QString, origin);
    QFETCH(int, looks);

    // A sensor looking north.
    FakeService service;
    // Without positions the list still arrives and counts as the first one, but it has no
    // longitude to offer.
    service.answer = QVariantList {positions ? sensorMap("N", junction, 0) : QVariantMap {{"serial", "N"}}};
    QTemporaryDir dir;
    if (!network.isEmpty()) {
        const QVariantMap file {
            {"center", QVariantList {junction.x(), junction.y()}}, {"centralMeridian", network.toDouble()}};
        QFile out(dir.filePath("network.json"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument::fromVariant(file).toJson());
        // Closing writes out what is buffered, so the session reads a complete file.
        out.close();
        arguments << "--network" << out.fileName();
    }
    HostOptions options;
    QString message;
    QCOMPARE(HostOptions::parse(
                 QStringList {"maphost", "--plugin", RADAR_PLUGIN_FILE, "--url", service.url().toString()} +
                     arguments,
                 &options, &message),
        HostOptions::Run);

    setGeoCentralMeridian(0);
    // Declared before the session, so it runs after the session is gone: the host never sees the
    // meridian change back, and later tests get the one they rely on. It also runs when a check
    // fails.
    auto restore = qScopeGuard([] { setGeoCentralMeridian(junction.y()); });
    HostSession session(options);
    QCOMPARE(session.setUp(), int(HostSession::Success));
    MapHost *host = session.host();
    // Both conditions are needed: the choice of the meridian has to be settled, and the sensor has
    // to be listed before its sector can be waited for.
    QTRY_VERIFY_WITH_TIMEOUT(!host->sensorMeridian()->isPending() && host->sensors()->count() == 1, 15000);
    QCOMPARE(geoCentralMeridian(), meridian);
    QVERIFY2(host->centralMeridianOrigin().contains(origin), qPrintable(host->centralMeridianOrigin()));
    if (looks == 0)
        return;

    // The sector looks true north only where the meridian runs through the sensor: elsewhere grid
    // north is turned from it (0.7 degrees here, a degree of longitude away).
    QTRY_COMPARE_WITH_TIMEOUT(host->sectorCount(), 1, 15000);
    const QRectF sector = host->pluginLayer()->childItems().constFirst()->sceneBoundingRect();
    // Top and bottom are longitudes, so their mean is the sector's middle from west to east.
    // Turned by 0.7 degrees, a sector of 200 m moves its middle by about 2.4 m, or 3e-5 degrees of
    // longitude. That lies clearly above the limit of 1e-5, while an unturned sector stays below
    // 1e-6.
    const double eastOfAxis = (sector.top() + sector.bottom()) / 2 - junction.y();
    if (looks > 0)
        QVERIFY2(std::abs(eastOfAxis) < 1e-6, qPrintable(QString::number(eastOfAxis)));
    else
        QVERIFY2(std::abs(eastOfAxis) > 1e-5, qPrintable(QString::number(eastOfAxis)));
    // Right is the northernmost latitude. 200 m are about 0.0018 degrees, so the limit of 0.0015
    // shows that the sector points north at its full length.
    QVERIFY(sector.right() > junction.x() + 0.0015); // 200 m north
}

void HostWindowTest::connectionProblemsAreNamed()
{
    // A port nobody serves on, later served on and then dropped.
    quint16 port = 0;
    {
        // Listens briefly to get a free port number from the system and gives it up again at the
        // end of the block, so that connecting to it is refused.
        FakeService probe;
        port = quint16(probe.url().port());
    }
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1").arg(port));
    MapHost host;
    MainWindow window(&host);
    QSignalSpy notices(&host, &MapHost::notice);
    host.addService(url);
    RpcConnector *connector = host.connectors().constFirst();
    // Three attempts have failed by now, which gives a repeated notice the chance to appear before
    // the count is checked.
    QTRY_VERIFY_WITH_TIMEOUT(connector->attempts() >= 3, 15000);
    // Said once, not at every attempt, on the status bar too.
    QCOMPARE(notices.count(), 1);
    const QString refused = notices.at(0).at(0).value<HostNotice>().text;
    QVERIFY2(refused.startsWith(QStringLiteral("Cannot connect to %1: ").arg(url.toString())) &&
            refused.contains(QLatin1String("refused"), Qt::CaseInsensitive),
        qPrintable(refused));
    QCOMPARE(window.statusBar()->currentMessage(), refused);

    // Comes up on the port the connector is still trying, so no second call to addService() is
    // needed. From here each change of the connection must add exactly one notice.
    FakeService service(port);
    QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 2, 15000);
    QCOMPARE(notices.at(1).at(0).value<HostNotice>().text,
        QStringLiteral("Connected to %1 again").arg(url.toString()));
    service.dropClients();
    QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 3, 15000);
    const QString lost = notices.at(2).at(0).value<HostNotice>().text;
    QVERIFY2(
        lost.startsWith(QStringLiteral("Connection to %1 lost: ").arg(url.toString())), qPrintable(lost));
    QCOMPARE(window.statusBar()->currentMessage(), lost);
}

void HostWindowTest::editStatusFollowsTheChange_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("said");
    // The texts are compared word for word and in this order. The angle and radius in the second
    // one are those of the change that the test posts further down.
    const QString start =
        QStringLiteral("Editing A7: drag its handles, then click elsewhere to send the change");
    const QString sent =
        QStringLiteral("Change of A7 sent (angle 30°, radius 250 m); waiting for the service");
    QTest::newRow("taken and reported")
        << "report"
        << QStringList {start, sent, "The service took the change of A7; waiting for its report",
               "The service reports A7 changed"};
    // The reason after the colon is the message of the service's error, passed on to the operator
    // as it came.
    QTest::newRow("refused") << "refuse"
                             << QStringList {
                                    start, sent, "The service refused the change of A7: Unknown sensor"};
    QTest::newRow("ended without a change")
        << "none" << QStringList {start, "Edit of A7 ended without a change"};
}

void HostWindowTest::editStatusFollowsTheChange()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, said);
    FakeService service;
    if (answer == QLatin1String("refuse"))
        service.refusal = {{"code", -32000}, {"message", "Unknown sensor"}};
    QScopedPointer<JsonRpcObject> client(connectedClient(service.url(), nullptr));
    QVERIFY(client);
    std::unique_ptr<MapHost> host = shownHost();
    QVERIFY(host);
    MapView *view = host->view();
    view->setMapCenter(junction);
    // The tracker watches the same client that later sends the change, so it can follow both the
    // request and its answer. The service then needs no connection to the host itself.
    host->edits()->watch(client.data());
    auto *sector = new EditableSector;
    host->scene()->addItem(sector);
    QSignalSpy texts(host->edits(), &EditTracker::textChanged);

    const QPoint inside = view->mapFromScene(sector->boundingRect().center());
    // The click selects the sector and the double-click opens its handles. Both are needed,
    // because the edit ends by deselecting and there has to be a selection to lose.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inside);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, inside);
    QTRY_COMPARE(texts.count(), 1);
    // As the plug-in does when the sector is deselected: the change goes out at once.
    if (answer != QLatin1String("none"))
        connect(host->scene(), &QGraphicsScene::selectionChanged, client.data(), [&client] {
            client->postCommand("changeSensor",
                QVariantMap {{"serial", "A7"}, {"props", QVariantMap {{"angle", 30}, {"radius", 250}}}});
        });
    // The sector deletes its handles while it is being deselected, and the scene reports the
    // changed selection after that. The handles are therefore already gone when the change is
    // posted.
    host->scene()->clearSelection();
    if (answer == QLatin1String("report")) {
        // Waits for the service's acceptance to be shown before the report is sent, so the two
        // texts come in a fixed order.
        QTRY_COMPARE(texts.count(), 3);
        service.notifySensor(sensorMap("A7", junction, 30, 250));
    }
    QTRY_COMPARE(texts.count(), said.size());
    QStringList actual;
    for (const QList<QVariant> &text : qAsConst(texts))
        actual.append(text.at(0).toString());
    // Compares the whole sequence, so an extra, missing or misplaced text fails the test and not
    // only a wrong last one.
    QCOMPARE(actual, said);
}

QTEST_MAIN(HostWindowTest)
#include "tst_hostwindow.moc"
