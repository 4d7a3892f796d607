/*
 * Builds, parses, checks and writes the simulator's scenarios. fromJson fills a scratch Scenario
 * through the helpers at the top, in which an absent optional number keeps the struct's default,
 * then runs validate and hands the result over only when every step has passed. The road and
 * sensor parsers return an error text, empty for success, while the smaller helpers return a bool.
 * builtIn and loadTest compose their scenarios in code and do not call validate themselves. toJson
 * writes the keys that fromJson reads, so a scenario can be saved and loaded again.
 */
#include "scenario.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

QJsonArray pointToJson(const QPointF &p)
{
    return QJsonArray {p.x(), p.y()};
}

QJsonArray pointsToJson(const QVector<QPointF> &points)
{
    QJsonArray a;
    for (const QPointF &p : points)
        a.append(pointToJson(p));
    return a;
}

// Accepts exactly two numbers. *p is written before the finite check, so after a false result its
// value must not be used.
bool pointFromJson(const QJsonValue &v, QPointF *p)
{
    const QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != 2 || !a.at(0).isDouble() || !a.at(1).isDouble())
        return false;
    *p = QPointF(a.at(0).toDouble(), a.at(1).toDouble());
    return std::isfinite(p->x()) && std::isfinite(p->y());
}

// An absent key is not an array and so fails, which makes points mandatory wherever this is called
// without a contains test. An empty list passes; the number of points is for the caller or
// validate to check.
bool pointsFromJson(const QJsonValue &v, QVector<QPointF> *points)
{
    if (!v.isArray())
        return false;
    points->clear();
    for (const QJsonValue &item : v.toArray()) {
        QPointF p;
        if (!pointFromJson(item, &p))
            return false;
        points->append(p);
    }
    return true;
}

// Reads an optional number: absent keeps *value; present but not a number fails.
bool readNumber(const QJsonObject &o, const char *key, double *value)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return false;
    *value = v.toDouble();
    return true;
}

// Starts from the current value, so an absent key writes the same number back. 3.0 is accepted and
// 3.5 is refused; the 1e9 bound keeps the cast to int in range.
bool readInt(const QJsonObject &o, const char *key, int *value)
{
    double d = *value;
    if (!readNumber(o, key, &d) || d != std::floor(d) || std::abs(d) > 1e9)
        return false;
    *value = int(d);
    return true;
}

// Reads an optional [low, high] pair by borrowing the point parser, with x as low and y as high.
// The order of the two is not checked here: validate refuses a road whose high end is below the
// low one.
bool readRange(const QJsonObject &o, const char *key, double *low, double *high)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    QPointF p;
    if (!pointFromJson(v, &p))
        return false;
    *low = p.x();
    *high = p.y();
    return true;
}

// Returns an error text, or an empty string on success. The name comes first because the error
// texts quote it. Only the points are required; every other number keeps its ScenarioRoad default
// when absent.
QString roadFromJson(const QJsonObject &o, ScenarioRoad *road)
{
    road->name = o.value(QLatin1String("name")).toString();
    if (!pointsFromJson(o.value(QLatin1String("points")), &road->points))
        return QStringLiteral("road \"%1\": \"points\" must be a list of [x, y]").arg(road->name);
    if (!readInt(o, "lanesForward", &road->lanesForward) ||
        !readInt(o, "lanesBackward", &road->lanesBackward) || !readNumber(o, "laneWidth", &road->laneWidth) ||
        !readNumber(o, "vehiclesPerHour", &road->vehiclesPerHour) ||
        !readRange(o, "speed", &road->minSpeed, &road->maxSpeed) ||
        !readRange(o, "length", &road->minLength, &road->maxLength))
        return QStringLiteral("road \"%1\": a value has the wrong type").arg(road->name);
    return {};
}

