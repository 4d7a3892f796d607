/*
 * Sends per-vehicle records through a client and checks two effects: the flash of a detector in
 * the network plug-in and the highlight of the vehicle's marker. A record is turned into a
 * detector name, the name is looked up in the network or in what the plug-in remembers, the
 * detector is flashed, and only then is the marker highlighted. Much of the file is about that
 * memory: found detectors and unknown names are kept apart and are forgotten on different events.
 * The fake network records its lookups and pulses, so a test can tell a remembered answer from a
 * new question.
 */
#include "pluginharness.h"

using namespace Fixture;

// Finds detectors by name but cannot flash them.
class FindOnlyNetwork : public QObject
{
    Q_OBJECT

public:
    // Invokable, so it can be called by name through the meta-object. Every name gets the same
    // item, and as the class has no pulseItem, the flash is the step that fails.
    Q_INVOKABLE QGraphicsItem *findItemByName(QString) { return &detector; }
    // Held by value, so the pointer handed out is good only as long as this object lives.
    QGraphicsRectItem detector;

signals:
    void networksUnloaded();
};

// Per-vehicle records flash the network's detectors and the vehicles' markers.
class PulsingTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void detectorNames_data();
    void detectorNames();
    void lookupIsCached();
    void unknownDetectorIsAskedOnce();
    void networksUnloadedEmptiesCache();
    void markerFlashesOnlyWithItsDetector_data();
    void markerFlashesOnlyWithItsDetector();
    void markerHighlightLastsASecond();
    void recordWithoutSectorStillFlashesDetector();
    void failedCalls();
    void disconnectionForgetsUnknownDetectorsOfTheSerial();
    void unknownNamesHeld_data();
    void unknownNamesHeld();
    void rebindingForgetsDetectors();
    void replacedNetworkNoLongerEmptiesCache();

private:
    // A bound view with sensor A7 on screen; its client is returned.
    JsonRpcObject *showA7(Harness &h);
};

// Also undoes the lower level that unknownNamesHeld() sets, since tests here compare information
// messages.
void PulsingTest::init()
{
    RadarLog::setLevel(3);
}

// Object 5 gives the tests a marker to flash. Returns null if the sensor did not show, because
// QVERIFY cannot be used in a function that returns a value; callers must check the result.
JsonRpcObject *PulsingTest::showA7(Harness &h)
{
    h.bind();
    h.plugin->setKolvarPlugin(h.network);
    JsonRpcObject *client = h.addClient();
    if (!h.showSensor(client, QStringLiteral("A7")))
        return nullptr;
    Harness::reportObjects(client, QStringLiteral("A7"), {Payload::object(5, 0, 20)});
    return client;
}

void PulsingTest::detectorNames_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("zone");
    QTest::addColumn<int>("lane");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("name");
    QTest::newRow("zone") << "A7" << 3 << 2 << 1 << "smsensA7z3";
    QTest::newRow("zone 0") << "A7" << 0 << -1 << -1 << "smsensA7z0";
    QTest::newRow("lane and line") << "A7" << -1 << 2 << 1 << "smsensA7l2l1";
    QTest::newRow("lane 0") << "A7" << -1 << 0 << 2 << "smsensA7l0l2";
    QTest::newRow("no lane, no line") << "A7" << -1 << -1 << -1 << "smsensA7l-1l-1";
    QTest::newRow("negative zone") << "A7" << -2 << 1 << 1 << "smsensA7z-2";
    QTest::newRow("serial kept as reported") << "a7b" << 12 << -1 << -1 << "smsensa7bz12";
}

void PulsingTest::detectorNames()
{
    QFETCH(QString, serial);
    QFETCH(int, zone);
    QFETCH(int, lane);
    QFETCH(int, line);
    QFETCH(QString, name);
    Harness h;
    h.plugin->setKolvarPlugin(h.network);
    JsonRpcObject *client = h.addClient();
    // No sensor was reported and no view bound; the name is made from the record alone.
    Harness::reportPvr(client, Payload::pvr(serial, 1, zone, lane, line));
    QCOMPARE(h.network->lookups(), QStringList {name});
}

