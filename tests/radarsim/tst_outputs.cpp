// The files the simulator writes, read back the way their readers read them, and its scenario files.
#include "outputwriter.h"
#include "scenario.h"
#include "simulation.h"

#include "host/qkolvar.h"

#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainterPath>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>
#include <QtMath>

#include <cmath>

namespace {

// A TS data number: decimal commas allowed; a width may carry a unit after a space.
double tsNumber(QString text, bool *ok)
{
    // The text is taken by value because replace changes it in place: "3,5" becomes "3.5" and
    // reads as 3.5.
    return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(ok);
}

double tsWidth(const QDomElement &e, bool *ok)
{
    // Keeps what stands before the first space, so "3,5 m" gives "3,5" and then 3.5. A missing
    // attribute gives an empty text and sets ok to false.
    return tsNumber(e.attribute(QStringLiteral("Width")).section(QLatin1Char(' '), 0, 0), ok);
}

QList<QDomElement> descendants(const QDomElement &parent, const QString &name)
{
    QList<QDomElement> out;
    // Finds elements at any depth below the parent, in document order, which is what lets the
    // tests compare by index.
    const QDomNodeList nodes = parent.elementsByTagName(name);
    for (int i = 0; i < nodes.size(); ++i)
        out.append(nodes.at(i).toElement());
    return out;
}

QPointF geoPoint(const QJsonValue &v)
{
    // The pair is latitude, then longitude, so x holds the latitude. That is the order geoToXY is
    // given elsewhere in these tests.
    return QPointF(v.toArray().at(0).toDouble(), v.toArray().at(1).toDouble());
}

// The band the plug-in draws along a metric polyline, moved by -origin so that clipping works on small
// numbers.
QPainterPath band(const QVector<QPointF> &points, double width, const QPointF &origin)
{
    // The stroke is made from the full metric coordinates and only its outline is moved. Two bands
    // can be intersected only if both were moved by the same origin.
    GeoPolyline line(true);
    for (const QPointF &p : points)
        line.append(p);
    QPolygonF outline;
    for (const QPointF &p : line.stroke(width))
        outline.append(p - origin);
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    return path;
}

// Sums the shoelace formula over the polygons of the intersection. A rectangle of 2 by 1 gives
// twice = 4, hence an area of 2.
double overlapArea(const QPainterPath &a, const QPainterPath &b)
{
    double area = 0;
    for (const QPolygonF &polygon : a.intersected(b).toFillPolygons()) {
        double twice = 0;
        for (int i = 0; i < polygon.size(); ++i) {
            const QPointF &p = polygon[i];
            // The modulo joins the last point to the first; if the polygon already repeats its
            // first point, that extra edge adds nothing.
            const QPointF &q = polygon[(i + 1) % polygon.size()];
            twice += p.x() * q.y() - q.x() * p.y();
        }
        // The sign depends on the direction in which the polygon runs, so it is dropped before
        // adding; otherwise pieces could cancel out.
        area += std::abs(twice) / 2;
    }
    return area;
}

// Takes the smallest distance over the segments. With fewer than two points there is no segment
// and the result is infinity, which fails every "less than" check.
double distanceToPolyline(const QPointF &p, const QVector<QPointF> &points)
{
    double best = qInf();
    for (int i = 0; i + 1 < points.size(); ++i) {
        const QLineF segment(points[i], points[i + 1]);
        const QPointF d = segment.p2() - segment.p1();
        // t is the foot of the perpendicular as a fraction of the segment, held within its ends.
        // For the segment (0,0) to (10,0) and p = (13,4), t is 1.3, becomes 1, and the distance is
        // 5.
        const double t =
            std::clamp(QPointF::dotProduct(p - segment.p1(), d) / QPointF::dotProduct(d, d), 0.0, 1.0);
        best = std::min(best, QLineF(p, segment.p1() + d * t).length());
    }
    return best;
}

// Degrees between the compass bearing from c to p and the compass direction angle.
double offAxis(const QPointF &p, const QPointF &c, double angle)
{
    const QPointF d = p - c;
    // atan2 gets x before y, so 0 is north and angles grow clockwise. The remainder folds the
    // difference across north: a bearing of -175 against an angle of 170 gives -345, which becomes
    // 15. The result lies between 0 and 180.
    return std::abs(std::remainder(qRadiansToDegrees(std::atan2(d.x(), d.y())) - angle, 360.0));
}

// Distance of p beyond the sector's edges; 0 inside.
double outsideSector(const QPointF &p, const SimSensor &sensor)
{
    const double distance = QLineF(sensor.centre(), p).length();
    // Half the sweep lies on either side of the axis, so off is negative inside the two straight
    // edges and positive beyond them.
    const double off = offAxis(p, sensor.centre(), sensor.angle()) - sensor.sweep() / 2.0;
    // The larger of the overshoot past the arc and the perpendicular distance to the straight
    // edge. With a sweep of 40, a point 10 m away and 50 degrees off the axis is 30 degrees past
    // the edge, so 10 * sin(30) = 5 m.
    return std::max(
        {0.0, distance - sensor.radius(), off > 0 ? distance * std::sin(qDegreesToRadians(off)) : 0.0});
}

// Tests for the arc or the line of a straight edge, each within 1 mm. It does not check that the
// point is within the sector's other limits, so callers establish that with outsideSector first.
bool onSectorBoundary(const QPointF &p, const SimSensor &sensor)
{
    const double distance = QLineF(sensor.centre(), p).length();
    const double off = offAxis(p, sensor.centre(), sensor.angle()) - sensor.sweep() / 2.0;
    return std::abs(distance - sensor.radius()) < 1e-3 ||
        std::abs(distance * std::sin(qDegreesToRadians(off))) < 1e-3;
}

// The sign of the side of the polyline's nearest segment on which p lies.
int sideOf(const QPointF &p, const QVector<QPointF> &line)
{
    // The line needs at least two points. When two segments are equally near, as at a shared
    // corner, the earlier one is kept.
    int nearest = 0;
    for (int i = 0; i + 1 < line.size(); ++i) {
        if (distanceToPolyline(p, {line[i], line[i + 1]}) <
            distanceToPolyline(p, {line[nearest], line[nearest + 1]}))
            nearest = i;
    }
    const QPointF d = line[nearest + 1] - line[nearest];
    const QPointF v = p - line[nearest];
    // The cross product is positive to the left of the line's direction: d = (1,0) and v = (0,1)
    // give 1. A point exactly on the line counts as -1. Results compare only for the same line in
    // the same direction.
    return d.x() * v.y() - d.y() * v.x() > 0 ? 1 : -1;
}

} // namespace

