/*
 * Feeds sensor and object reports from fake RPC clients into the plug-in and checks what then
 * stands on the map. A test builds its own Harness, mostly binds the view, adds a client, and
 * reports a first sensor with showSensor() before it looks at the RadarItem for that serial and
 * its object markers. Filter, switches and pause are set on the plug-in and read back from the
 * items, so a test sees the effect and not just the stored setting. The last test goes the other
 * way, from an edit on an item to the command posted to a client. Data-driven tests take their
 * rows from the function of the same name ending in _data.
 */
#include "pluginharness.h"

#include <QTimer>

using namespace Fixture;

// Sensors as sector items, objects as markers, the switches and the edit path.
class PresentationTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void refusedClients_data();
    void refusedClients();
    void sameClientTwice();
    void positionArrivesAfterFirstReport();
    void filterWithSectorsShown();
    void filterWithSectorsHidden();
    void switches_data();
    void switches();
    void newItemTakesSwitchesForItsFirstMarkers();
    void currentSwitchValueChangesNothing();
    void disconnectionRemovesItemAndMarkers();
    void destroyedClientTakesItsItems();
    void pauseDropsChangesButNotDisconnections();
    void objectsBecomeMarkers();
    void objectsHeldBeforeStartShownOnStart();
    void markersBoundedAcrossSensors();
    void editReachesFirstReportingAdapter();
};

// Qt Test calls this before every test function and data row, so a test that lowers the level, as
// positionArrivesAfterFirstReport() does, cannot leave it lowered for the next one.
void PresentationTest::init()
{
    RadarLog::setLevel(3);
}

void PresentationTest::refusedClients_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    // A null kind matches neither branch in refusedClients(), so the pointer stays empty and the
    // plug-in is handed null.
    QTest::newRow("null") << QString() << QStringLiteral("RadarPlugin: null object for rpc");
    QTest::newRow("QObject") << QStringLiteral("QObject")
                             << QStringLiteral(
                                    "RadarPlugin: Invalid RPC object type QObject. Must be JsonRpcObject");
    // The second class shows that the message carries the class name of the object passed in, not
    // a fixed text.
    QTest::newRow("QTimer") << QStringLiteral("QTimer")
                            << QStringLiteral(
                                   "RadarPlugin: Invalid RPC object type QTimer. Must be JsonRpcObject");
}

void PresentationTest::refusedClients()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    Harness h;
    std::unique_ptr<QObject> object;
    if (kind == QLatin1String("QObject"))
        object = std::make_unique<QObject>();
    else if (kind == QLatin1String("QTimer"))
        object = std::make_unique<QTimer>();

    // Capturing starts once the harness exists, so messages from setting it up cannot upset the
    // exact counts below.
    LogCapture log;
    h.plugin->addSensorsObject(object.get());
    h.plugin->addSensorsObject(object.get()); // refused again: no adapter was kept
    // The announcement comes before the check of the object, so even a refused one is announced,
    // once per call.
    QCOMPARE(log.lines(QtInfoMsg), repeated(2, QStringLiteral("RadarPlugin: Add new sensors object")));
    QCOMPARE(log.lines(QtCriticalMsg), repeated(2, error));
    // No adapter tried to connect to the object's signals.
    QVERIFY(log.lines(QtWarningMsg).isEmpty());
}

void PresentationTest::sameClientTwice()
{
    Harness h;
    LogCapture log;
    // The capture is already running here, so the single line expected below covers both the
    // registration made through addClient() and the repeated one.
    JsonRpcObject *client = h.addClient();
    h.plugin->addSensorsObject(client);
    QCOMPARE(log.lines(QtInfoMsg, QStringLiteral("RadarPlugin")),
        QStringList {QStringLiteral("RadarPlugin: Add new sensors object")});
    // A second adapter for the same client would show up as a second list request and a second
    // subscription.
    QCOMPARE(client->traffic(),
        QStringList(
            {QStringLiteral("postCommand(sensorsList)"), QStringLiteral("subscribe(sensorChanged)")}));
}