// With the host's intervals: each flash lasts a second.
void PulsingTest::lookupIsCached()
{
    Harness h {RadarPlugin::Intervals()};
    QGraphicsItem *detector = h.network->addDetector(QStringLiteral("smsensA7z3"), h.scene);
    h.plugin->setKolvarPlugin(h.network);
    JsonRpcObject *client = h.addClient();
    LogCapture log;
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 3));
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 6, 3));

    // Two records for the same zone lead to one lookup but two flashes: the detector is
    // remembered, the flash is repeated for each vehicle.
    QCOMPARE(h.network->lookups(), QStringList {QStringLiteral("smsensA7z3")});
    QCOMPARE(h.network->pulses().size(), 2);
    for (const NetworkPlugin::Pulse &pulse : h.network->pulses()) {
        QCOMPARE(pulse.item, detector);
        QCOMPARE(pulse.color, QColor(Qt::green));
        QCOMPARE(pulse.msec, 1000);
    }
    QCOMPARE(log.lines(QtInfoMsg, QStringLiteral("RadarPlugin")),
        QStringList({QStringLiteral("RadarPlugin: Pulse detector smsensA7z3 from object 5"),
            QStringLiteral("RadarPlugin: Pulse detector smsensA7z3 from object 6")}));
}

void PulsingTest::unknownDetectorIsAskedOnce()
{
    Harness h;
    h.plugin->setKolvarPlugin(h.network);
    JsonRpcObject *client = h.addClient();
    h.reportSensor(client, QStringLiteral("A7"), siteA());
    LogCapture log;
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 9));
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 6, 9));
    // Not asked again even after new networks have been loaded.
    h.network->addDetector(QStringLiteral("smsensA7z9"));
    // The detector is there both before and after the unloading, so any new lookup would find it.
    // The single lookup below shows that unknown names outlive the unloading, unlike the found
    // ones in networksUnloadedEmptiesCache().
    h.network->unloadNetworks();
    h.network->addDetector(QStringLiteral("smsensA7z9"));
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 7, 9));

    QCOMPARE(h.network->lookups(), QStringList {QStringLiteral("smsensA7z9")});
    QVERIFY(h.network->pulses().isEmpty());
    // The message is tied to the lookup, so it comes once as well, not for each of the three
    // records.
    QCOMPARE(log.lines(QtInfoMsg, QStringLiteral("RadarPlugin")),
        QStringList {QStringLiteral("RadarPlugin: Unknown detector smsensA7z9")});
}

void PulsingTest::networksUnloadedEmptiesCache()
{
    Harness h;
    h.network->addDetector(QStringLiteral("smsensA7z3"));
    h.plugin->setKolvarPlugin(h.network);
    JsonRpcObject *client = h.addClient();
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 3));
    h.network->unloadNetworks();
    // A different item now carries the same name. Flashing the remembered pointer would reach the
    // item of the unloaded network, so the name has to be looked up again.
    QGraphicsItem *reloaded = h.network->addDetector(QStringLiteral("smsensA7z3"));
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 3));

    QCOMPARE(h.network->lookups(), repeated(2, QStringLiteral("smsensA7z3")));
    QCOMPARE(h.network->pulses().size(), 2);
    QCOMPARE(h.network->pulses().last().item, reloaded);
}

// Known is the one case in which the marker flashes; each of the others interrupts the way from
// record to marker at a different point.
enum Condition { Known, Unknown, NoNetwork, Paused };
Q_DECLARE_METATYPE(Condition)

void PulsingTest::markerFlashesOnlyWithItsDetector_data()
{
    QTest::addColumn<Condition>("condition");
    QTest::addColumn<bool>("flashes");
    QTest::newRow("known detector") << Known << true;
    QTest::newRow("unknown detector") << Unknown << false;
    QTest::newRow("no network plug-in") << NoNetwork << false;
    QTest::newRow("paused") << Paused << false;
}

void PulsingTest::markerFlashesOnlyWithItsDetector()
{
    QFETCH(Condition, condition);
    QFETCH(bool, flashes);
    Harness h;
    // Left out only for the unknown case, so that the last two conditions fail for their own
    // reason and not for want of a detector.
    if (condition != Unknown)
        h.network->addDetector(QStringLiteral("smsensA7z3"));
    JsonRpcObject *client = showA7(h);
    QVERIFY(client);
    RadarItem *item = h.sector(QStringLiteral("A7"));
    QVERIFY(item->objectMarker(5));
    // Has to come after showA7(), which sets the network itself. The pause comes late too, as the
    // marker could not be made during it.
    if (condition == NoNetwork)
        h.plugin->setKolvarPlugin(nullptr);
    if (condition == Paused)
        h.plugin->pause();

    LogCapture log;
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 3));
    QCOMPARE(item->isPulsing(5), flashes);
    QCOMPARE(h.network->pulses().size(), flashes ? 1 : 0);
    // Without a network, or while paused, the record is dropped before the lookup, so nothing is
    // asked and nothing logged.
    if (condition == NoNetwork || condition == Paused) {
        QVERIFY(h.network->lookups().isEmpty());
        QVERIFY(log.lines(QtInfoMsg, QStringLiteral("RadarPlugin")).isEmpty());
    }
    if (flashes) {
        QCOMPARE(item->objectMarker(5)->pulseColor(), QColor(Qt::green));
        // The highlight ends by itself, with no further record.
        QTRY_VERIFY_WITH_TIMEOUT(!item->isPulsing(5), 5000);
    }
}

