// Traffic and sensor reports of the simulator, checked against the receiver's reading of them.
#include "sensorframe.h"
#include "simulation.h"

#include "host/qkolvar.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPolygonF>
#include <QSet>
#include <QTest>
#include <QTransform>
#include <QtMath>

#include <cmath>

namespace {

// Walks the lanes one by one and returns a pointer into the model's own vehicle storage, or null
// once no lane holds the id. Callers here use the result before the next tick, since stepping the
// traffic may move or remove vehicles.
const Vehicle *findVehicle(const TrafficModel &traffic, int id)
{
    for (int l = 0; l < traffic.laneCount(); ++l) {
        for (const Vehicle &v : traffic.laneVehicles(l)) {
            if (v.id == id)
                return &v;
        }
    }
    return nullptr;
}

// A missing or mistyped level turns into an empty object or array instead of an error, so a
// malformed message reads as no objects. The callers therefore check sizes as well as contents.
QJsonArray objectList(const QString &message)
{
    return QJsonDocument::fromJson(message.toUtf8())
        .object()
        .value(QLatin1String("params"))
        .toObject()
        .value(QLatin1String("event_data"))
        .toObject()
        .value(QLatin1String("obj_data"))
        .toArray();
}

// The remainder folds the difference into -180 to 180 before the sign is dropped, so 359 and 1
// differ by 2, not 358. Inputs need not be normalised first.
double angleDifference(double a, double b)
{
    return std::abs(std::remainder(a - b, 360.0));
}

// The sector test written out on its own: within the radius and half the sweep of the axis.
bool inSectorByCompass(const QPointF &p, const QPointF &c, double angle, double sweep, double radius)
{
    const QPointF d = p - c;
    if (std::hypot(d.x(), d.y()) > radius)
        return false;
    // The arguments are swapped from the usual atan2(y, x) to get a compass bearing, clockwise
    // from north: due north gives 0 and due east, (1, 0), gives 90.
    const double bearing = qRadiansToDegrees(std::atan2(d.x(), d.y()));
    return angleDifference(bearing, angle) <= sweep / 2;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot of the same name
// ending in _data. The class has no fields and every test builds its own objects, so the tests
// don't depend on their order.
class tst_Simulation : public QObject
{
    Q_OBJECT

private slots:
    void frames_data();
    void frames();
    void objectsLieWhereTheVehiclesAre_data();
    void objectsLieWhereTheVehiclesAre();
    void zoneEntriesAndLineCrossingsReportedOnce();
    void vehiclesStopAtRedAndGoAtGreen();
    void loadModeKeepsEveryVehicleInASector();
};

void tst_Simulation::frames_data()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<QPointF>("framePoint");
    QTest::addColumn<QPointF>("metricOffset");

    // NaN stands for a sensor without an azimuth, which must behave like an azimuth of zero.
    const double none = std::nan("");
    QTest::newRow("angle 90, x axis east") << 90 << none << QPointF(10, 0) << QPointF(10, 0);
    QTest::newRow("angle 90, y axis north") << 90 << none << QPointF(0, 2) << QPointF(0, 2);
    QTest::newRow("angle 0, x axis north") << 0 << none << QPointF(5, 0) << QPointF(0, 5);
    QTest::newRow("angle 90, azimuth 90, x axis south") << 90 << 90.0 << QPointF(1, 0) << QPointF(0, -1);
    // Angle and azimuth cancel here, leaving a turn of 90 - (45 - 45) = 90, so (3, 0) in the frame
    // lies at (0, 3) from the centre.
    QTest::newRow("angle 45, azimuth -45") << 45 << -45.0 << QPointF(3, 0) << QPointF(0, 3);
}

void tst_Simulation::frames()
{
    QFETCH(int, angle);
    QFETCH(double, azimuth);
    QFETCH(QPointF, framePoint);
    QFETCH(QPointF, metricOffset);

    // Quarters and halves are exact in binary, so adding the whole-number offsets of the rows
    // loses nothing. Doubles near 5.2 million are about 1e-9 apart, so a rounded sum could use up
    // the tolerance below.
    const QPointF centre(500000.25, 5246000.5);
    const SensorFrame::Projector projector(centre, angle, azimuth, 360, 1e6);
    QVERIFY(QLineF(projector.toObjectFrame(centre + metricOffset), framePoint).length() < 1e-9);
    // As a receiver places it: the frame point turned by 90 - (angle + azimuth) about the centre.
    const double theta = 90 - angle - (std::isnan(azimuth) ? 0 : azimuth);
    QCOMPARE(SensorFrame::objectFrameRotation(angle, azimuth), theta);
    QVERIFY(QLineF(QTransform().rotate(theta).map(framePoint), metricOffset).length() < 1e-9);
    // A vehicle heading along the frame's x axis reports heading 0.
    const double direction = qRadiansToDegrees(std::atan2(metricOffset.y(), metricOffset.x()));
    // The row with frame point (0, 2) lies along the y axis, so heading 0 is expected only where y
    // is zero.
    if (framePoint.y() == 0)
        QVERIFY(angleDifference(projector.toObjectHeading(direction), 0) < 1e-9);

    // The TS data plane turns by the sector angle itself: at 90, local (1, 0) is north and (0, 1) west.
    const QPointF origin(2, 3);
    QVERIFY(QLineF(SensorFrame::toLocal(centre + QPointF(0, 1), centre, 90, origin), origin + QPointF(1, 0))
                .length() < 1e-9);
    QVERIFY(QLineF(SensorFrame::toLocal(centre + QPointF(-1, 0), centre, 90, origin), origin + QPointF(0, 1))
                .length() < 1e-9);
    // The azimuth plays no part in this plane. With angle 45 and offset (0, 3), the turn by -45
    // gives about (2.12, 2.12), to which the origin is added.
    QVERIFY(QLineF(SensorFrame::toLocal(centre + metricOffset, centre, angle, origin),
                origin + QTransform().rotate(-angle).map(metricOffset))
                .length() < 1e-9);
}

void tst_Simulation::objectsLieWhereTheVehiclesAre_data()
{
    QTest::addColumn<bool>("load");
    QTest::addColumn<QString>("serial");
    QTest::newRow("A7") << false << "A7";
    QTest::newRow("B12") << false << "B12";
    QTest::newRow("C3, with azimuth") << false << "C3";
    QTest::newRow("D5") << false << "D5";
    QTest::newRow("load mode L3, with azimuth") << true << "L3";
}

void tst_Simulation::objectsLieWhereTheVehiclesAre()
{
    // The flag picks the scenario in which the serial is looked up.
    QFETCH(bool, load);
    QFETCH(QString, serial);

    Simulation simulation(load ? Scenario::loadTest(4, 400, 50) : Scenario::builtIn());
    for (int i = 0; i < 10; ++i)
        simulation.tick();
    const SimSensor *sensor = simulation.sensor(serial);
    QVERIFY(sensor);

    // Placed as a receiver places them: the frame point turned by 90 - (angle + azimuth) about the
    // metric centre of the reported position; the heading turned the same way.
    const QVariantMap map = sensor->sensorMap();
    // Latitude goes in as x and longitude as y. Starting from the published position means that
    // any error in it counts against the placement tolerance too.
    const QPointF centre = geoToXY(QPointF(map.value("lat").toDouble(), map.value("lon").toDouble()));
    const double azimuth = map.contains("azimuth") ? map.value("azimuth").toDouble() : 0.0;
    const double theta = 90 - (map.value("angle").toInt() + azimuth);

    const QJsonArray objects = objectList(simulation.objectsMessage(*sensor));
    // Without a minimum, an empty report would skip the loop and check nothing.
    QVERIFY(objects.size() >= 3);
    QSet<int> reported;
    for (const QJsonValue &value : objects) {
        const QJsonObject o = value.toObject();
        const Vehicle *v = findVehicle(simulation.traffic(), o.value("id").toInt());
        QVERIFY(v);
        const QPointF placed =
            QTransform().rotate(theta).map(QPointF(o.value("x").toDouble(), o.value("y").toDouble())) +
            centre;
        QVERIFY2(QLineF(placed, v->centre).length() < 1e-3,
            qPrintable(QString::number(QLineF(placed, v->centre).length())));
        // Vehicle headings run counterclockwise from the x axis, the same sense as theta, so the
        // two add directly. The sum may leave the 0 to 360 range, which angleDifference folds
        // back.
        QVERIFY(angleDifference(theta + o.value("heading").toDouble(), v->heading) < 0.01);
        // Lengths and speeds are reported to two decimals: 4.567 becomes 456.7, rounds to 457 and
        // is expected as 4.57.
        QCOMPARE(o.value("length").toDouble(), std::round(v->length * 100) / 100);
        QCOMPARE(o.value("speed").toDouble(), std::round(v->speed * 100) / 100);
        reported.insert(v->id);
    }
    // Equal sizes prove that no vehicle appears twice in the message.
    QCOMPARE(reported.size(), objects.size());

    // Exactly the vehicles inside the sector are reported.
    QSet<int> inside;
    for (int l = 0; l < simulation.traffic().laneCount(); ++l) {
        for (const Vehicle &v : simulation.traffic().laneVehicles(l)) {
            // The sector's axis is the angle alone. The azimuth turns only the frame in which
            // objects are reported, so adding it here would select the wrong vehicles for sensors
            // that have one.
            if (inSectorByCompass(v.centre, centre, sensor->angle(), sensor->sweep(), sensor->radius()))
                inside.insert(v.id);
        }
    }
    QCOMPARE(reported, inside);
}

void tst_Simulation::zoneEntriesAndLineCrossingsReportedOnce()
{
    Simulation simulation(Scenario::builtIn());
    QSet<QString> seen;
    int zoneEvents = 0;
    int lineEvents = 0;
    // Faults are collected because a failing QVERIFY inside the lambda would return only from the
    // lambda, and the test would run on.
    QStringList faults;
    // The signal is handled directly while the tick is running, so each vehicle's previousFront
    // and front still describe the step that caused the event.
    connect(&simulation, &Simulation::notification, this, [&](const QString &event, const QString &message) {
        if (event != QLatin1String("pvr"))
            return;
        const QJsonObject p = QJsonDocument::fromJson(message.toUtf8()).object().value("params").toObject();
        // One key identifies an event for the whole run, for example A7/12/3/-1/-1 for vehicle 12
        // entering zone 3. A second event with the same key is a fault, however much later it
        // comes.
        const QString key = QStringLiteral("%1/%2/%3/%4/%5")
                                .arg(p.value("sens_id").toString())
                                .arg(p.value("obj_id").toInt())
                                .arg(p.value("zone").toInt())
                                .arg(p.value("lane").toInt())
                                .arg(p.value("line").toInt());
        if (seen.contains(key))
            faults << QStringLiteral("repeated ") + key;
        seen.insert(key);
        const SimSensor *sensor = simulation.sensor(p.value("sens_id").toString());
        const Vehicle *v = findVehicle(simulation.traffic(), p.value("obj_id").toInt());
        if (!sensor || !v) {
            faults << QStringLiteral("unknown sensor or vehicle ") + key;
            return;
        }
        // A zone of -1 marks a line crossing; otherwise lane and line must both be -1.
        if (p.value("zone").toInt() != -1) {
            ++zoneEvents;
            for (const SensorZone &zone : sensor->zones) {
                if (zone.id != p.value("zone").toInt())
                    continue;
                // An end point outside the zone is accepted only if the step was at least as long
                // as the zone is wide. With a width of 2, a step of 2.5 may have jumped right
                // across, but one of 0.8 could not.
                const QPolygonF outline(zone.outline);
                // The front was outside before this step and is inside now (or went through it).
                if (outline.containsPoint(v->previousFront, Qt::OddEvenFill) ||
                    (!outline.containsPoint(v->front, Qt::OddEvenFill) &&
                        QLineF(v->previousFront, v->front).length() < zone.width))
                    faults << QStringLiteral("not an entry ") + key;
            }
            if (p.value("lane").toInt() != -1 || p.value("line").toInt() != -1)
                faults << QStringLiteral("zone with lane or line ") + key;
        } else {
            ++lineEvents;
            bool found = false;
            for (const SensorLine &line : sensor->lines) {
                if (line.lane != p.value("lane").toInt() || line.line != p.value("line").toInt())
                    continue;
                found = true;
                // Both segments must meet between their ends; an unbounded intersection means that
                // only their extensions meet. A vehicle that did not move has a segment of no
                // length and cannot pass.
                if (QLineF(v->previousFront, v->front).intersects(line.segment, nullptr) !=
                    QLineF::BoundedIntersection)
                    faults << QStringLiteral("not a crossing ") + key;
            }
            if (!found)
                faults << QStringLiteral("no such line ") + key;
        }
    });

    // Every vehicle front seen inside a zone must have been reported for that zone, unless it was
    // there already when the reports began.
    QSet<QString> insideZones;
    QSet<QString> insideAtStart;
    // The first pass takes no step and records the starting positions. The second copies that set
    // before its tick, so vehicles that began inside a zone are not expected to have an entry
    // event.
    for (int i = 0; i <= 1200; ++i) {
        if (i == 1)
            insideAtStart = insideZones;
        if (i > 0)
            simulation.tick();
        for (const SimSensor &sensor : simulation.sensors()) {
            for (const SensorZone &zone : sensor.zones) {
                const QPolygonF outline(zone.outline);
                for (int l = 0; l < simulation.traffic().laneCount(); ++l) {
                    for (const Vehicle &v : simulation.traffic().laneVehicles(l)) {
                        // The key has the handler's format for zone events, including the two -1
                        // fields, so that the sets can be subtracted below.
                        if (outline.containsPoint(v.front, Qt::OddEvenFill))
                            insideZones.insert(
                                QStringLiteral("%1/%2/%3/-1/-1").arg(sensor.serial()).arg(v.id).arg(zone.id));
                    }
                }
            }
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 5).join(QLatin1String("; "))));
    // These minimums keep the test from passing on a run with hardly any events.
    QVERIFY(zoneEvents > 50);
    QVERIFY(lineEvents > 50);
    const QSet<QString> missed = insideZones - insideAtStart - seen;
    QVERIFY2(missed.isEmpty(), qPrintable(QStringList(missed.cbegin(), missed.cend()).mid(0, 5).join("; ")));
}

