/*
 * Drives a real plug-in in a map host against a live simulator and compares what the scene shows
 * with what the simulator reports. init gives each test function a new simulator, the function
 * itself starts the host at the zoom it needs, and cleanup stops both. Most results arrive through
 * the event loop, so they are awaited with the QTRY macros rather than checked once. Scene
 * coordinates are geographic, x being latitude and y longitude; distances in metres go through
 * geoToXY and xyToGeo.
 */
#include "livefixture.h"

#include "detectoritem.h"
#include "edittracker.h"
#include "jsonrpcobject.h"
#include "maplayer.h"
#include "mapscene.h"
#include "mapview.h"
#include "networkplugin.h"
#include "pluginhost.h"
#include "tsdataloader.h"

#include "host/qkolvar.h"
#include "radarversion.h"

#include <QDialog>
#include <QGraphicsRectItem>
#include <QSignalSpy>
#include <QXmlStreamReader>
#include <QtMath>
#include <QtTest>

// What the user sees and does on a live map.
class LiveTest : public LiveFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sectorsAppearOnlyCloseEnough();
    void markersMove();
    void zoneCrossingFlashesDetector();
    void mouseEditReachesService();
    void tsDataMatchesTheNetwork();
    void pluginInterfaceByName();
};

void LiveTest::initTestCase()
{
    QVERIFY(useOwnSettings());
}

void LiveTest::init()
{
    QString error;
    QVERIFY2(startSimulator(&error), qPrintable(error));
}

void LiveTest::cleanup()
{
    stopAll();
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
    // The sensor list has been requested by now, so having no sectors is down to the zoom and not
    // to a missing connection.
    QCOMPARE(m_host->sectorCount(), 0);
    QVERIFY(!objectsSubscribed());

    // One step closer is enough: sectors are absent at 15 and expected at 16, one for each sensor
    // the simulator lists.
    m_host->view()->setZoom(16);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_host->sectorCount(), m_sim->call(QStringLiteral("sensorsList")).toList().size(), appearMs);
    QTRY_VERIFY_WITH_TIMEOUT(objectsSubscribed(), appearMs);
}