// Checks the simulator's output by parsing it again and measuring it against the simulation's own
// geometry. Most tests share one simulation, made in initTestCase and never ticked; a test that
// needs another road or running traffic builds its own from inline JSON. The helpers above turn
// lanes and zones into bands, so coverage can be tested as an area and position as a distance.
class tst_Outputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tsDataLandsOnTheSimulatedLanesAndZones_data();
    void tsDataLandsOnTheSimulatedLanesAndZones();
    void sensorLanesAreItsOwnApproach_data();
    void sensorLanesAreItsOwnApproach();
    void noZoneIsCoveredByAnotherSensorsFile();
    void aSensorLookingAcrossTheRoadKeepsTheLanesItCrosses();
    void networkFileHasEveryDetector();
    void writeAllWritesTheFilesAndTheScenarioRoundTrips();
    void badScenarioFiles_data();
    void badScenarioFiles();
    void explicitZonesAndLinesOfAScenarioFile();

private:
    // Tests hold references to sensors inside this object, so it must not be replaced while one is
    // running.
    std::unique_ptr<Simulation> m_simulation;
};

void tst_Outputs::initTestCase()
{
    // Qt Test runs this before the data functions, which already need the simulation to list its
    // sensors.
    m_simulation = std::make_unique<Simulation>(Scenario::builtIn());
}

void tst_Outputs::tsDataLandsOnTheSimulatedLanesAndZones_data()
{
    QTest::addColumn<QString>("serial");
    // One row for each sensor, so a sensor added to the built-in scenario is covered without a
    // change here.
    for (const SimSensor &sensor : m_simulation->sensors())
        QTest::newRow(qPrintable(sensor.serial())) << sensor.serial();
}