void tst_Simulation::vehiclesStopAtRedAndGoAtGreen()
{
    // Harbour Road (road 0) is green for the first half of each minute, less two seconds all-red.
    Scenario scenario = Scenario::builtIn();
    RoadNetwork network(scenario, QPointF(0, 0));
    TrafficModel traffic(&network, scenario);
    // Steps of 0.05 are not exact in binary, so the summed time may end just short of t; the small
    // slack prevents an extra step. Time only moves forward, so calls must come in rising order of
    // t.
    auto runUntil = [&](double t) {
        while (traffic.time() < t - 1e-9)
            traffic.step(0.05);
    };
    // This is second 55 of the third minute. Road 0 lost its green at second 28, which gives the
    // 27 s mentioned below.
    runUntil(120 + 55);
    QVERIFY(!traffic.isGreen(0));
    QVERIFY(traffic.isGreen(1));

    QList<int> queued; // ids of the first vehicle waiting on each lane
    for (int l = 0; l < network.lanes().size(); ++l) {
        const Lane &lane = network.lanes()[l];
        if (lane.road() != 0)
            continue;
        QCOMPARE(lane.stops.size(), 1);
        const double stop = lane.stops.first();
        for (const Vehicle &v : traffic.laneVehicles(l)) {
            // The position s is the vehicle's middle along the lane, so half the length is added:
            // s = 98 with length 4 puts the front at 100.
            const double front = v.s + v.length / 2;
            // 27 s into red, everyone who ran the amber has cleared the junction.
            QVERIFY2(front < stop + 0.5 || front > stop + 30, qPrintable(QString::number(front - stop)));
            // Only vehicles close to the line count as waiting; those further back may still be
            // rolling up.
            if (front < stop + 0.5 && front > stop - 4) {
                QVERIFY2(v.speed < 0.5, qPrintable(QString::number(v.speed)));
                queued << v.id;
            }
        }
    }
    QVERIFY(!queued.isEmpty());

    runUntil(120 + 60 + 15);
    QVERIFY(traffic.isGreen(0));
    // Queued vehicles are searched for on every lane and measured against the stop line of the
    // lane they are on now. One that has left the network is simply not found, which counts as
    // gone.
    for (int id : queued) {
        for (int l = 0; l < traffic.laneCount(); ++l) {
            for (const Vehicle &v : traffic.laneVehicles(l)) {
                if (v.id == id)
                    QVERIFY2(
                        v.s + v.length / 2 > network.lanes()[l].stops.first() + 20, "still waiting at green");
            }
        }
    }
}