void PresentationTest::positionArrivesAfterFirstReport()
{
    Harness h;
    h.bind();
    h.plugin->setSensorsFilter(QStringLiteral("S1"));
    h.plugin->setSectorsVisible(true);
    JsonRpcObject *client = h.addClient();
    // S0 does not pass the filter. It gives the client a placed sensor before S1 is reported
    // without a position, and its own item has to stay hidden to the end.
    QVERIFY(h.showSensor(client, QStringLiteral("S0")));

    LogCapture log;
    // Only a longitude is given, and half a position counts as none: the report is logged and no
    // item is made.
    h.reportSensor(client, QVariantMap {{"serial", "S1"}, {"lon", 5}});
    QCOMPARE(log.lines(QtInfoMsg, QStringLiteral("RadarPlugin")),
        QStringList {QStringLiteral("RadarPlugin: No sensor position")});
    QVERIFY(log.lines(QtDebugMsg).isEmpty());
    QCOMPARE(h.sector(QStringLiteral("S1")), nullptr);
    // Below the information level it is not said, however often it comes.
    RadarLog::setLevel(2);
    log.clear();
    h.reportSensor(client, QVariantMap {{"serial", "S1"}, {"angle", 10}});
    QVERIFY(log.messages().isEmpty());
    RadarLog::setLevel(3);
    h.reportObjects(client, QStringLiteral("S1"), {Payload::object(1, 0, 20)}); // nowhere to show it

    // The first report with a full position makes the item. Its angle is the 30 sent here, not the
    // 10 sent earlier, and it takes over the filter and the sector switch, both set before it
    // existed.
    h.reportSensor(client, QStringLiteral("S1"), siteA(), 30);
    RadarItem *item = h.sector(QStringLiteral("S1"));
    QVERIFY(item);
    QCOMPARE(item->parentItem(), h.layer());
    QCOMPARE(item->angle(), 30);
    QVERIFY(item->isVisible());
    QVERIFY(item->isSectorVisible());
    QVERIFY(!h.sector(QStringLiteral("S0"))->isVisible());
}

void PresentationTest::filterWithSectorsShown()
{
    Harness h;
    h.bind();
    h.plugin->setSectorsVisible(true);
    JsonRpcObject *client = h.addClient();
    QVERIFY(h.showSensor(client, QStringLiteral("S1")));

    // Set between the first sensor and the next two, so the filter has to hold both for an item
    // that exists and for items made under it.
    h.plugin->setSensorsFilter(QStringLiteral("S1"));
    h.reportSensor(client, QStringLiteral("S2"), siteA() + QPointF(0.0005, 0));
    h.reportSensor(client, QStringLiteral("S10"), siteA() + QPointF(0.001, 0));
    QVERIFY(h.sector(QStringLiteral("S1"))->isVisible());
    QVERIFY(!h.sector(QStringLiteral("S2"))->isVisible());
    QVERIFY(!h.sector(QStringLiteral("S10"))->isVisible()); // whole serials, not prefixes

    // While sectors are shown, a new filter is applied to existing items in both directions: S1
    // goes and S2 comes back.
    h.plugin->setSensorsFilter(QStringLiteral("S2"));
    QVERIFY(!h.sector(QStringLiteral("S1"))->isVisible());
    QVERIFY(h.sector(QStringLiteral("S2"))->isVisible());

    // An empty filter lets every serial through.
    h.plugin->setSensorsFilter(QString());
    for (RadarItem *item : h.sectors())
        QVERIFY2(item->isVisible(), qPrintable(item->serial()));
}