// Follows a reader's path through the XML: find the sensor and its local position, build the
// transform to metric coordinates, then place each lane and zone with it and compare with the
// simulated one.
void tst_Outputs::tsDataLandsOnTheSimulatedLanesAndZones()
{
    QFETCH(QString, serial);
    const SimSensor &sensor = *m_simulation->sensor(serial);

    QDomDocument doc;
    QVERIFY(doc.setContent(OutputWriter::tsData(sensor)));
    const QDomElement root = doc.documentElement();
    const QList<QDomElement> sensors = descendants(root.firstChildElement("DeviceList"), "Sensor");
    QCOMPARE(sensors.size(), 1);
    // Only the file's side is put in upper case, so the file may use either case while the
    // simulator's serial must be in upper case.
    QCOMPARE(sensors[0].attribute("SerialNumber").toUpper(), serial);
    const QDomElement position = sensors[0].firstChildElement("Position").firstChildElement("LocalCoord");
    bool okX = false, okY = false;
    const QPointF origin(tsNumber(position.attribute("X"), &okX), tsNumber(position.attribute("Y"), &okY));
    QVERIFY(okX && okY);
    QCOMPARE(origin, sensor.tsOrigin());

    // A local point is placed relative to the sector's map position, turned by its integer angle.
    const QVariantMap map = sensor.sensorMap();
    const QPointF s = geoToXY(QPointF(map.value("lat").toDouble(), map.value("lon").toDouble()));
    // QTransform applies the last call first: a point is moved by -origin, then turned, then moved
    // to s. With an angle of 90, the local point origin + (1,0) lands on s + (0,1). Changing the
    // order of the calls would turn points about the wrong centre.
    const QTransform toMetric = QTransform()
                                    .translate(s.x(), s.y())
                                    .rotate(map.value("angle").toInt())
                                    .translate(-origin.x(), -origin.y());
    auto points = [&](const QDomElement &e) {
        QVector<QPointF> out;
        for (const QDomElement &c : descendants(e, "LocalCoord")) {
            bool ok1 = false, ok2 = false;
            out.append(
                toMetric.map(QPointF(tsNumber(c.attribute("X"), &ok1), tsNumber(c.attribute("Y"), &ok2))));
            // A coordinate that cannot be read adds an extra NaN point, so the sizes differ and
            // compare reports a mismatch instead of accepting a value read as 0.
            if (!ok1 || !ok2)
                out.append(QPointF(qQNaN(), qQNaN()));
        }
        return out;
    };
    auto compare = [](const QVector<QPointF> &read, const QVector<QPointF> &simulated) {
        if (read.size() != simulated.size())
            return false;
        for (int i = 0; i < read.size(); ++i) {
            // Written as "not less than" so that a NaN distance, for which every comparison is
            // false, also counts as a mismatch. The tolerance is 1 mm.
            if (!(QLineF(read[i], simulated[i]).length() < 1e-3))
                return false;
        }
        return true;
    };

    const QList<QDomElement> lanes = descendants(root.firstChildElement("Lanes"), "Lane");
    QCOMPARE(lanes.size(), sensor.lanes.size());
    // Without this an empty list on both sides would pass the size check and skip the loop.
    QVERIFY(!lanes.isEmpty());
    for (int i = 0; i < lanes.size(); ++i) {
        QVERIFY2(compare(points(lanes[i]), sensor.lanes[i].points), qPrintable(QString::number(i)));
        bool ok = false;
        QCOMPARE(tsWidth(lanes[i], &ok), sensor.lanes[i].width);
        QVERIFY(ok);
        // Pins the exact spelling, with decimal comma and unit; the numeric check above would
        // accept "3.5" just as well.
        QCOMPARE(lanes[i].attribute("Width"), QStringLiteral("3,5 m"));
    }
    const QList<QDomElement> zones = descendants(root.firstChildElement("ZoneList"), "Zone");
    QCOMPARE(zones.size(), sensor.zones.size());
    QVERIFY(!zones.isEmpty());
    for (int i = 0; i < zones.size(); ++i) {
        // Zones are matched by position in the list, so the file has to keep the simulation's
        // order as well as its ids.
        QCOMPARE(zones[i].attribute("ID"), QString::number(sensor.zones[i].id));
        QCOMPARE(zones[i].attribute("Name"), sensor.zones[i].name);
        bool ok = false;
        QCOMPARE(tsWidth(zones[i], &ok), sensor.zones[i].width);
        QVERIFY(ok);
        QVERIFY(compare(points(zones[i]), sensor.zones[i].points));
    }
}