QString sensorFromJson(const QJsonObject &o, ScenarioSensor *sensor)
{
    sensor->serial = o.value(QLatin1String("serial")).toString();
    const QString where = QStringLiteral("sensor \"%1\": ").arg(sensor->serial);
    if (!pointFromJson(o.value(QLatin1String("position")), &sensor->position))
        return where + QStringLiteral("\"position\" must be [x, y]");
    // pointFromJson fails on an absent key, so the contains test is what makes this one optional.
    if (o.contains(QLatin1String("tsOrigin")) &&
        !pointFromJson(o.value(QLatin1String("tsOrigin")), &sensor->tsOrigin))
        return where + QStringLiteral("\"tsOrigin\" must be [x, y]");
    if (!readInt(o, "angle", &sensor->angle) || !readInt(o, "sweep", &sensor->sweep) ||
        !readNumber(o, "radius", &sensor->radius) || !readNumber(o, "azimuth", &sensor->azimuth))
        return where +
            QStringLiteral("\"angle\" and \"sweep\" must be integers, \"radius\" and \"azimuth\" numbers");
    // Anything but a JSON true or false counts as false here, without an error.
    sensor->autoZones = o.value(QLatin1String("autoZones")).toBool(false);
    // toArray gives an empty list for an absent key, so a sensor without zones or lines is
    // accepted.
    for (const QJsonValue &zv : o.value(QLatin1String("zones")).toArray()) {
        const QJsonObject z = zv.toObject();
        ScenarioZone zone;
        zone.name = z.value(QLatin1String("name")).toString();
        // An absent id or width keeps the default of 0 or 3.0; only the points must be there.
        if (!readInt(z, "id", &zone.id) || !readNumber(z, "width", &zone.width) ||
            !pointsFromJson(z.value(QLatin1String("points")), &zone.points))
            return where + QStringLiteral("a zone needs an integer \"id\", a \"width\" and \"points\"");
        sensor->zones.append(zone);
    }
    for (const QJsonValue &lv : o.value(QLatin1String("lines")).toArray()) {
        const QJsonObject l = lv.toObject();
        ScenarioLine line;
        // validate does not look at lines, so this is where a line is held to exactly two points.
        if (!readInt(l, "lane", &line.lane) || !readInt(l, "line", &line.line) ||
            !pointsFromJson(l.value(QLatin1String("points")), &line.points) || line.points.size() != 2)
            return where + QStringLiteral("a line needs integer \"lane\" and \"line\" and two \"points\"");
        sensor->lines.append(line);
    }
    return {};
}

} // namespace

Scenario Scenario::builtIn()
{
    Scenario s;
    // Harbour Road runs west-south-west to east-north-east, Mill Street south to north; they cross at the
    // centre.
    const double eastWest = qDegreesToRadians(78.0);
    // The end points lie 320 m from the centre on the compass bearing of 78 degrees, sine for east
    // and cosine for north: about (-313, -66.5) and (313, 66.5).
    ScenarioRoad harbour;
    harbour.name = QStringLiteral("Harbour Road");
    harbour.points = {QPointF(-320 * std::sin(eastWest), -320 * std::cos(eastWest)),
        QPointF(320 * std::sin(eastWest), 320 * std::cos(eastWest))};
    harbour.vehiclesPerHour = 1100;
    ScenarioRoad mill;
    mill.name = QStringLiteral("Mill Street");
    mill.points = {QPointF(-16, -300), QPointF(16, 300)};
    mill.vehiclesPerHour = 700;
    mill.maxSpeed = 14;
    s.roads = {harbour, mill};

    // Angles are compass bearings, 0 for north and 90 for east, as the sector test in Projector
    // takes them.
    auto sensor = [](const char *serial, QPointF pos, int angle, int sweep, double radius) {
        ScenarioSensor sensor;
        sensor.serial = QLatin1String(serial);
        sensor.position = pos;
        sensor.angle = angle;
        sensor.sweep = sweep;
        sensor.radius = radius;
        sensor.autoZones = true;
        return sensor;
    };
    // East arm, north side, looking back along the road towards the junction.
    s.sensors.append(sensor("A7", QPointF(150, 46), 256, 40, 200));
    // South arm, east side, looking north.
    s.sensors.append(sensor("B12", QPointF(4, -185), 2, 36, 230));
    // North-west corner of the junction, looking down the west arm; its objects come in a turned frame.
    ScenarioSensor c3 = sensor("C3", QPointF(-22, 20), 259, 50, 160);
    // With an azimuth the object frame is turned by 90 - (259 + 15) = -184 degrees. The other
    // three sensors keep NaN, for which only the angle counts.
    c3.azimuth = 15;
    c3.tsOrigin = QPointF(12.5, -4.25);
    s.sensors.append(c3);
    // North arm, west side, looking south.
    s.sensors.append(sensor("D5", QPointF(-10, 170), 184, 30, 180));
    return s;
}