// With the host's intervals: the marker is highlighted as long as its detector flashes.
void PulsingTest::markerHighlightLastsASecond()
{
    Harness h {RadarPlugin::Intervals()};
    h.network->addDetector(QStringLiteral("smsensA7z3"));
    JsonRpcObject *client = showA7(h);
    QVERIFY(client);
    RadarItem *item = h.sector(QStringLiteral("A7"));
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 3));
    QCOMPARE(h.network->pulses().size(), 1);
    // Just short of the 1000 ms flash, so the marker must still be on. After that about 1 ms and
    // one tick of up to 100 ms remain, which the 150 ms below cover.
    QTest::qWait(999);
    QVERIFY(item->isPulsing(5));
    // Off by the next tick of the item's 100 ms timer.
    QTRY_VERIFY_WITH_TIMEOUT(!item->isPulsing(5), 150);
}

// No sensor B1 was ever reported, so there is no item and no marker; the detector's flash does not
// depend on them.
void PulsingTest::recordWithoutSectorStillFlashesDetector()
{
    Harness h;
    h.network->addDetector(QStringLiteral("smsensB1l1l2"));
    h.plugin->setKolvarPlugin(h.network);
    JsonRpcObject *client = h.addClient();
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("B1"), 5, -1, 1, 2));
    QCOMPARE(h.network->pulses().size(), 1);
}

void PulsingTest::failedCalls()
{
    Harness h;
    JsonRpcObject *client = showA7(h);
    QVERIFY(client);
    RadarItem *item = h.sector(QStringLiteral("A7"));

    // A plug-in without findItemByName is asked once per name.
    QObject nothing;
    LogCapture log;
    h.plugin->setKolvarPlugin(&nothing);
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 3));
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 3));
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 4));
    // Three records but two names, zones 3 and 4, hence two errors: a failed lookup is remembered
    // like an unknown name.
    QCOMPARE(log.lines(QtCriticalMsg, QStringLiteral("RadarPlugin")),
        repeated(2, QStringLiteral("RadarPlugin: Error 'findItemByName' metacall")));
    QVERIFY(!item->isPulsing(5));

    // Found, but not flashed: every record fails, and the marker stays plain.
    FindOnlyNetwork findOnly;
    h.plugin->setKolvarPlugin(&findOnly);
    log.clear();
    // Zone 1 was not asked for above, so no answer remembered from the former network can decide
    // the outcome.
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 1));
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 1));
    // A failed flash is not remembered. The detector counts as found, so each record logs the
    // pulse and then fails again.
    QCOMPARE(log.lines(QtCriticalMsg, QStringLiteral("RadarPlugin")),
        repeated(2, QStringLiteral("RadarPlugin: Error 'pulseItem' metacall")));
    QCOMPARE(log.lines(QtInfoMsg, QStringLiteral("RadarPlugin")),
        repeated(2, QStringLiteral("RadarPlugin: Pulse detector smsensA7z1 from object 5")));
    QVERIFY(!item->isPulsing(5));
}

void PulsingTest::disconnectionForgetsUnknownDetectorsOfTheSerial()
{
    Harness h;
    JsonRpcObject *client = showA7(h);
    QVERIFY(client);
    h.reportSensor(client, QStringLiteral("S1"), siteA());
    h.reportSensor(client, QStringLiteral("S12"), siteA());
    h.reportSensor(client, QStringLiteral("S2"), siteA());
    QVERIFY(h.sector(QStringLiteral("S1")));
    // The network has no detectors, so all four names are unknown. S12 begins with S1, S2 does
    // not, and s1 differs from it only in case and was never reported as a sensor.
    const QVariantList records {Payload::pvr(QStringLiteral("S1"), 1, 3),
        Payload::pvr(QStringLiteral("S12"), 1, -1, 1, 2), Payload::pvr(QStringLiteral("S2"), 1, 1),
        Payload::pvr(QStringLiteral("s1"), 1, 3)};
    for (const QVariant &record : records)
        Harness::reportPvr(client, record.toMap());
    QCOMPARE(h.network->lookups().size(), 4);

    // Names go with every serial that begins with the one that went; a never-listed
    // sensor's names stay.
    h.network->clearCalls();
    h.reportSensor(client, QVariantMap {{"serial", "S1"}, {"connected", false}});
    for (const QVariant &record : records)
        Harness::reportPvr(client, record.toMap());
    // Only names beginning with smsensS1 are asked again: smsensS1z3 and smsensS12l1l2. S2 and the
    // lower-case s1 are still remembered as unknown.
    QCOMPARE(
        h.network->lookups(), QStringList({QStringLiteral("smsensS1z3"), QStringLiteral("smsensS12l1l2")}));
}

