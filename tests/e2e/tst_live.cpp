#include "simprocess.h"

#include "detectoritem.h"
#include "jsonrpcobject.h"
#include "maphost.h"
#include "maplayer.h"
#include "mapscene.h"
#include "mapview.h"
#include "networkfile.h"
#include "networkplugin.h"
#include "pluginhost.h"
#include "rpcconnector.h"
#include "tsdataloader.h"

#include "geo/geoconfig.h"
#include "host/qkolvar.h"

#include <QDialog>
#include <QGraphicsRectItem>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QXmlStreamReader>
#include <QtMath>
#include <QtTest>

#include <memory>

namespace {

// Generous: the machines are shared, and the plug-in evaluates the viewport
// only after 500 to 1000 ms of quiet.
constexpr int appearMs = 20000;

QString serialOf(const QGraphicsItem *sector)
{
    return sector->toolTip().section(QLatin1Char('\n'), 0, 0);
}

} // namespace

// radarsim, the host's objects and the real plug-in file, checked through what
// the scene shows and what the simulator counts.
class LiveTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sectorsAppearOnlyCloseEnough();
    void markersMove();
    void zoneCrossingFlashesDetector();
    void trafficFollowsViewport_data();
    void trafficFollowsViewport();
    void mouseEditReachesService();
    void serviceRestartBringsSensorsBack();
    void sensorDisconnectionRemovesItsSector();
    void tsDataMatchesTheNetwork();
    void pluginInterfaceByName();
    void headlessRun_data();
    void headlessRun();

private:
    bool startHost(int zoom);
    JsonRpcObject *hostClient() const;
    QVariantMap hostStats();
    bool objectsSubscribed();
    qint64 objectsSent();
    QGraphicsItem *sector(const QString &serial) const;

    QTemporaryDir m_settingsDir;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<MapHost> m_host;
    NetworkData m_network;
};

void LiveTest::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("RadarMapTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_live"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
}

void LiveTest::init()
{
    QSettings().clear();
    m_sim = std::make_unique<SimProcess>();
    QVERIFY2(m_sim->start(), qPrintable(m_sim->error()));
    QString error;
    QVERIFY2(NetworkData::read(m_sim->networkFile(), &m_network, &error), qPrintable(error));
    setGeoCentralMeridian(m_network.centralMeridian);
}

void LiveTest::cleanup()
{
    m_host.reset();
    m_sim.reset();
}

bool LiveTest::startHost(int zoom)
{
    m_host = std::make_unique<MapHost>();
    MapView *view = m_host->view();
    view->resize(1000, 700);
    view->show();
    if (!QTest::qWaitForWindowExposed(view))
        return false;
    view->setZoom(zoom);
    m_host->showNetwork(m_network);
    if (!m_host->loadPlugin({QStringLiteral(RADAR_PLUGIN_FILE)})) {
        qWarning("%s", qPrintable(m_host->plugin()->errorString()));
        return false;
    }
    m_host->addService(m_sim->url());
    return true;
}

JsonRpcObject *LiveTest::hostClient() const
{
    return m_host->connectors().value(0) ? m_host->connectors().constFirst()->client() : nullptr;
}

QVariantMap LiveTest::hostStats()
{
    JsonRpcObject *client = hostClient();
    return client ? m_sim->connectionStats(client->localPort()) : QVariantMap();
}

bool LiveTest::objectsSubscribed()
{
    return hostStats()
        .value(QStringLiteral("subscriptions"))
        .toStringList()
        .contains(QStringLiteral("objects"));
}

qint64 LiveTest::objectsSent()
{
    return hostStats()
        .value(QStringLiteral("sent"))
        .toMap()
        .value(QStringLiteral("objects"), -1)
        .toLongLong();
}

QGraphicsItem *LiveTest::sector(const QString &serial) const
{
    MapLayer *layer = m_host->pluginLayer();
    if (!layer)
        return nullptr;
    const auto sectors = layer->childItems();
    for (QGraphicsItem *item : sectors) {
        if (serialOf(item) == serial)
            return item;
    }
    return nullptr;
}

