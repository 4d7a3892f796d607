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
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

namespace {

// A TS data number: decimal commas allowed; a width may carry a unit after a space.
double tsNumber(QString text, bool *ok)
{
    return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(ok);
}

double tsWidth(const QDomElement &e, bool *ok)
{
    return tsNumber(e.attribute(QStringLiteral("Width")).section(QLatin1Char(' '), 0, 0), ok);
}

QList<QDomElement> descendants(const QDomElement &parent, const QString &name)
{
    QList<QDomElement> out;
    const QDomNodeList nodes = parent.elementsByTagName(name);
    for (int i = 0; i < nodes.size(); ++i)
        out.append(nodes.at(i).toElement());
    return out;
}

QPointF geoPoint(const QJsonValue &v)
{
    return QPointF(v.toArray().at(0).toDouble(), v.toArray().at(1).toDouble());
}

} // namespace

class tst_Outputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tsDataLandsOnTheSimulatedLanesAndZones_data();
    void tsDataLandsOnTheSimulatedLanesAndZones();
    void networkFileHasEveryDetector();
    void writeAllWritesTheFilesAndTheScenarioRoundTrips();
    void badScenarioFiles_data();
    void badScenarioFiles();
    void explicitZonesAndLinesOfAScenarioFile();

private:
    std::unique_ptr<Simulation> m_simulation;
};

void tst_Outputs::initTestCase()
{
    m_simulation = std::make_unique<Simulation>(Scenario::builtIn());
}

void tst_Outputs::tsDataLandsOnTheSimulatedLanesAndZones_data()
{
    QTest::addColumn<QString>("serial");
    for (const SimSensor &sensor : m_simulation->sensors())
        QTest::newRow(qPrintable(sensor.serial())) << sensor.serial();
}

void tst_Outputs::tsDataLandsOnTheSimulatedLanesAndZones()
{
    QFETCH(QString, serial);
    const SimSensor &sensor = *m_simulation->sensor(serial);

    QDomDocument doc;
    QVERIFY(doc.setContent(OutputWriter::tsData(sensor)));
    const QDomElement root = doc.documentElement();
    const QList<QDomElement> sensors = descendants(root.firstChildElement("DeviceList"), "Sensor");
    QCOMPARE(sensors.size(), 1);
    QCOMPARE(sensors[0].attribute("SerialNumber").toUpper(), serial);
    const QDomElement position = sensors[0].firstChildElement("Position").firstChildElement("LocalCoord");
    bool okX = false, okY = false;
    const QPointF origin(tsNumber(position.attribute("X"), &okX), tsNumber(position.attribute("Y"), &okY));
    QVERIFY(okX && okY);
    QCOMPARE(origin, sensor.tsOrigin());

    // A local point is placed relative to the sector's map position, turned by its integer angle.
    const QVariantMap map = sensor.sensorMap();
    const QPointF s = geoToXY(QPointF(map.value("lat").toDouble(), map.value("lon").toDouble()));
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
            if (!ok1 || !ok2)
                out.append(QPointF(qQNaN(), qQNaN()));
        }
        return out;
    };
    auto compare = [](const QVector<QPointF> &read, const QVector<QPointF> &simulated) {
        if (read.size() != simulated.size())
            return false;
        for (int i = 0; i < read.size(); ++i) {
            if (!(QLineF(read[i], simulated[i]).length() < 1e-3))
                return false;
        }
        return true;
    };

    const QList<QDomElement> lanes = descendants(root.firstChildElement("Lanes"), "Lane");
    QCOMPARE(lanes.size(), sensor.lanes.size());
    QVERIFY(!lanes.isEmpty());
    for (int i = 0; i < lanes.size(); ++i) {
        QVERIFY2(compare(points(lanes[i]), sensor.lanes[i].points), qPrintable(QString::number(i)));
        bool ok = false;
        QCOMPARE(tsWidth(lanes[i], &ok), sensor.lanes[i].width);
        QVERIFY(ok);
        QCOMPARE(lanes[i].attribute("Width"), QStringLiteral("3,5 m"));
    }
    const QList<QDomElement> zones = descendants(root.firstChildElement("ZoneList"), "Zone");
    QCOMPARE(zones.size(), sensor.zones.size());
    QVERIFY(!zones.isEmpty());
    for (int i = 0; i < zones.size(); ++i) {
        QCOMPARE(zones[i].attribute("ID"), QString::number(sensor.zones[i].id));
        QCOMPARE(zones[i].attribute("Name"), sensor.zones[i].name);
        bool ok = false;
        QCOMPARE(tsWidth(zones[i], &ok), sensor.zones[i].width);
        QVERIFY(ok);
        QVERIFY(compare(points(zones[i]), sensor.zones[i].points));
    }
}