void tst_Simulation::loadModeKeepsEveryVehicleInASector()
{
    Simulation simulation(Scenario::loadTest(4, 2000, 20));
    QCOMPARE(simulation.scenario().cycleMs, 20);
    int pvr = 0;
    // The comparison adds 1 for a match and 0 otherwise. The lambda takes only the signal's first
    // argument, which Qt allows.
    connect(
        &simulation, &Simulation::notification, this, [&](const QString &event) { pvr += event == "pvr"; });
    // The first round checks the starting placement, the second the state after 1000 ticks.
    for (int round = 0; round < 2; ++round) {
        int reported = 0;
        QSet<int> ids;
        for (const SimSensor &sensor : simulation.sensors()) {
            for (const QJsonValue &o : objectList(simulation.objectsMessage(sensor)))
                ids.insert(o.toObject().value("id").toInt());
            reported += objectList(simulation.objectsMessage(sensor)).size();
        }
        QCOMPARE(simulation.traffic().vehicleCount(), 2000);
        // The total and the number of distinct ids together prove that each vehicle is in exactly
        // one report. If one were reported twice and another not at all, the total would still be
        // 2000 but the ids only 1999.
        QCOMPARE(reported, 2000);
        QCOMPARE(ids.size(), 2000);
        for (int i = 0; i < 1000; ++i)
            simulation.tick();
    }
    QVERIFY(pvr > 100);
}

// The guiless main creates a core application, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_Simulation)
#include "tst_simulation.moc"