void LiveTest::markersMove()
{
    QVERIFY(startHost(17));
    QTRY_VERIFY_WITH_TIMEOUT(m_host->markerCount() > 0, appearMs);

    // The start positions are keyed by item address. Markers may come and go while the test waits,
    // so these keys are only looked up and never dereferenced.
    QHash<QGraphicsItem *, QPointF> before;
    for (QGraphicsItem *sector : m_host->pluginLayer()->childItems()) {
        for (QGraphicsItem *marker : sector->childItems())
            before.insert(marker, marker->scenePos());
    }
    auto anyMoved = [&] {
        for (QGraphicsItem *sector : m_host->pluginLayer()->childItems()) {
            for (QGraphicsItem *marker : sector->childItems()) {
                const auto it = before.constFind(marker);
                // Scene units are degrees, and 1e-7 of a degree of latitude is about 1 cm. Markers
                // that appeared after the snapshot have no start position and do not count.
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
    // Starts only once the pulse has been noticed, a little after the flash began, so the time
    // measured can fall short of the flash's real length.
    QElapsedTimer sincePulse;
    sincePulse.start();

    // The signal's arguments are the detector's name and the flash colour.
    const QString name = pulsed.constFirst().at(0).toString();
    DetectorItem *detector = m_host->network()->detector(name);
    QVERIFY2(detector, qPrintable(name));
    QCOMPARE(pulsed.constFirst().at(1).value<QColor>(), QColor(Qt::green));
    QCOMPARE(detector->flashColor(), QColor(Qt::green));

    // The flash is on screen: green inside the detector's outline.
    MapView *view = m_host->view();
    // Centre first, then grab and map the outline: both depend on the view's position, and the
    // pixel test below needs them to agree.
    view->setMapCenter(detector->sceneBoundingRect().center());
    const QImage image = view->viewport()->grab().toImage();
    const QPolygon outline = view->mapFromScene(detector->mapToScene(detector->polygon()));
    int inside = 0;
    int green = 0;
    // Clipped to the image, because a detector that reaches beyond the viewport would otherwise
    // lead to reads outside it.
    const QRect box = outline.boundingRect().intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (!outline.containsPoint(QPoint(x, y), Qt::OddEvenFill))
                continue;
            ++inside;
            const QColor c = image.pixelColor(x, y);
            // Green has to lead both other channels by more than 60: (0, 255, 0) counts, a grey
            // such as (200, 200, 200) does not. The comparison adds 0 or 1.
            green += c.green() > c.red() + 60 && c.green() > c.blue() + 60;
        }
    }
    QVERIFY2(inside > 0, "the detector is not on screen");
    // Half of the pixels will do, which leaves room for whatever is drawn over the detector: 50 of
    // 100 pass, 49 do not.
    QVERIFY2(green * 2 >= inside, qPrintable(QStringLiteral("%1 of %2 pixels green").arg(green).arg(inside)));

    // It ends after the pulse's second (a later record for it may prolong it).
    QTRY_VERIFY_WITH_TIMEOUT(!detector->flashColor().isValid(), 30000);
    // 900 and not 1000, since the timer started late by up to one polling step of the wait for the
    // pulse.
    QVERIFY2(sincePulse.elapsed() >= 900, qPrintable(QString::number(sincePulse.elapsed())));
}

void LiveTest::mouseEditReachesService()
{
    QVERIFY(startHost(17));
    QTRY_VERIFY_WITH_TIMEOUT(m_host->sectorCount() > 0, appearMs);
    const QString serial = serialOf(m_host->pluginLayer()->childItems().constFirst());
    const QVariantMap reported = m_sim->sensor(serial);
    QVERIFY(!reported.isEmpty());
    // Latitude goes into x and longitude into y, as in the scene, so the point can be passed to
    // mapFromScene as it is.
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
    // Gives the viewport pixel at a distance along the sector's axis from its origin, negative
    // meaning behind it. The offset is added in the metric plane, where an angle of 0 points along
    // +y and 90 degrees along +x.
    auto screenPoint = [&](double metresAlongAxis) {
        const QPointF metric =
            geoToXY(position) + metresAlongAxis * QPointF(std::sin(angle), std::cos(angle));
        return view->mapFromScene(xyToGeo(metric));
    };
    // With a radius of 100 m, inside is 60 m ahead of the origin and away is 50 m behind it, clear
    // of the sector.
    const QPoint inside = screenPoint(0.6 * radius);
    const QPoint origin = view->mapFromScene(position);
    const QPoint target = origin + QPoint(40, 30);
    const QPoint away = screenPoint(-0.5 * radius);
    // Checked up front, because a mouse event outside the viewport would miss the scene and fail
    // later with a less clear message.
    for (const QPoint &p : {inside, origin, target, away})
        QVERIFY2(viewport->rect().contains(p), "the sector is not on screen");

    // What the status bar is told, in order.
    QSignalSpy said(m_host->edits(), &EditTracker::textChanged);
    auto saidLast = [&said] { return said.isEmpty() ? QString() : said.last().at(0).toString(); };

    // A double-click as a user makes it: press, release, double-click, release.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, inside);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, inside);
    QTRY_VERIFY(item->isSelected());
    // The cast gives null for children that are not plain rectangles, so only the edit handles are
    // counted.
    int handles = 0;
    for (QGraphicsItem *child : item->childItems())
        handles += qgraphicsitem_cast<QGraphicsRectItem *>(child) != nullptr;
    QCOMPARE(handles, 2);
    QTRY_VERIFY(saidLast().startsWith(QStringLiteral("Editing %1:").arg(serial)));

    // Drag the origin handle, then click an empty spot to end the edit.
    QSignalSpy notifications(hostClient(), &JsonRpcObject::notification);
    QTest::mousePress(viewport, Qt::LeftButton, {}, origin);
    for (int step = 1; step <= 4; ++step) {
        // The steps run from a quarter of the way to the whole: for the offset (40, 30) they are
        // (10, 8), (20, 15), (30, 23) and (40, 30), rounded to pixels. The last one is exactly the
        // target.
        const QPoint at = origin + (target - origin) * step / 4;
        // A move is caused by no button, hence NoButton, but the left one must be stated as held
        // for the scene to see a drag.
        QMouseEvent move(
            QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, target);
    // Taken in scene coordinates while the view stands still; the later checks all compare with
    // this point.
    const QPointF dropped = view->mapToScene(target);
    // Nothing has ended the edit yet, so this is the item following the mouse and not an answer
    // from the service.
    QVERIFY(QLineF(item->pos(), dropped).length() < 1e-9);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, away);
    QTRY_VERIFY(!item->isSelected());
    // Read without waiting, as the service's report will replace this text further down.
    QVERIFY2(saidLast().startsWith(QStringLiteral("Change of %1 sent (position ").arg(serial)),
        qPrintable(saidLast()));

    // The service took the change and announced it; the sector stays where the service says.
    auto movedThere = [&](const QVariantMap &map) {
        // Looser than the 1e-9 above, since this position has made the trip through the service;
        // 1e-7 of a degree is about 1 cm of latitude.
        return QLineF(QPointF(map.value(QStringLiteral("lat")).toDouble(),
                          map.value(QStringLiteral("lon")).toDouble()),
                   dropped)
                   .length() < 1e-7;
    };
    QTRY_VERIFY_WITH_TIMEOUT(movedThere(m_sim->sensor(serial)), appearMs);
    auto announced = [&] {
        // All notifications so far are searched, because those of other methods or for other
        // sensors may come before the one wanted. Argument 0 is the method and argument 1 its
        // parameters.
        for (const QList<QVariant> &arguments : qAsConst(notifications)) {
            const QVariantMap changes = arguments.at(1).toMap().value(QStringLiteral("changes")).toMap();
            if (arguments.at(0).toString() == QLatin1String("sensorChanged") &&
                changes.value(QStringLiteral("serial")).toString() == serial && movedThere(changes))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(announced(), appearMs);
    QTRY_COMPARE(saidLast(), QStringLiteral("The service reports %1 changed").arg(serial));
    // Four mouse moves, yet a single request: the change is sent when the edit ends and not at
    // each step. The count is that of the host's connection, so the fixture's own calls are not in
    // it.
    QCOMPARE(
        hostStats().value(QStringLiteral("requests")).toMap().value(QStringLiteral("changeSensor")).toInt(),
        1);
    // The sector is looked up anew at each try instead of using item, which need not outlive an
    // update from the service.
    QTRY_VERIFY(sector(serial) && QLineF(sector(serial)->pos(), dropped).length() < 1e-7);
}

void LiveTest::tsDataMatchesTheNetwork()
{
    QVERIFY(startHost(17));
    const QStringList files = TsDataLoader::filesIn(m_sim->outDir());
    QVERIFY(!files.isEmpty());
    // Lanes and zones are counted straight from the XML, which gives expected numbers that do not
    // depend on the plug-in's own parser.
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
    // With none in the files, the comparisons below would hold for an empty scene too.
    QVERIFY(lanes > 0 && zones > 0);
    m_host->tsDataLoader()->add(files);
    // add() may return before the files are loaded, so wait until each of them is listed.
    QTRY_COMPARE_WITH_TIMEOUT(m_host->tsDataLoader()->loaded().size(), files.size(), appearMs);

    // The outlines are top-level items of the scene: green lanes, yellow zones.
    QList<QGraphicsPolygonItem *> laneItems;
    QList<QGraphicsPolygonItem *> zoneItems;
    for (QGraphicsItem *item : m_host->scene()->items()) {
        auto *polygon = qgraphicsitem_cast<QGraphicsPolygonItem *>(item);
        // Polygons with a parent belong to some other item and are left out, whatever their
        // colour.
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
        // The centre of the bounding box is tested rather than the corners, so small differences
        // along the edges do not matter.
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
    // The serial is the file name without its folder and last suffix, in upper case: a7.xml gives
    // A7.
    const QString serial = QFileInfo(files.constFirst()).completeBaseName().toUpper();
    QVERIFY(m_host->plugin()->clearSensorTsData(serial));
    const int left = outlines();
    // Strictly between: some outlines must have gone, and those of the other sensors must have
    // stayed.
    QVERIFY(left > 0 && left < lanes + zones);
    QVERIFY(m_host->plugin()->clearSensorTsData());
    QCOMPARE(outlines(), 0);
}

void LiveTest::pluginInterfaceByName()
{
    QVERIFY(startHost(17));
    PluginHost *plugin = m_host->plugin();
    QCOMPARE(plugin->pluginProperty("moduleVersion").toString(), QStringLiteral(RADAR_VERSION));
    QVERIFY(plugin->pluginProperty("sectorsVisible").toBool());
    QVERIFY(plugin->setPluginProperty("showCaptions", true));
    QVERIFY(plugin->pluginProperty("showCaptions").toBool());
    // This property can be read but not set, and the refusal has to come back as false.
    QVERIFY(!plugin->setPluginProperty("moduleVersion", QStringLiteral("9")));
    QVERIFY(plugin->pause());
    QVERIFY(plugin->resume());
    QVERIFY(plugin->allowEditSensors(false));
    QVERIFY(plugin->setSensorsFilter(QStringLiteral("A7")));
    QVERIFY(plugin->setSensorsFilter(QString()));
    // A file that cannot be found is reported through the return value.
    QVERIFY(!plugin->loadSensorTsData(QStringLiteral("/nonexistent/A7.xml")));

    // The settings dialog runs modally inside the call; close it from the event loop.
    QString title;
    // The timer repeats because a tick may come before the dialog is up; that tick finds no modal
    // widget and does nothing. Once the dialog is there, reject() ends its event loop and lets
    // showSettingsDialog return. Without the timer the call would block the test.
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
    closer.start(50);
    QVERIFY(plugin->showSettingsDialog(m_host->view()));
    // Also proves that the dialog did open: the title stays empty if the timer never met one.
    QCOMPARE(title, QStringLiteral("Settings for 'radars' plugin"));
}

QTEST_MAIN(LiveTest)
#include "tst_live.moc"