// The counterpart of filterWithSectorsShown(): sectors stay switched off here, and a new filter
// then decides only the visibility of items made after it.
void PresentationTest::filterWithSectorsHidden()
{
    Harness h;
    h.bind();
    JsonRpcObject *client = h.addClient();
    QVERIFY(h.showSensor(client, QStringLiteral("S1")));

    h.plugin->setSensorsFilter(QStringLiteral("S9"));
    QVERIFY(h.sector(QStringLiteral("S1"))->isVisible()); // existing items keep their visibility
    h.reportSensor(client, QStringLiteral("S2"), siteA() + QPointF(0.0005, 0));
    h.reportSensor(client, QStringLiteral("S9"), siteA() + QPointF(0.001, 0));
    QVERIFY(!h.sector(QStringLiteral("S2"))->isVisible());
    QVERIFY(h.sector(QStringLiteral("S9"))->isVisible());
}

// Names the switch a data row is about. setSwitch() turns it into the plug-in's setter and
// switchState() into the item's getter, so one test body serves all three; a new value needs a
// case in both.
enum Switch { Sectors, Captions, Editing };
// Needed before the enum can be a column type, since QTest::addColumn() and QFETCH() carry values
// by their meta-type.
Q_DECLARE_METATYPE(Switch)

static void setSwitch(RadarPlugin *plugin, Switch which, bool on)
{
    switch (which) {
    case Sectors:
        plugin->setSectorsVisible(on);
        break;
    case Captions:
        plugin->setShowCaptions(on);
        break;
    case Editing:
        plugin->allowEditSensors(on);
        break;
    }
}

// Reads the state from the item, not from the plug-in, so it shows whether the setting really
// arrived there.
static bool switchState(const RadarItem *item, Switch which)
{
    switch (which) {
    case Sectors:
        return item->isSectorVisible();
    case Captions:
        return item->captionsVisible();
    case Editing:
        return item->isEditable();
    }
    // Reached only with a value outside the enum; it gives every path a return value.
    return false;
}

void PresentationTest::switches_data()
{
    QTest::addColumn<Switch>("which");
    QTest::newRow("sectors") << Sectors;
    QTest::newRow("captions") << Captions;
    QTest::newRow("editing") << Editing;
}

// Each switch applies at once to existing items and to every item made later.
void PresentationTest::switches()
{
    QFETCH(Switch, which);
    Harness h;
    h.bind();
    JsonRpcObject *client = h.addClient();
    QVERIFY(h.showSensor(client, QStringLiteral("S1")));
    // All three switches are off until someone sets them, so the change seen after the next step
    // comes from that step.
    QVERIFY(!switchState(h.sector(QStringLiteral("S1")), which));

    setSwitch(h.plugin.get(), which, true);
    QVERIFY(switchState(h.sector(QStringLiteral("S1")), which));
    // S2 is made while the switch is on and gets no call of its own, so it must take the state at
    // creation.
    h.reportSensor(client, QStringLiteral("S2"), siteA() + QPointF(0.0005, 0));
    QVERIFY(switchState(h.sector(QStringLiteral("S2")), which));

    setSwitch(h.plugin.get(), which, false);
    QVERIFY(!switchState(h.sector(QStringLiteral("S1")), which));
    QVERIFY(!switchState(h.sector(QStringLiteral("S2")), which));
}

// Both switches are set before there is any client. The caption on marker 7 shows that the new
// item already knew the setting when its first marker was made, with no later call to pass it on.
void PresentationTest::newItemTakesSwitchesForItsFirstMarkers()
{
    Harness h;
    h.bind();
    h.plugin->allowEditSensors(true);
    h.plugin->setShowCaptions(true);
    JsonRpcObject *client = h.addClient();
    QVERIFY(h.showSensor(client, QStringLiteral("S1")));
    RadarItem *item = h.sector(QStringLiteral("S1"));
    QVERIFY(item->isEditable());
    h.reportObjects(client, QStringLiteral("S1"), {Payload::object(7, 0, 30)});
    QVERIFY(item->objectMarker(7));
    QVERIFY(item->objectMarker(7)->hasCaption());
}