void tst_Outputs::networkFileHasEveryDetector()
{
    const QJsonObject network = QJsonDocument::fromJson(OutputWriter::network(*m_simulation)).object();
    QCOMPARE(network.value("centralMeridian").toDouble(), 8.54);
    QCOMPARE(geoPoint(network.value("center")), QPointF(47.37, 8.54));

    const QJsonArray roads = network.value("roads").toArray();
    QCOMPARE(roads.size(), 2);
    QCOMPARE(roads[0].toObject().value("name").toString(), QStringLiteral("Harbour Road"));
    QCOMPARE(roads[0].toObject().value("width").toDouble(), 14.0);
    const QPointF firstRoadPoint = geoToXY(geoPoint(roads[0].toObject().value("points").toArray().first()));
    QVERIFY(
        QLineF(firstRoadPoint, m_simulation->network().toMetric(m_simulation->scenario().roads[0].points[0]))
            .length() < 1e-3);

    QHash<QString, QJsonArray> detectors;
    for (const QJsonValue &d : network.value("detectors").toArray())
        detectors.insert(d.toObject().value("name").toString(), d.toObject().value("outline").toArray());
    QSet<QString> expected;
    for (const SimSensor &sensor : m_simulation->sensors()) {
        for (const SensorZone &zone : sensor.zones) {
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
            for (const QJsonValue &p : detectors.value(name))
                sum += geoToXY(geoPoint(p));
            QVERIFY(!detectors.value(name).isEmpty());
            QVERIFY(QLineF(sum / detectors.value(name).size(), line.segment.center()).length() < 1e-3);
        }
    }
    QCOMPARE(QSet<QString>(detectors.keyBegin(), detectors.keyEnd()), expected);
    QVERIFY(expected.contains("smsensA7z1"));
    QVERIFY(expected.contains("smsensB12l5l1"));
}

void tst_Outputs::writeAllWritesTheFilesAndTheScenarioRoundTrips()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath("out/nested");
    QString error;
    QVERIFY2(OutputWriter::writeAll(*m_simulation, out, &error), qPrintable(error));
    for (const char *name : {"A7.xml", "B12.xml", "C3.xml", "D5.xml", "network.json"})
        QVERIFY2(QFile::exists(out + "/" + name), name);

    QFile file(out + "/scenario.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    Scenario read;
    QVERIFY2(Scenario::fromJson(file.readAll(), &read, &error), qPrintable(error));
    QCOMPARE(read.toJson(), m_simulation->scenario().toJson());
    QCOMPARE(read.sensors.size(), 4);
    QVERIFY(std::isnan(read.sensors[0].azimuth));
    QCOMPARE(read.sensors[2].azimuth, 15.0);

    // A folder that cannot be made is an error, not a crash.
    QFile blocker(dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!OutputWriter::writeAll(*m_simulation, dir.filePath("blocker/out"), &error));
    QVERIFY(!error.isEmpty());
}

void tst_Outputs::badScenarioFiles_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    const QByteArray road = R"({"name": "R", "points": [[0, 0], [100, 0]]})";
    auto with = [&](const QByteArray &sensors, const QByteArray &roads = QByteArray()) {
        return "{\"roads\": [" + (roads.isNull() ? road : roads) + "], \"sensors\": [" + sensors + "]}";
    };
    QTest::newRow("not JSON") << QByteArray("{") << "not valid JSON";
    QTest::newRow("a list") << QByteArray("[]") << "must be a JSON object";
    QTest::newRow("no position") << with(R"({"serial": "A1"})") << "\"position\"";
    QTest::newRow("serial with a path")
        << with(R"({"serial": "../A1", "position": [0, 0]})") << "must be 1 to 32";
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
    QTest::newRow("cycle too short") << QByteArray(R"({"cycleMs": 1})") << "cycleMs";
}

void tst_Outputs::badScenarioFiles()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    Scenario scenario;
    scenario.sensors.append(ScenarioSensor());
    QString message;
    QVERIFY(!Scenario::fromJson(json, &scenario, &message));
    QVERIFY2(message.contains(error), qPrintable(message));
    QCOMPARE(scenario.sensors.size(), 1); // untouched
}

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
    QMultiHash<int, int> zoneEntries; // vehicle -> zone
    QSet<int> lineCrossings;
    connect(&simulation, &Simulation::notification, this, [&](const QString &event, const QString &message) {
        if (event != "pvr")
            return;
        const QJsonObject p = QJsonDocument::fromJson(message.toUtf8()).object().value("params").toObject();
        QCOMPARE(p.value("sens_id").toString(), QStringLiteral("X1"));
        if (p.value("zone").toInt() == -1) {
            QCOMPARE(p.value("lane").toInt(), 1);
            QCOMPARE(p.value("line").toInt(), 7);
            lineCrossings.insert(p.value("obj_id").toInt());
        } else {
            QCOMPARE(p.value("zone").toInt(), 42);
            zoneEntries.insert(p.value("obj_id").toInt(), 42);
        }
    });
    for (int i = 0; i < 60 * 20; ++i)
        simulation.tick();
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

QTEST_GUILESS_MAIN(tst_Outputs)
#include "tst_outputs.moc"