void tst_Outputs::sensorLanesAreItsOwnApproach_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("road");
    // The second column is the index of the road in the scenario along which the sensor looks, and
    // the other road is the one that crosses it.
    QTest::newRow("A7, east arm") << "A7" << 0;
    QTest::newRow("B12, south arm, overlooking the north arm") << "B12" << 1;
    QTest::newRow("C3, west arm") << "C3" << 0;
    QTest::newRow("D5, north arm") << "D5" << 1;
}

void tst_Outputs::sensorLanesAreItsOwnApproach()
{
    QFETCH(QString, serial);
    QFETCH(int, road);
    const SimSensor &sensor = *m_simulation->sensor(serial);
    const RoadNetwork &network = m_simulation->network();
    const Scenario &scenario = m_simulation->scenario();
    const QPointF origin = network.origin();

    // The four lanes of the road along its axis, none of the road crossing its sector.
    QSet<int> networkLanes;
    for (const SensorLane &lane : sensor.lanes) {
        networkLanes.insert(lane.networkLane);
        QCOMPARE(network.lanes()[lane.networkLane].road(), road);
    }
    // The set drops duplicates, so four here together with four in the list below means four
    // different network lanes.
    QCOMPARE(networkLanes.size(), 4);
    QCOMPARE(sensor.lanes.size(), 4);

    for (int n = 0; n < sensor.lanes.size(); ++n) {
        const SensorLane &lane = sensor.lanes[n];
        const QString where = QStringLiteral("lane %1").arg(n + 1);
        QVERIFY(lane.points.size() >= 2);
        for (const QPointF &p : lane.points)
            QVERIFY2(outsideSector(p, sensor) < 1e-3, qPrintable(where));
        // On the sensor's side of the crossing road, clear of its carriageway.
        const QVector<QPointF> crossing = network.toMetric(scenario.roads[1 - road].points);
        // The other road is 1 - road, which works for a scenario of exactly two roads. Its band
        // has the width of the whole road, not of one lane.
        const QPainterPath carriageway = band(crossing, scenario.roads[1 - road].width(), origin);
        // The sensor's own position decides which side is right, so the check holds for an arm on
        // either side of the crossing.
        for (const QPointF &p : lane.points)
            QCOMPARE(sideOf(p, crossing), sideOf(sensor.centre(), crossing));
        // The centre line alone could be clear while the lane's edge reaches in, hence the check
        // on the full width. The small allowance absorbs rounding where the two bands touch.
        QVERIFY2(overlapArea(band(lane.points, lane.width, origin), carriageway) < 1e-4, qPrintable(where));
        // Clipped: each end lies on the sector's edge, or 5 cm further would reach the carriageway.
        for (const bool last : {false, true}) {
            // Works on a copy, reversed for the last point, so that the end under test is always
            // points[0] and its neighbour points[1].
            QVector<QPointF> points = lane.points;
            if (last)
                std::reverse(points.begin(), points.end());
            // An end on the sector's edge is as far out as it can be. The loop above has already
            // shown that the point is not outside the sector.
            if (onSectorBoundary(points[0], sensor))
                continue;
            // Runs from the neighbour to the end, so its direction leads away from the lane. An
            // end at (12,0) with its neighbour at (10,0) moves to (12.05,0).
            const QLineF outwards(points[1], points[0]);
            points[0] += (outwards.p2() - outwards.p1()) / outwards.length() * 0.05;
            // This shows that the lane was not cut too short. A lane 3.5 m wide that stops right
            // at the carriageway gains up to 3.5 * 0.05 = 0.175 square metres of overlap, far
            // above the threshold.
            QVERIFY2(overlapArea(band(points, lane.width, origin), carriageway) > 1e-4,
                qPrintable(where + (last ? " last point" : " first point")));
        }
    }

    // Its zones and lines lie on its lanes.
    QVERIFY(!sensor.zones.isEmpty());
    for (const SensorZone &zone : sensor.zones) {
        bool onLane = false;
        for (const SensorLane &lane : sensor.lanes) {
            // All points of the zone must lie on the same lane; a zone whose points are spread
            // over two lanes fails.
            onLane = onLane || std::all_of(zone.points.cbegin(), zone.points.cend(), [&](const QPointF &p) {
                return distanceToPolyline(p, lane.points) < 1e-3;
            });
        }
        QVERIFY2(onLane, qPrintable(zone.name));
    }
    QCOMPARE(sensor.lines.size(), 4);
    for (const SensorLine &line : sensor.lines) {
        // Lane numbers in lines start at 1. The range is checked first because the next statement
        // uses the number, less one, as an index.
        QVERIFY(line.lane >= 1 && line.lane <= sensor.lanes.size());
        QVERIFY(distanceToPolyline(line.segment.center(), sensor.lanes[line.lane - 1].points) < 1e-3);
    }
}