void PresentationTest::currentSwitchValueChangesNothing()
{
    Harness h;
    h.bind();
    JsonRpcObject *client = h.addClient();
    QVERIFY(h.showSensor(client, QStringLiteral("S1")));
    h.plugin->allowEditSensors(true);
    h.plugin->setShowCaptions(true);
    h.plugin->setSectorsVisible(true);

    // Changed behind the root object's back, the items show whether the same value reaches them again.
    RadarItem *item = h.sector(QStringLiteral("S1"));
    // Plug-in and item now disagree: the plug-in holds true, the item false. If the setters below
    // passed an unchanged value on, the three flags would turn true again.
    item->setEditable(false);
    item->setCaptionsVisible(false);
    item->setSectorVisible(false);
    h.plugin->allowEditSensors(true);
    h.plugin->setShowCaptions(true);
    h.plugin->setSectorsVisible(true);
    QVERIFY(!item->isEditable());
    QVERIFY(!item->captionsVisible());
    QVERIFY(!item->isSectorVisible());
}

void PresentationTest::disconnectionRemovesItemAndMarkers()
{
    Harness h;
    h.bind();
    JsonRpcObject *client = h.addClient();
    QVERIFY(h.showSensor(client, QStringLiteral("S1")));
    h.reportSensor(client, QStringLiteral("S2"), siteA() + QPointF(0.0005, 0));
    h.reportObjects(client, QStringLiteral("S1"), {Payload::object(1, 0, 20), Payload::object(2, 5, 40)});
    QCOMPARE(h.sector(QStringLiteral("S1"))->objectMarkerCount(), 2);
    // Counted with both sensors and both markers in place, to be compared after S1 has gone.
    const int itemsBefore = h.scene->items().size();

    // Serial and connected flag are enough to remove a sensor; no position is needed.
    h.reportSensor(client, QVariantMap {{"serial", "S1"}, {"connected", false}});
    QCOMPARE(h.sector(QStringLiteral("S1")), nullptr);
    QVERIFY(h.sector(QStringLiteral("S2")));
    // Three scene items go: the sector item of S1 and its two markers. S2 keeps its own.
    QCOMPARE(h.scene->items().size(), itemsBefore - 3);

    // Reported again, the sensor gets a new item.
    h.reportSensor(client, QStringLiteral("S1"), siteA());
    QVERIFY(h.sector(QStringLiteral("S1")));
    // Markers of the removed item are not carried over, so the new one starts empty.
    QCOMPARE(h.sector(QStringLiteral("S1"))->objectMarkerCount(), 0);
}

void PresentationTest::destroyedClientTakesItsItems()
{
    Harness h;
    h.bind();
    JsonRpcObject *first = h.addClient(QStringLiteral("rpc1"));
    JsonRpcObject *second = h.addClient(QStringLiteral("rpc2"));
    // Two sensors belong to the first client and one to the second, so the counts tell whose items
    // were removed: three before the deletion, one after it.
    h.reportSensor(first, QStringLiteral("S1"), siteA());
    h.reportSensor(first, QStringLiteral("S3"), siteA() + QPointF(0.001, 0));
    QVERIFY(h.showSensor(second, QStringLiteral("S2"), siteA() + QPointF(0.0005, 0)));
    QVERIFY(Harness::isStarted(first));
    h.reportObjects(first, QStringLiteral("S1"), {Payload::object(1, 0, 20)});
    QCOMPARE(h.sectors().size(), 3);

    // Deleted directly, with no disconnection reported first; the destruction alone has to take S1
    // and S3 off the map.
    delete first;
    QCOMPARE(h.sectors().size(), 1);
    QVERIFY(h.sector(QStringLiteral("S2")));

    // A lost connection deletes the client through the event loop, and its items with it.
    QPointer<JsonRpcObject> lost = second;
    second->setConnected(false);
    QVERIFY(h.sectors().isEmpty()); // stopped at once
    QTRY_VERIFY(lost.isNull());
}