// Places the sensors on a grid and gives each a straight road of many lanes along its own axis.
// The lane count, road length and sweep are worked out once and shared by all of them, since every
// sensor gets the same share of vehicles.
Scenario Scenario::loadTest(int sensors, int vehicles, int cycleMs)
{
    Scenario s;
    s.cycleMs = cycleMs;
    s.signalPeriod = 0;
    s.keepVehicles = vehicles;
    s.warmUp = 0;
    // Must come before the next line, which divides by it.
    sensors = std::max(1, sensors);
    // Rounds up, so that the lanes have room for all: 1000 vehicles on 3 sensors give (1000 + 2) /
    // 3 = 334 each.
    const int perSensor = (std::max(0, vehicles) + sensors - 1) / sensors;

    const double radius = 300;
    const double laneWidth = 3.5;
    const double spacing = 14; // room per vehicle along a lane, more than the longest vehicle
    int lanes = 2;
    double start = 50;
    double end = radius - 10;
    // Two rounds: the lane count decides the bundle's width, which decides the usable length.
    for (int round = 0; round < 2; ++round) {
        // At most 100 lanes, so that the bundle stays inside the sector; vehicles then run closer.
        lanes = std::clamp(int(std::ceil(perSensor * spacing / (end - start))), 2, 100);
        // Makes the count even so that it splits equally into two directions. The upper limit of
        // 100 is even itself, so this cannot exceed it: 99 becomes 100.
        lanes += lanes % 2;
        const double halfWidth = lanes * laneWidth / 2 + 2;
        // The near corners stay within 80 degrees of the axis. Even with 100 lanes, half the width
        // is 177 and 177 / tan(80) is about 31, so the minimum of 50 decides.
        start = std::max(50.0, halfWidth / std::tan(qDegreesToRadians(80.0)));
        // Pythagoras puts the far corners 5 m inside the radius. For 100 vehicles, 100 * 14 / 240
        // asks for 6 lanes, half the width is 12.5 and the end is about 294.7; with 100 lanes it
        // falls to 236. The minimum of start + 50 keeps the divisor of the next round above zero.
        end = std::max(
            start + 50, std::sqrt(std::max(0.0, (radius - 5) * (radius - 5) - halfWidth * halfWidth)));
    }
    const double halfWidth = lanes * laneWidth / 2 + 2;
    // The near corners are the furthest off the axis, so they set the sweep, with 4 degrees added.
    // Six lanes give 2 * atan(12.5 / 50), about 28.1, rounded up to 29 and then 33; 100 lanes give
    // 153.
    const int sweep =
        std::clamp(int(std::ceil(2 * qRadiansToDegrees(std::atan(halfWidth / start)))) + 4, 30, 170);

    // The smallest square that holds them all, less its empty rows: 5 sensors take 3 columns and
    // (5 + 2) / 3 = 2 rows.
    const int columns = int(std::ceil(std::sqrt(double(sensors))));
    const int rows = (sensors + columns - 1) / columns;
    // 640 m between neighbours is more than two radii, so no two sectors overlap and no sensor
    // sees another's road.
    const double pitch = 2 * radius + 40;
    for (int k = 0; k < sensors; ++k) {
        ScenarioSensor sensor;
        sensor.serial = QStringLiteral("L%1").arg(k + 1);
        // Centres the grid on the origin with the first row furthest north. Of 5 sensors, k = 4
        // falls in column 1 of row 1, at (0 * 640, -0.5 * 640) = (0, -320). k / columns must stay
        // an integer division, as it is the row.
        sensor.position =
            QPointF(((k % columns) - (columns - 1) / 2.0) * pitch, ((rows - 1) / 2.0 - k / columns) * pitch);
        // Spreads the axes over the compass: 15, 82, 149 and so on, wrapped below 360.
        sensor.angle = (15 + 67 * k) % 360;
        sensor.sweep = sweep;
        sensor.radius = radius;
        // Every third sensor gets an azimuth and the others keep NaN, so that both kinds of object
        // frame occur once there are three.
        if (k % 3 == 2)
            sensor.azimuth = 10;
        sensor.autoZones = true;
        s.sensors.append(sensor);

        // Unit vector of the bearing, the same sine and cosine pair that Projector uses for its
        // axis.
        const QPointF axis(std::sin(qDegreesToRadians(double(sensor.angle))),
            std::cos(qDegreesToRadians(double(sensor.angle))));
        ScenarioRoad road;
        road.name = QStringLiteral("Test road %1").arg(k + 1);
        road.points = {sensor.position + axis * start, sensor.position + axis * end};
        // Equal halves keep the bundle symmetric about the sensor's axis, which the sweep and the
        // far end worked out above rely on.
        road.lanesForward = lanes / 2;
        road.lanesBackward = lanes / 2;
        road.laneWidth = laneWidth;
        // No arrivals: the traffic comes from keepVehicles alone.
        road.vehiclesPerHour = 0;
        s.roads.append(road);
    }
    return s;
}