// At most 10000 unknown names are held, and the oldest goes first. A row gives how many names are
// reported, which zones are then tried again and which of those must lead to a new lookup.
void PulsingTest::unknownNamesHeld_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("names");
    QTest::addColumn<QList<int>>("probes");
    QTest::addColumn<QList<int>>("askedAgain");

    // Zones 0 to names - 1 are reported once each; then the probes, in order.
    QTest::newRow("a few") << true << 5 << QList<int> {0, 4} << QList<int> {};
    QTest::newRow("as many as held") << true << 10000 << QList<int> {0, 9999} << QList<int> {};
    // Names 0 to 10000 are one too many, so 0 has gone and 1 to 10000 remain. Zone 0 is probed
    // last because asking again stores it and pushes out 1; probed earlier, it would make 1
    // unknown to the memory too.
    QTest::newRow("one more: the oldest went") << true << 10001 << QList<int> {1, 10000, 0} << QList<int> {0};
    // Of 25000 names the last 10000 stay, zones 15000 to 24999, so 14999 is the newest one that
    // was dropped.
    QTest::newRow("far more") << true << 25000 << QList<int> {15000, 24999, 14999} << QList<int> {14999};
    // Names of a sensor that was never reported are held in the same way, and the next row shows
    // the same limit for them.
    QTest::newRow("never-listed sensor") << false << 3 << QList<int> {0, 1, 2} << QList<int> {};
    QTest::newRow("never-listed, one more than held")
        << false << 10001 << QList<int> {1, 10000, 0} << QList<int> {0};
}

void PulsingTest::unknownNamesHeld()
{
    QFETCH(bool, listed);
    QFETCH(int, names);
    QFETCH(QList<int>, probes);
    QFETCH(QList<int>, askedAgain);
    // Keeps out the information message that each unknown name would log, up to 25000 of them in a
    // row.
    RadarLog::setLevel(2);

    Harness h;
    h.plugin->setKolvarPlugin(h.network);
    JsonRpcObject *client = h.addClient();
    if (listed)
        h.reportSensor(client, QStringLiteral("A7"), siteA());
    for (int zone = 0; zone < names; ++zone)
        Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 1, zone));
    // Each name was new, so each was asked exactly once; from here on a lookup means that a name
    // had been dropped.
    QCOMPARE(h.network->lookups().size(), names);

    h.network->clearCalls();
    // qAsConst keeps the loop from detaching the shared list.
    for (int zone : qAsConst(probes))
        Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 1, zone));
    QStringList expected;
    for (int zone : qAsConst(askedAgain))
        expected.append(QStringLiteral("smsensA7z%1").arg(zone));
    QCOMPARE(h.network->lookups(), expected);
}

void PulsingTest::rebindingForgetsDetectors()
{
    Harness h;
    h.network->addDetector(QStringLiteral("smsensA7z3"));
    JsonRpcObject *client = showA7(h);
    QVERIFY(client);
    // Zone 3 is found and zone 4 is not, so both kinds of answer are remembered before the view
    // changes.
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 3));
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 4));

    HostScene otherScene;
    HostView otherView(&otherScene);
    h.plugin->setView(&otherView);
    h.network->clearCalls();
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 3));
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 4));
    // Both names are asked again: a new view clears the unknown names too, which the unloading of
    // networks does not.
    QCOMPARE(h.network->lookups(), QStringList({QStringLiteral("smsensA7z3"), QStringLiteral("smsensA7z4")}));
}

// The cache trusts each network plug-in to announce its unloading; a former one is no longer heard.
void PulsingTest::replacedNetworkNoLongerEmptiesCache()
{
    Harness h;
    h.network->addDetector(QStringLiteral("smsensA7z3"));
    h.plugin->setKolvarPlugin(h.network);
    JsonRpcObject *client = h.addClient();
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 3));

    NetworkPlugin other;
    h.plugin->setKolvarPlugin(&other);
    // Comes from the network that was replaced, so it must not touch what is remembered.
    emit h.network->networksUnloaded();
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 3));
    // The new network has no detectors and was not asked, yet it got a pulse: the detector
    // remembered from the former network was passed to it.
    QVERIFY(other.lookups().isEmpty());
    QCOMPARE(other.pulses().size(), 1);

    // The current network is heard, so the next record leads to a lookup there.
    emit other.networksUnloaded();
    Harness::reportPvr(client, Payload::pvr(QStringLiteral("A7"), 5, 3));
    QCOMPARE(other.lookups(), QStringList {QStringLiteral("smsensA7z3")});
}

QTEST_MAIN(PulsingTest)
#include "tst_pulsing.moc"