void tst_Outputs::noZoneIsCoveredByAnotherSensorsFile()
{
    // Whatever order the files are drawn in, no other file's lane or zone lies over a zone.
    const QPointF origin = m_simulation->network().origin();
    // Collects every covered zone before failing, so one run names all the pairs at fault.
    QStringList covered;
    int zones = 0;
    for (const SimSensor &sensor : m_simulation->sensors()) {
        for (const SensorZone &zone : sensor.zones) {
            ++zones;
            // Made once for each zone and reused against all other sensors.
            const QPainterPath zoneBand = band(zone.points, zone.width, origin);
            for (const SimSensor &other : m_simulation->sensors()) {
                if (other.serial() == sensor.serial())
                    continue;
                // Adds up lanes and zones of the other sensor. Where these overlap each other an
                // area counts twice, which does no harm as only zero or not zero matters.
                double area = 0;
                for (const SensorLane &lane : other.lanes)
                    area += overlapArea(zoneBand, band(lane.points, lane.width, origin));
                for (const SensorZone &otherZone : other.zones)
                    area += overlapArea(zoneBand, band(otherZone.points, otherZone.width, origin));
                if (area > 1e-4)
                    covered << QStringLiteral("%1 zone %2 under %3")
                                   .arg(sensor.serial())
                                   .arg(zone.id)
                                   .arg(other.serial());
            }
        }
    }
    QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QLatin1String(", "))));
    // Four sensors with four lanes each make 16; this also keeps the test from passing with no
    // zones at all.
    QVERIFY(zones >= 16); // at least one on every lane of every sensor
}

void tst_Outputs::aSensorLookingAcrossTheRoadKeepsTheLanesItCrosses()
{
    // Lanes at y = -1.75 (eastbound) and 1.75 (westbound), seen from 30 m south with a sweep of 40.
    const QByteArray json = R"({
        "signalPeriod": 0, "warmUp": 0,
        "roads": [{"name": "Straight", "points": [[-200, 0], [200, 0]], "lanesForward": 1, "lanesBackward": 1}],
        "sensors": [{"serial": "S1", "position": [0, -30], "angle": 0, "sweep": 40, "radius": 100,
                     "autoZones": true}]
    })";
    Scenario scenario;
    QString error;
    QVERIFY2(Scenario::fromJson(json, &scenario, &error), qPrintable(error));
    Simulation simulation(scenario);
    const SimSensor &sensor = *simulation.sensor("S1");
    const QPointF origin = simulation.network().origin();
    // Both lanes run across the view and are still kept, since the road is the only one here.
    QCOMPARE(sensor.lanes.size(), 2);
    // Each one clipped to the sector's edges, in driving direction.
    const double tan20 = std::tan(qDegreesToRadians(20.0));
    // The half sweep of 20 degrees sets the ends. The eastbound lane is 30 - 1.75 = 28.25 m ahead,
    // so it is cut at 28.25 * tan(20), about 10.28 m to either side; the westbound one is 31.75 m
    // ahead and cut at about 11.56 m. These points are nearer than the radius of 100, so the arc
    // plays no part.
    const QVector<QPointF> eastbound {QPointF(-28.25 * tan20, -1.75), QPointF(28.25 * tan20, -1.75)};
    const QVector<QPointF> westbound {QPointF(31.75 * tan20, 1.75), QPointF(-31.75 * tan20, 1.75)};
    for (int n = 0; n < 2; ++n) {
        const QVector<QPointF> &expected = n == 0 ? eastbound : westbound;
        const QVector<QPointF> &points = sensor.lanes[n].points;
        // Subtracting the origin brings the metric points back to the scenario's own coordinates.
        // First and last are compared separately, so a lane running the wrong way fails.
        QVERIFY(QLineF(points.first() - origin, expected.first()).length() < 1e-3);
        QVERIFY(QLineF(points.last() - origin, expected.last()).length() < 1e-3);
    }
    // Zones and lines go only on lanes along the axis.
    QVERIFY(sensor.zones.isEmpty());
    // The scenario asks for autoZones, so it is the direction of the lanes that leaves both lists
    // empty.
    QVERIFY(sensor.lines.isEmpty());
}