void PresentationTest::pauseDropsChangesButNotDisconnections()
{
    Harness h;
    h.bind();
    JsonRpcObject *client = h.addClient();
    QVERIFY(h.showSensor(client, QStringLiteral("S1")));
    h.reportSensor(client, QStringLiteral("S2"), siteA() + QPointF(0.0005, 0));
    h.reportObjects(client, QStringLiteral("S1"), {Payload::object(1, 0, 20), Payload::object(2, 0, 50)});
    RadarItem *item = h.sector(QStringLiteral("S1"));
    // Remembered before the pause, since the marker must still be in this place after a report
    // that would have moved it.
    const QPointF markerPos = item->objectMarker(1)->pos();

    h.plugin->pause();
    // The three reports cover a change to a known sensor, a new sensor and a moved object. All are
    // dropped: the angle stays 0, S3 gets no item and marker 1 stays put.
    h.reportSensor(client, QStringLiteral("S1"), siteA(), 45);
    h.reportSensor(client, QStringLiteral("S3"), siteA() + QPointF(0.001, 0));
    h.reportObjects(client, QStringLiteral("S1"), {Payload::object(1, 0, 30)});
    QCOMPARE(item->angle(), 0);
    QCOMPARE(h.sector(QStringLiteral("S3")), nullptr);
    QCOMPARE(item->objectMarker(1)->pos(), markerPos);
    // A disconnection still passes during the pause, so no item is left behind for a sensor that
    // has gone.
    h.reportSensor(client, QVariantMap {{"serial", "S2"}, {"connected", false}});
    QCOMPARE(h.sector(QStringLiteral("S2")), nullptr);

    // Nothing is replayed: the map catches up with the next changes.
    h.plugin->resume();
    // The 45 sent during the pause was not kept; the angle moves only with the next report, to 50.
    QCOMPARE(item->angle(), 0);
    h.reportSensor(client, QStringLiteral("S1"), siteA(), 50);
    QCOMPARE(item->angle(), 50);
    h.reportObjects(client, QStringLiteral("S1"), {Payload::object(1, 0, 35)});
    QCOMPARE(item->objectMarker(1)->trackPos(), QPointF(0, 35));
}

void PresentationTest::objectsBecomeMarkers()
{
    Harness h;
    h.bind();
    JsonRpcObject *client = h.addClient();
    QVERIFY(h.showSensor(client, QStringLiteral("S1")));
    RadarItem *item = h.sector(QStringLiteral("S1"));

    // The checks below show the order of the arguments: id, the two track coordinates, heading,
    // length, speed. For object 1 that gives position (2, 20), heading 10, length 4.5 and speed
    // 12.
    h.reportObjects(
        client, QStringLiteral("S1"), {Payload::object(1, 2, 20, 10, 4.5, 12), Payload::object(2, -3, 40)});
    QCOMPARE(item->objectMarkerCount(), 2);
    SmObjectItem *marker = item->objectMarker(1);
    QCOMPARE(marker->trackPos(), QPointF(2, 20));
    QCOMPARE(marker->heading(), 10.0);
    QCOMPARE(marker->speed(), 12.0);
    QCOMPARE(marker->length(), 4.5);

    h.reportObjects(client, QStringLiteral("S1"), {Payload::object(1, 2, 25, 10, 4.5, 12)});
    // Comparing pointers shows that a known id moves its existing marker and does not get a new
    // one.
    QCOMPARE(item->objectMarker(1), marker);
    QCOMPARE(marker->trackPos(), QPointF(2, 25));

    // Objects not reported for more than three whole seconds are dropped by the adapter.
    QTRY_COMPARE_WITH_TIMEOUT(item->objectMarkerCount(), 0, 8000);
}