// Stops at the first problem and returns its text, going through the top-level values, then the
// roads, then the sensors.
QString Scenario::validate() const
{
    if (!std::isfinite(centralMeridian) || std::abs(centralMeridian) > 180)
        return QStringLiteral("\"centralMeridian\" must lie between -180 and 180");
    if (std::abs(center.x()) > 85 || std::abs(center.y()) > 180)
        return QStringLiteral("\"center\" must be [latitude, longitude]");
    if (cycleMs < 5 || cycleMs > 10000)
        return QStringLiteral("\"cycleMs\" must lie between 5 and 10000");
    if (keepVehicles < 0 || keepVehicles > 200000)
        return QStringLiteral("\"keepVehicles\" must lie between 0 and 200000");
    if (signalPeriod < 0 || warmUp < 0 || warmUp > 3600)
        return QStringLiteral(
            "\"signalPeriod\" and \"warmUp\" must not be negative, \"warmUp\" at most 3600");
    for (const ScenarioRoad &road : roads) {
        if (road.points.size() < 2)
            return QStringLiteral("road \"%1\" needs at least two points").arg(road.name);
        // The limits hold for the sum, so a one-way road with 0 lanes backward passes, while 60 +
        // 50 lanes do not.
        if (road.lanesForward < 0 || road.lanesBackward < 0 || road.lanesForward + road.lanesBackward == 0 ||
            road.lanesForward + road.lanesBackward > 100)
            return QStringLiteral("road \"%1\" needs between 1 and 100 lanes").arg(road.name);
        // !(x > 0) is also true for NaN, which x <= 0 would let through.
        if (!(road.laneWidth > 0) || road.vehiclesPerHour < 0 || !(road.minSpeed > 0) ||
            road.maxSpeed < road.minSpeed || !(road.minLength > 0) || road.maxLength < road.minLength)
            return QStringLiteral("road \"%1\" has an invalid width, rate, speed or length").arg(road.name);
    }
    QStringList serials;
    for (const ScenarioSensor &sensor : sensors) {
        if (sensor.serial.isEmpty())
            return QStringLiteral("a sensor has no serial");
        static const QRegularExpression serialPattern(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
        if (!serialPattern.match(sensor.serial).hasMatch())
            return QStringLiteral("sensor serial \"%1\" must be 1 to 32 letters, digits, \"_\" or \"-\"")
                .arg(sensor.serial);
        // The comparison is case-sensitive: "a7" and "A7" are two serials.
        if (serials.contains(sensor.serial))
            return QStringLiteral("sensor serial \"%1\" is used twice").arg(sensor.serial);
        serials.append(sensor.serial);
        // The angle has no limits here, because SimSensor::setAngle wraps any integer into 0 to
        // 359.
        if (!(sensor.radius > 0) || sensor.sweep <= 0 || sensor.sweep > 360)
            return QStringLiteral("sensor \"%1\" needs a radius above 0 and a sweep of 1 to 360")
                .arg(sensor.serial);
        for (const ScenarioZone &zone : sensor.zones) {
            if (!(zone.width > 0))
                return QStringLiteral("zone %1 of sensor \"%2\" needs a width above 0")
                    .arg(zone.id)
                    .arg(sensor.serial);
        }
    }
    return {};
}

// On failure *error holds the reason and *scenario is left as it was; on success *error is empty.
// Both pointers must be valid, as they are written without a test.
bool Scenario::fromJson(const QByteArray &json, Scenario *scenario, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull()) {
        *error = QStringLiteral("not valid JSON: %1 at offset %2")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return false;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("the scenario must be a JSON object");
        return false;
    }
    const QJsonObject o = doc.object();
    Scenario s;
    // Read as a double because readInt stops at 1e9, well below the largest quint32.
    double seed = s.seed;
    if (!readNumber(o, "centralMeridian", &s.centralMeridian) || !readInt(o, "cycleMs", &s.cycleMs) ||
        !readNumber(o, "signalPeriod", &s.signalPeriod) || !readInt(o, "keepVehicles", &s.keepVehicles) ||
        !readNumber(o, "warmUp", &s.warmUp) || !readNumber(o, "seed", &seed) ||
        (o.contains(QLatin1String("center")) &&
            !pointFromJson(o.value(QLatin1String("center")), &s.center))) {
        *error = QStringLiteral("a top-level value has the wrong type");
        return false;
    }
    // Clamped before the cast, since converting a double outside quint32's range is undefined: -5
    // becomes 0 and 5e9 becomes 4294967295. A fraction is cut off.
    s.seed = quint32(std::clamp(seed, 0.0, 4294967295.0));
    // An entry that is not an object turns into an empty one and then fails on its missing points,
    // or position in the sensor list below.
    for (const QJsonValue &rv : o.value(QLatin1String("roads")).toArray()) {
        ScenarioRoad road;
        *error = roadFromJson(rv.toObject(), &road);
        if (!error->isEmpty())
            return false;
        s.roads.append(road);
    }
    for (const QJsonValue &sv : o.value(QLatin1String("sensors")).toArray()) {
        ScenarioSensor sensor;
        *error = sensorFromJson(sv.toObject(), &sensor);
        if (!error->isEmpty())
            return false;
        s.sensors.append(sensor);
    }
    *error = s.validate();
    if (!error->isEmpty())
        return false;
    *scenario = s;
    return true;
}