void tst_Outputs::networkFileHasEveryDetector()
{
    const QJsonObject network = QJsonDocument::fromJson(OutputWriter::network(*m_simulation)).object();
    QCOMPARE(network.value("centralMeridian").toDouble(), 8.54);
    QCOMPARE(geoPoint(network.value("center")), QPointF(47.37, 8.54));

    const QJsonArray roads = network.value("roads").toArray();
    QCOMPARE(roads.size(), 2);
    QCOMPARE(roads[0].toObject().value("name").toString(), QStringLiteral("Harbour Road"));
    // Four lanes of 3.5 m.
    QCOMPARE(roads[0].toObject().value("width").toDouble(), 14.0);
    // Converts the written latitude and longitude back to metres, so the comparison covers the
    // conversion and its precision in the file, to 1 mm.
    const QPointF firstRoadPoint = geoToXY(geoPoint(roads[0].toObject().value("points").toArray().first()));
    QVERIFY(
        QLineF(firstRoadPoint, m_simulation->network().toMetric(m_simulation->scenario().roads[0].points[0]))
            .length() < 1e-3);

    // Keyed by name, so the order of detectors in the file is free. A name that is absent gives an
    // empty array, which the checks below reject.
    QHash<QString, QJsonArray> detectors;
    for (const QJsonValue &d : network.value("detectors").toArray())
        detectors.insert(d.toObject().value("name").toString(), d.toObject().value("outline").toArray());
    QSet<QString> expected;
    for (const SimSensor &sensor : m_simulation->sensors()) {
        for (const SensorZone &zone : sensor.zones) {
            // Zone 1 of sensor A7 gives "smsensA7z1".
            const QString name = QStringLiteral("smsens%1z%2").arg(sensor.serial()).arg(zone.id);
            expected.insert(name);
            const QJsonArray outline = detectors.value(name);
            QCOMPARE(outline.size(), zone.outline.size());
            for (int i = 0; i < outline.size(); ++i)
                QVERIFY(QLineF(geoToXY(geoPoint(outline[i])), zone.outline[i]).length() < 1e-3);
        }
        for (const SensorLine &line : sensor.lines) {
            const QString name =
                QStringLiteral("smsens%1l%2l%3").arg(sensor.serial()).arg(line.lane).arg(line.line);
            expected.insert(name);
            // A thin band over the line: its centre is the line's midpoint.
            QPointF sum;
            // The mean of the corners is the midpoint only while they lie evenly around it; a
            // repeated closing corner would pull it away.
            for (const QJsonValue &p : detectors.value(name))
                sum += geoToXY(geoPoint(p));
            QVERIFY(!detectors.value(name).isEmpty());
            QVERIFY(QLineF(sum / detectors.value(name).size(), line.segment.center()).length() < 1e-3);
        }
    }
    // Comparing whole sets finds detectors that should not be there as well as missing ones.
    QCOMPARE(QSet<QString>(detectors.keyBegin(), detectors.keyEnd()), expected);
    QVERIFY(expected.contains("smsensA7z1"));
    // Lines count the lanes of the sensor's own file: B12 has Mill Street's four.
    QVERIFY(expected.contains("smsensB12l4l1"));
    QVERIFY(!expected.contains("smsensB12l5l1"));
}