// Objects reported while the adapter was stopped, which stand still from then on, are
// shown when it starts; later reports move them as usual.
void PresentationTest::objectsHeldBeforeStartShownOnStart()
{
    Harness h;
    h.bind();
    // The view has to look elsewhere before the sensor is reported, or the adapter could start at
    // once and nothing would be held.
    h.view->centerOn(siteB());
    JsonRpcObject *client = h.addClient();
    h.reportSensor(client, QStringLiteral("S1"), siteA());
    h.reportObjects(
        client, QStringLiteral("S1"), {Payload::object(1, 2, 20, 10, 4.5, 12), Payload::object(2, -3, 40)});
    // One evaluation has to pass first; without it, a client not yet started would prove nothing.
    QVERIFY(h.waitForEvaluation());
    QVERIFY(!Harness::isStarted(client));

    h.view->centerOn(siteA());
    QTRY_VERIFY_WITH_TIMEOUT(Harness::isStarted(client), 5000);
    RadarItem *item = h.sector(QStringLiteral("S1"));
    QVERIFY(item);
    // Nothing was reported since the view moved, so both markers come from the objects held while
    // the adapter was stopped.
    QCOMPARE(item->objectMarkerCount(), 2);
    QCOMPARE(item->objectMarker(1)->trackPos(), QPointF(2, 20));
    QCOMPARE(item->objectMarker(1)->heading(), 10.0);
    QCOMPARE(item->objectMarker(2)->trackPos(), QPointF(-3, 40));

    // The same batch again changes nothing; a move is shown.
    h.reportObjects(
        client, QStringLiteral("S1"), {Payload::object(1, 2, 20, 10, 4.5, 12), Payload::object(2, -3, 45)});
    QCOMPARE(item->objectMarker(2)->trackPos(), QPointF(-3, 45));
}

namespace {

// Makes objects with ids 0 to count - 1 on a grid 200 wide and 10 high. For id 437 the position is
// 10 + 37 = 47 across and 2 - 5 = -3 along. The first 2000 positions differ; after that they
// repeat, but ids never do.
QVariantList manyObjects(int count)
{
    QVariantList objects;
    objects.reserve(count);
    for (int id = 0; id < count; ++id)
        objects.append(Payload::object(id, 10 + id % 200, (id / 200) % 10 - 5));
    return objects;
}

// Adds up the markers held by the items themselves, as a check on the plug-in's own
// liveMarkerCount().
int markersOnTheMap(const Harness &h)
{
    int markers = 0;
    for (const RadarItem *item : h.sectors())
        markers += item->objectMarkerCount();
    return markers;
}

} // namespace