QByteArray Scenario::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("centralMeridian"), centralMeridian);
    o.insert(QStringLiteral("center"), pointToJson(center));
    o.insert(QStringLiteral("cycleMs"), cycleMs);
    // A double holds every quint32 exactly, while an int would not fit the upper half.
    o.insert(QStringLiteral("seed"), double(seed));
    o.insert(QStringLiteral("signalPeriod"), signalPeriod);
    o.insert(QStringLiteral("keepVehicles"), keepVehicles);
    o.insert(QStringLiteral("warmUp"), warmUp);
    QJsonArray roadList;
    for (const ScenarioRoad &road : roads) {
        // Speed and length go out as [low, high] pairs, the form readRange expects.
        roadList.append(QJsonObject {
            {QStringLiteral("name"), road.name},
            {QStringLiteral("points"), pointsToJson(road.points)},
            {QStringLiteral("lanesForward"), road.lanesForward},
            {QStringLiteral("lanesBackward"), road.lanesBackward},
            {QStringLiteral("laneWidth"), road.laneWidth},
            {QStringLiteral("vehiclesPerHour"), road.vehiclesPerHour},
            {QStringLiteral("speed"), QJsonArray {road.minSpeed, road.maxSpeed}},
            {QStringLiteral("length"), QJsonArray {road.minLength, road.maxLength}},
        });
    }
    o.insert(QStringLiteral("roads"), roadList);
    QJsonArray sensorList;
    for (const ScenarioSensor &sensor : sensors) {
        QJsonObject so {
            {QStringLiteral("serial"), sensor.serial},
            {QStringLiteral("position"), pointToJson(sensor.position)},
            {QStringLiteral("angle"), sensor.angle},
            {QStringLiteral("sweep"), sensor.sweep},
            {QStringLiteral("radius"), sensor.radius},
            {QStringLiteral("tsOrigin"), pointToJson(sensor.tsOrigin)},
            {QStringLiteral("autoZones"), sensor.autoZones},
        };
        // JSON has no NaN. Leaving the key out makes readNumber keep the NaN default on loading,
        // so "no azimuth" survives the round trip.
        if (!std::isnan(sensor.azimuth))
            so.insert(QStringLiteral("azimuth"), sensor.azimuth);
        QJsonArray zones;
        for (const ScenarioZone &zone : sensor.zones) {
            zones.append(QJsonObject {{QStringLiteral("id"), zone.id}, {QStringLiteral("name"), zone.name},
                {QStringLiteral("width"), zone.width},
                {QStringLiteral("points"), pointsToJson(zone.points)}});
        }
        so.insert(QStringLiteral("zones"), zones);
        QJsonArray lines;
        for (const ScenarioLine &line : sensor.lines) {
            lines.append(QJsonObject {{QStringLiteral("lane"), line.lane},
                {QStringLiteral("line"), line.line}, {QStringLiteral("points"), pointsToJson(line.points)}});
        }
        so.insert(QStringLiteral("lines"), lines);
        sensorList.append(so);
    }
    o.insert(QStringLiteral("sensors"), sensorList);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}