void tst_Outputs::writeAllWritesTheFilesAndTheScenarioRoundTrips()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Neither folder exists yet, so writeAll has to create both levels.
    const QString out = dir.filePath("out/nested");
    QString error;
    QVERIFY2(OutputWriter::writeAll(*m_simulation, out, &error), qPrintable(error));
    for (const char *name : {"A7.xml", "B12.xml", "C3.xml", "D5.xml", "network.json"})
        QVERIFY2(QFile::exists(out + "/" + name), name);

    QFile file(out + "/scenario.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    Scenario read;
    QVERIFY2(Scenario::fromJson(file.readAll(), &read, &error), qPrintable(error));
    // Comparing the serialised forms covers every field that toJson writes, without listing them
    // here.
    QCOMPARE(read.toJson(), m_simulation->scenario().toJson());
    QCOMPARE(read.sensors.size(), 4);
    // JSON has no NaN, so an azimuth that is not a number has to come back as one after the round
    // trip, while a set one keeps its value.
    QVERIFY(std::isnan(read.sensors[0].azimuth));
    QCOMPARE(read.sensors[2].azimuth, 15.0);

    // A folder that cannot be made is an error, not a crash.
    QFile blocker(dir.filePath("blocker"));
    // Opening and closing creates an ordinary file, and no folder can be made beneath a file,
    // whatever the user's rights.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!OutputWriter::writeAll(*m_simulation, dir.filePath("blocker/out"), &error));
    QVERIFY(!error.isEmpty());
}

void tst_Outputs::badScenarioFiles_data()
{
    QTest::addColumn<QByteArray>("json");
    // Holds a part of the expected message, not all of it, so the wording around it may change.
    QTest::addColumn<QString>("error");

    // A valid road, used by default so that the sensor is the only thing wrong in a row.
    const QByteArray road = R"({"name": "R", "points": [[0, 0], [100, 0]]})";
    auto with = [&](const QByteArray &sensors, const QByteArray &roads = QByteArray()) {
        // isNull tells an argument left out from one that is given, so a row can supply its own
        // broken road.
        return "{\"roads\": [" + (roads.isNull() ? road : roads) + "], \"sensors\": [" + sensors + "]}";
    };
    // Plain literals are stored as QString, so JSON for the first column must be a QByteArray,
    // here by a cast and elsewhere as the result of with.
    QTest::newRow("not JSON") << QByteArray("{") << "not valid JSON";
    QTest::newRow("a list") << QByteArray("[]") << "must be a JSON object";
    QTest::newRow("no position") << with(R"({"serial": "A1"})") << "\"position\"";
    // The serial becomes a file name, as in A7.xml, so it must not be able to lead to another
    // folder.
    QTest::newRow("serial with a path")
        << with(R"({"serial": "../A1", "position": [0, 0]})") << "must be 1 to 32";
    // The positions differ, so the serial is the only clash.
    QTest::newRow("same serial twice")
        << with(R"({"serial": "A1", "position": [0, 0]}, {"serial": "A1", "position": [5, 0]})")
        << "used twice";
    QTest::newRow("fractional angle")
        << with(R"({"serial": "A1", "position": [0, 0], "angle": 1.5})") << "integers";
    QTest::newRow("zero radius") << with(R"({"serial": "A1", "position": [0, 0], "radius": 0})") << "radius";
    QTest::newRow("road of one point") << with("", R"({"name": "R", "points": [[0, 0]]})") << "two points";
    QTest::newRow("road without lanes")
        << with("", R"({"name": "R", "points": [[0, 0], [1, 0]], "lanesForward": 0, "lanesBackward": 0})")
        << "lanes";
    QTest::newRow("line of three points")
        << with(
               R"({"serial": "A1", "position": [0, 0], "lines": [{"lane": 1, "line": 1, "points": [[0,0],[1,0],[2,0]]}]})")
        << "two \"points\"";
    // Has neither roads nor sensors, yet the message must be about the cycle.
    QTest::newRow("cycle too short") << QByteArray(R"({"cycleMs": 1})") << "cycleMs";
}