// Sensors each within their own bound report more objects than the map shows in all:
// new objects are refused beyond the bound, with one warning per batch, and a marker
// that goes makes room for one.
void PresentationTest::markersBoundedAcrossSensors()
{
    const int limit = RadarPlugin::maxLiveMarkers;
    const int perSensor = 2000;
    // The smallest number of sensors whose objects exceed the limit, also when it divides evenly.
    // With a limit of 5000, for example, 5000 / 2000 + 1 = 3 sensors report 6000 objects, and 1000
    // are refused.
    const int sensors = limit / perSensor + 1;
    Harness h;
    h.bind();
    JsonRpcObject *client = h.addClient();
    for (int s = 1; s < sensors; ++s)
        h.reportSensor(client, QStringLiteral("S%1").arg(s), siteA());
    QVERIFY(h.showSensor(client, QStringLiteral("S%1").arg(sensors)));
    const QVariantList objects = manyObjects(perSensor);

    LogCapture log;
    for (int s = 1; s <= sensors; ++s)
        h.reportObjects(client, QStringLiteral("S%1").arg(s), objects);
    // Lets queued work run before markers and warnings are counted. The reports of all sensors up
    // to here form one batch, so a single warning has to carry the sum of the refusals.
    QCoreApplication::processEvents();
    QCOMPARE(markersOnTheMap(h), limit);
    QCOMPARE(h.plugin->liveMarkerCount(), limit);
    const QString refused =
        QStringLiteral("RadarPlugin: %1 new objects refused: the map shows at most %2 object markers");
    QCOMPARE(log.lines(QtWarningMsg, QStringLiteral("RadarPlugin")),
        QStringList {refused.arg(sensors * perSensor - limit).arg(limit)});

    // Another batch: one warning of its own; objects shown keep moving.
    const QString last = QStringLiteral("S%1").arg(sensors);
    // Ids in manyObjects() end at perSensor - 1, so these two are new and are refused. Object 0 of
    // S1 already has a marker; its move needs no room and is not counted in the warning.
    h.reportObjects(client, last, {Payload::object(perSensor, 30, 0), Payload::object(perSensor + 1, 40, 0)});
    h.reportObjects(client, QStringLiteral("S1"), {Payload::object(0, 99, 1)});
    QCoreApplication::processEvents();
    QCOMPARE(log.lines(QtWarningMsg, QStringLiteral("RadarPlugin")).size(), 2);
    QCOMPARE(log.lines(QtWarningMsg, QStringLiteral("RadarPlugin")).last(), refused.arg(2).arg(limit));
    QCOMPARE(h.sector(QStringLiteral("S1"))->objectMarker(0)->trackPos(), QPointF(99, 1));

    // A sensor that goes gives its markers back.
    h.reportSensor(client, QVariantMap {{"serial", "S1"}, {"connected", false}});
    QCOMPARE(h.plugin->liveMarkerCount(), limit - perSensor);
    // Refused objects show with their next change: the adapter reports nothing unchanged.
    h.reportObjects(client, last, {Payload::object(perSensor, 31, 0), Payload::object(perSensor + 1, 41, 0)});
    QCoreApplication::processEvents();
    // Both objects now fit, and the number of warnings stays at two.
    QCOMPARE(markersOnTheMap(h), limit - perSensor + 2);
    QCOMPARE(log.lines(QtWarningMsg, QStringLiteral("RadarPlugin")).size(), 2);
}

void PresentationTest::editReachesFirstReportingAdapter()
{
    Harness h;
    h.bind();
    JsonRpcObject *first = h.addClient(QStringLiteral("rpc1"));
    JsonRpcObject *second = h.addClient(QStringLiteral("rpc2"));
    QVERIFY(h.showSensor(first, QStringLiteral("S1")));
    // The second client reports the same serial later, so two adapters know S1 and the edit has to
    // pick one.
    h.reportSensor(second, QStringLiteral("S1"), siteA());
    // The second adapter must be running as well, or its silence below could simply mean that it
    // was stopped.
    QTRY_VERIFY_WITH_TIMEOUT(Harness::isStarted(second), 5000);
    // Drops the commands posted so far, such as the request for the sensor list, so that only the
    // edit is counted.
    first->clearCalls();
    second->clearCalls();

    const QVariantMap props {{"angle", 15}, {"radius", 120}};
    // Emitted from outside in place of a real edit with the mouse; the plug-in hears the same
    // signal.
    emit h.sector(QStringLiteral("S1"))->sensorEdited(QStringLiteral("S1"), props);
    const QList<JsonRpcObject::Call> posted = first->calls(QStringLiteral("postCommand"));
    // Checked before first() is used: a failing QCOMPARE leaves the function, so an empty list is
    // never read.
    QCOMPARE(posted.size(), 1);
    QCOMPARE(posted.first().args.value(0).toString(), QStringLiteral("changeSensor"));
    QCOMPARE(posted.first().args.value(1).toMap(),
        (QVariantMap {{"serial", QStringLiteral("S1")}, {"props", props}}));
    QVERIFY(second->calls(QStringLiteral("postCommand")).isEmpty());
}

// Provides main() and the application object a graphics view needs. The moc output is included
// after it because the Q_OBJECT class stands in a source file, not in a header.
QTEST_MAIN(PresentationTest)
#include "tst_presentation.moc"