void LiveTest::sectorsAppearOnlyCloseEnough()
{
    QVERIFY(startHost(15));
    // Connected, sensors listed, sensor events subscribed: all that a zoomed-out map asks for.
    QTRY_VERIFY_WITH_TIMEOUT(
        hostStats().value(QStringLiteral("requests")).toMap().value(QStringLiteral("sensorsList")).toInt() >=
                1 &&
            hostStats()
                .value(QStringLiteral("subscriptions"))
                .toStringList()
                .contains(QStringLiteral("sensorChanged")),
        appearMs);
    QCOMPARE(m_host->sectorCount(), 0);
    QVERIFY(!objectsSubscribed());

    m_host->view()->setZoom(16);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_host->sectorCount(), m_sim->call(QStringLiteral("sensorsList")).toList().size(), appearMs);
    QTRY_VERIFY_WITH_TIMEOUT(objectsSubscribed(), appearMs);
}

void LiveTest::markersMove()
{
    QVERIFY(startHost(17));
    QTRY_VERIFY_WITH_TIMEOUT(m_host->markerCount() > 0, appearMs);

    QHash<QGraphicsItem *, QPointF> before;
    for (QGraphicsItem *sector : m_host->pluginLayer()->childItems()) {
        for (QGraphicsItem *marker : sector->childItems())
            before.insert(marker, marker->scenePos());
    }
    auto anyMoved = [&] {
        for (QGraphicsItem *sector : m_host->pluginLayer()->childItems()) {
            for (QGraphicsItem *marker : sector->childItems()) {
                const auto it = before.constFind(marker);
                if (it != before.constEnd() && QLineF(*it, marker->scenePos()).length() > 1e-7)
                    return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(anyMoved(), appearMs);
}

void LiveTest::zoneCrossingFlashesDetector()
{
    // Close enough for the detectors to be many pixels wide.
    QVERIFY(startHost(19));
    QSignalSpy pulsed(m_host->network(), &NetworkPlugin::detectorPulsed);
    QTRY_VERIFY_WITH_TIMEOUT(!pulsed.isEmpty(), 60000);
    QElapsedTimer sincePulse;
    sincePulse.start();

    const QString name = pulsed.constFirst().at(0).toString();
    DetectorItem *detector = m_host->network()->detector(name);
    QVERIFY2(detector, qPrintable(name));
    QCOMPARE(pulsed.constFirst().at(1).value<QColor>(), QColor(Qt::green));
    QCOMPARE(detector->flashColor(), QColor(Qt::green));

    // The flash is on screen: green inside the detector's outline.
    MapView *view = m_host->view();
    view->setMapCenter(detector->sceneBoundingRect().center());
    const QImage image = view->viewport()->grab().toImage();
    const QPolygon outline = view->mapFromScene(detector->mapToScene(detector->polygon()));
    int inside = 0;
    int green = 0;
    const QRect box = outline.boundingRect().intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (!outline.containsPoint(QPoint(x, y), Qt::OddEvenFill))
                continue;
            ++inside;
            const QColor c = image.pixelColor(x, y);
            green += c.green() > c.red() + 60 && c.green() > c.blue() + 60;
        }
    }
    QVERIFY2(inside > 0, "the detector is not on screen");
    QVERIFY2(green * 2 >= inside, qPrintable(QStringLiteral("%1 of %2 pixels green").arg(green).arg(inside)));

    // It ends after the pulse's second (a later record for it may prolong it).
    QTRY_VERIFY_WITH_TIMEOUT(!detector->flashColor().isValid(), 30000);
    QVERIFY2(sincePulse.elapsed() >= 900, qPrintable(QString::number(sincePulse.elapsed())));
}

void LiveTest::trafficFollowsViewport_data()
{
    QTest::addColumn<bool>("scroll");
    QTest::newRow("zoom out below 16 and back") << false;
    QTest::newRow("scroll away and back") << true;
}

void LiveTest::trafficFollowsViewport()
{
    QFETCH(bool, scroll);
    QVERIFY(startHost(17));
    QTRY_VERIFY_WITH_TIMEOUT(m_host->sectorCount() > 0 && objectsSubscribed() && objectsSent() > 0, appearMs);

    MapView *view = m_host->view();
    if (scroll) {
        // Through the scroll bars, as a user drags them: 3000 pixels is over 2 km here.
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + 3000);
    } else {
        view->setZoom(15);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_host->sectorCount(), 0, appearMs);
    QTRY_VERIFY_WITH_TIMEOUT(!objectsSubscribed(), appearMs);
    // No more objects while the simulator runs on for a second.
    const qint64 sent = objectsSent();
    const qint64 cycles = m_sim->cycles();
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->cycles() >= cycles + 20, appearMs);
    QCOMPARE(objectsSent(), sent);

    if (scroll)
        m_host->goHome();
    else
        view->setZoom(17);
    QTRY_VERIFY_WITH_TIMEOUT(m_host->sectorCount() > 0, appearMs);
    QTRY_VERIFY_WITH_TIMEOUT(objectsSent() > sent, appearMs);
}