void tst_Outputs::badScenarioFiles()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    Scenario scenario;
    // Marks the scenario before the call. A parser that filled it in step by step before failing
    // would change the count checked at the end.
    scenario.sensors.append(ScenarioSensor());
    QString message;
    QVERIFY(!Scenario::fromJson(json, &scenario, &message));
    QVERIFY2(message.contains(error), qPrintable(message));
    QCOMPARE(scenario.sensors.size(), 1); // untouched
}

// Runs live traffic over one zone and one line given by hand, gathers the events by vehicle, and
// then checks that the same zone reaches the XML with its own id and name.
void tst_Outputs::explicitZonesAndLinesOfAScenarioFile()
{
    // One eastbound lane at y = -1.75; a zone and a line across it, 60 and 80 m along.
    const QByteArray json = R"({
        "signalPeriod": 0, "warmUp": 0, "seed": 7,
        "roads": [{"name": "Straight", "points": [[-100, 0], [200, 0]], "lanesForward": 1, "lanesBackward": 0,
                   "vehiclesPerHour": 1800}],
        "sensors": [{"serial": "X1", "position": [-90, 10], "angle": 95, "sweep": 40, "radius": 250,
                     "zones": [{"id": 42, "name": "Gate", "width": 3, "points": [[-40, -1.75], [-36, -1.75]]}],
                     "lines": [{"lane": 1, "line": 7, "points": [[-20, -4], [-20, 0.5]]}]}]
    })";
    Scenario scenario;
    QString error;
    QVERIFY2(Scenario::fromJson(json, &scenario, &error), qPrintable(error));
    Simulation simulation(scenario);
    // Keeps a second entry of the same vehicle as another item, which is what makes repeats
    // visible later.
    QMultiHash<int, int> zoneEntries; // vehicle -> zone
    // A set, so its size is the number of different vehicles that crossed.
    QSet<int> lineCrossings;
    // Connected before the first tick so that no event is missed. Both objects live in one thread,
    // so the slot runs inside tick and the containers are complete when the loop ends. A failed
    // check returns from this lambda only, but the test is still marked as failed.
    connect(&simulation, &Simulation::notification, this, [&](const QString &event, const QString &message) {
        if (event != "pvr")
            return;
        const QJsonObject p = QJsonDocument::fromJson(message.toUtf8()).object().value("params").toObject();
        QCOMPARE(p.value("sens_id").toString(), QStringLiteral("X1"));
        // A zone of -1 marks the crossing of a line, and only then are lane and line checked;
        // otherwise the event is an entry into a zone.
        if (p.value("zone").toInt() == -1) {
            QCOMPARE(p.value("lane").toInt(), 1);
            QCOMPARE(p.value("line").toInt(), 7);
            lineCrossings.insert(p.value("obj_id").toInt());
        } else {
            QCOMPARE(p.value("zone").toInt(), 42);
            zoneEntries.insert(p.value("obj_id").toInt(), 42);
        }
    });
    // Runs 1200 ticks. At 1800 vehicles an hour one is due every two seconds on average.
    for (int i = 0; i < 60 * 20; ++i)
        simulation.tick();
    // Comes before the uniqueness check, which an empty hash would pass.
    QVERIFY(zoneEntries.size() >= 5);
    // Each vehicle enters the zone once and crosses the line once.
    QCOMPARE(zoneEntries.uniqueKeys().size(), zoneEntries.size());
    QVERIFY(lineCrossings.size() >= 5);

    QDomDocument doc;
    QVERIFY(doc.setContent(OutputWriter::tsData(*simulation.sensor("X1"))));
    const QList<QDomElement> zones = descendants(doc.documentElement().firstChildElement("ZoneList"), "Zone");
    QCOMPARE(zones.size(), 1);
    QCOMPARE(zones[0].attribute("ID"), QStringLiteral("42"));
    QCOMPARE(zones[0].attribute("Name"), QStringLiteral("Gate"));
}

// Runs without a GUI application object; the painter paths and transforms used here are plain
// geometry and need none. The moc include that follows is required because a class with Q_OBJECT
// is defined in this source file.
QTEST_GUILESS_MAIN(tst_Outputs)
#include "tst_outputs.moc"