void LiveTest::mouseEditReachesService()
{
    QVERIFY(startHost(17));
    QTRY_VERIFY_WITH_TIMEOUT(m_host->sectorCount() > 0, appearMs);
    const QString serial = serialOf(m_host->pluginLayer()->childItems().constFirst());
    const QVariantMap reported = m_sim->sensor(serial);
    QVERIFY(!reported.isEmpty());
    const QPointF position(
        reported.value(QStringLiteral("lat")).toDouble(), reported.value(QStringLiteral("lon")).toDouble());
    const double angle = qDegreesToRadians(reported.value(QStringLiteral("angle")).toDouble());
    const double radius = reported.value(QStringLiteral("radius")).toDouble();

    // Only this sector takes the mouse.
    QVERIFY(m_host->plugin()->setSensorsFilter(serial));
    QGraphicsItem *item = sector(serial);
    QVERIFY(item);
    MapView *view = m_host->view();
    QWidget *viewport = view->viewport();
    auto screenPoint = [&](double metresAlongAxis) {
        const QPointF metric =
            geoToXY(position) + metresAlongAxis * QPointF(std::sin(angle), std::cos(angle));
        return view->mapFromScene(xyToGeo(metric));
    };
    const QPoint inside = screenPoint(0.6 * radius);
    const QPoint origin = view->mapFromScene(position);
    const QPoint target = origin + QPoint(40, 30);
    const QPoint away = screenPoint(-0.5 * radius);
    for (const QPoint &p : {inside, origin, target, away})
        QVERIFY2(viewport->rect().contains(p), "the sector is not on screen");

    // A double-click as a user makes it: press, release, double-click, release.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, inside);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, inside);
    QTRY_VERIFY(item->isSelected());
    int handles = 0;
    for (QGraphicsItem *child : item->childItems())
        handles += qgraphicsitem_cast<QGraphicsRectItem *>(child) != nullptr;
    QCOMPARE(handles, 2);

    // Drag the origin handle, then click an empty spot to end the edit.
    QSignalSpy notifications(hostClient(), &JsonRpcObject::notification);
    QTest::mousePress(viewport, Qt::LeftButton, {}, origin);
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = origin + (target - origin) * step / 4;
        QMouseEvent move(
            QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, target);
    const QPointF dropped = view->mapToScene(target);
    QVERIFY(QLineF(item->pos(), dropped).length() < 1e-9);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, away);
    QTRY_VERIFY(!item->isSelected());

    // The service took the change and announced it; the sector stays where the service says.
    auto movedThere = [&](const QVariantMap &map) {
        return QLineF(QPointF(map.value(QStringLiteral("lat")).toDouble(),
                          map.value(QStringLiteral("lon")).toDouble()),
                   dropped)
                   .length() < 1e-7;
    };
    QTRY_VERIFY_WITH_TIMEOUT(movedThere(m_sim->sensor(serial)), appearMs);
    auto announced = [&] {
        for (const QList<QVariant> &arguments : qAsConst(notifications)) {
            const QVariantMap changes = arguments.at(1).toMap().value(QStringLiteral("changes")).toMap();
            if (arguments.at(0).toString() == QLatin1String("sensorChanged") &&
                changes.value(QStringLiteral("serial")).toString() == serial && movedThere(changes))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(announced(), appearMs);
    QCOMPARE(
        hostStats().value(QStringLiteral("requests")).toMap().value(QStringLiteral("changeSensor")).toInt(),
        1);
    QTRY_VERIFY(sector(serial) && QLineF(sector(serial)->pos(), dropped).length() < 1e-7);
}

void LiveTest::serviceRestartBringsSensorsBack()
{
    QVERIFY(startHost(17));
    QTRY_VERIFY_WITH_TIMEOUT(m_host->sectorCount() > 0, appearMs);
    const int sectors = m_host->sectorCount();
    RpcConnector *connector = m_host->connectors().constFirst();
    const QPointer<JsonRpcObject> firstClient = connector->client();
    QVERIFY(firstClient);

    const quint16 port = m_sim->port();
    QVERIFY(m_sim->stop());
    QTRY_COMPARE_WITH_TIMEOUT(m_host->sectorCount(), 0, appearMs);
    // The plug-in deletes the spent client.
    QTRY_VERIFY_WITH_TIMEOUT(firstClient.isNull(), appearMs);

    QVERIFY2(m_sim->start({}, port), qPrintable(m_sim->error()));
    QTRY_COMPARE_WITH_TIMEOUT(m_host->sectorCount(), sectors, appearMs);
    QCOMPARE(connector->clientsConnected(), 2);
    QVERIFY(connector->client());
}

void LiveTest::sensorDisconnectionRemovesItsSector()
{
    QVERIFY(startHost(17));
    const int sensors = m_sim->call(QStringLiteral("sensorsList")).toList().size();
    QVERIFY(sensors >= 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->sectorCount(), sensors, appearMs);
    const QString serial = serialOf(m_host->pluginLayer()->childItems().constLast());
    QVERIFY(
        m_sim->call("setSensorConnected", QVariantMap {{"serial", serial}, {"connected", false}}).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!sector(serial), appearMs);
    QCOMPARE(m_host->sectorCount(), sensors - 1);
    QVERIFY(
        m_sim->call("setSensorConnected", QVariantMap {{"serial", serial}, {"connected", true}}).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(sector(serial), appearMs);
    QCOMPARE(m_host->sectorCount(), sensors);
}

void LiveTest::tsDataMatchesTheNetwork()
{
    QVERIFY(startHost(17));
    const QStringList files = TsDataLoader::filesIn(m_sim->outDir());
    QVERIFY(!files.isEmpty());
    int lanes = 0;
    int zones = 0;
    for (const QString &fileName : files) {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement) {
                lanes += xml.name() == QLatin1String("Lane");
                zones += xml.name() == QLatin1String("Zone");
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    }
    QVERIFY(lanes > 0 && zones > 0);
    m_host->tsDataLoader()->add(files);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->tsDataLoader()->loaded().size(), files.size(), appearMs);

    // The outlines are top-level items of the scene: green lanes, yellow zones.
    QList<QGraphicsPolygonItem *> laneItems;
    QList<QGraphicsPolygonItem *> zoneItems;
    for (QGraphicsItem *item : m_host->scene()->items()) {
        auto *polygon = qgraphicsitem_cast<QGraphicsPolygonItem *>(item);
        if (!polygon || polygon->parentItem())
            continue;
        if (polygon->brush().color() == Qt::green)
            laneItems.append(polygon);
        else if (polygon->brush().color() == Qt::yellow)
            zoneItems.append(polygon);
    }
    QCOMPARE(laneItems.size(), lanes);
    QCOMPARE(zoneItems.size(), zones);
    // Every zone lies on one of the network's detectors: simulator, plug-in and
    // host place things in the same metric plane.
    for (const QGraphicsPolygonItem *zone : qAsConst(zoneItems)) {
        const QPointF centre = zone->polygon().boundingRect().center();
        bool onDetector = false;
        for (const QString &name : m_host->network()->detectorNames())
            onDetector |= m_host->network()->detector(name)->polygon().containsPoint(centre, Qt::OddEvenFill);
        QVERIFY2(onDetector, qPrintable(zone->toolTip()));
    }

    // Clearing, as the File menu does: one sensor's outlines, then all.
    auto outlines = [this] {
        int count = 0;
        for (QGraphicsItem *item : m_host->scene()->items()) {
            auto *polygon = qgraphicsitem_cast<QGraphicsPolygonItem *>(item);
            count += polygon && !polygon->parentItem() &&
                (polygon->brush().color() == Qt::green || polygon->brush().color() == Qt::yellow);
        }
        return count;
    };
    const QString serial = QFileInfo(files.constFirst()).completeBaseName().toUpper();
    QVERIFY(m_host->plugin()->clearSensorTsData(serial));
    const int left = outlines();
    QVERIFY(left > 0 && left < lanes + zones);
    QVERIFY(m_host->plugin()->clearSensorTsData());
    QCOMPARE(outlines(), 0);
}

void LiveTest::pluginInterfaceByName()
{
    QVERIFY(startHost(17));
    PluginHost *plugin = m_host->plugin();
    QCOMPARE(plugin->pluginProperty("moduleVersion").toString(), QStringLiteral("0.1.10"));
    QVERIFY(plugin->pluginProperty("sectorsVisible").toBool());
    QVERIFY(plugin->setPluginProperty("showCaptions", true));
    QVERIFY(plugin->pluginProperty("showCaptions").toBool());
    QVERIFY(!plugin->setPluginProperty("moduleVersion", QStringLiteral("9")));
    QVERIFY(plugin->pause());
    QVERIFY(plugin->resume());
    QVERIFY(plugin->allowEditSensors(false));
    QVERIFY(plugin->setSensorsFilter(QStringLiteral("A7")));
    QVERIFY(plugin->setSensorsFilter(QString()));
    QVERIFY(!plugin->loadSensorTsData(QStringLiteral("/nonexistent/A7.xml")));

    // The settings dialog runs modally inside the call; close it from the event loop.
    QString title;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
    closer.start(50);
    QVERIFY(plugin->showSettingsDialog(m_host->view()));
    QCOMPARE(title, QStringLiteral("Settings for 'radars' plugin"));
}

void LiveTest::headlessRun_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("live") << "live" << 0;
    QTest::newRow("no plug-in") << "no plug-in" << 1;
    QTest::newRow("wrong argument") << "wrong argument" << 2;
    QTest::newRow("no service") << "no service" << 3;
}

void LiveTest::headlessRun()
{
    QFETCH(QString, how);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    const QString screenshot = dir.filePath(QStringLiteral("shot.png"));
    QStringList arguments {"--network", m_sim->networkFile(), "--headless", "4", "--screenshot", screenshot};
    if (how == QLatin1String("no service")) {
        arguments << "--url" << QStringLiteral("ws://127.0.0.1:%1").arg(m_sim->port());
        QVERIFY(m_sim->stop());
    } else {
        arguments << "--url" << m_sim->url().toString();
    }
    if (how == QLatin1String("no plug-in"))
        arguments << "--plugin" << dir.filePath(QStringLiteral("missing.so"));
    if (how == QLatin1String("wrong argument"))
        arguments << "--zoom"
                  << "99";

    QProcess host;
    host.start(QStringLiteral(MAPHOST_FILE), arguments);
    QVERIFY(host.waitForFinished(60000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), exitCode);
    const QString output = QString::fromLocal8Bit(host.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(host.readAllStandardError());
    if (exitCode == 1 || exitCode == 2) {
        QVERIFY(!QFile::exists(screenshot));
        QVERIFY2(errors.contains(QLatin1String("maphost: ")), qPrintable(errors));
        if (exitCode == 2)
            QVERIFY2(errors.startsWith(QLatin1String("maphost: ")) && errors.count(QLatin1Char('\n')) == 1,
                qPrintable(errors));
        return;
    }
    QVERIFY2(output.contains(QStringLiteral("Screenshot: %1").arg(screenshot)), qPrintable(output));
    const QImage image(screenshot);
    QCOMPARE(image.size(), QSize(1280, 800));
    if (exitCode == 3) {
        QVERIFY2(errors.contains(QLatin1String("no sensor")), qPrintable(errors));
        return;
    }
    // Sector colours on the map: some pixels are far from the grey and beige of an empty map.
    int coloured = 0;
    for (int y = 100; y < image.height() - 100; y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            const QColor c = image.pixelColor(x, y);
            coloured +=
                qMax(qMax(c.red(), c.green()), c.blue()) - qMin(qMin(c.red(), c.green()), c.blue()) > 40;
        }
    }
    QVERIFY2(coloured > 100, qPrintable(QString::number(coloured)));
}

QTEST_MAIN(LiveTest)
#include "tst_live.moc"
