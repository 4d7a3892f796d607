/*
 * Advances a traffic model once per timer tick and turns its state into JSON-RPC notification
 * texts, which leave through the notification signal. The constructor sets the map projection,
 * then builds the network, the sensors and the traffic in that order, since each uses what came
 * before. A tick moves the vehicles, emits a "pvr" for each zone entered or line crossed, then one
 * "objects" text per connected sensor. Edits and connection changes act on the same m_sensors, so
 * they show from the next tick on, and connected sensors announce them at once.
 */
#include "simulation.h"

#include "detectorlayout.h"
#include "jsonrpc.h"
#include "sensorframe.h"

#include "geo/geoconfig.h"
#include "host/qkolvar.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// Escaped JSON text of a string, quotes included.
QByteArray jsonString(const QString &s)
{
    // A JSON text is built here from an array, so the string is wrapped in one and the brackets
    // are cut off again: ["S1"] gives "S1" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray {s}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Writes n in decimal at out and returns the end.
char *writeInteger(char *out, long long n)
{
    char digits[24];
    int count = 0;
    // The magnitude is taken in unsigned arithmetic because the smallest long long has no positive
    // counterpart; 24 digits hold any 64-bit value.
    const bool negative = n < 0;
    unsigned long long u = negative ? 0ull - (unsigned long long)n : (unsigned long long)n;
    // Digits come out last first and are copied back in reverse; do-while makes zero yield one
    // digit.
    do {
        digits[count++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (negative)
        *out++ = '-';
    while (count)
        *out++ = digits[--count];
    return out;
}

// Writes v with 1 to 3 decimals at out and returns the end; values beyond 1e12 are written as 0,
// which no position, speed or length of the simulation comes near.
char *writeFixed(char *out, double v, int decimals)
{
    static const long long scales[] = {1, 10, 100, 1000};
    const long long scale = scales[decimals];
    // Rounding happens once, on the scaled integer, so a carry reaches the whole part: 12.9996
    // with 3 decimals becomes 13000 and is written 13.000. NaN fails the comparison below and is
    // written as 0.
    const double scaled = std::round(std::abs(v) * double(scale));
    const long long n = scaled < 1e15 ? (long long)scaled : 0;
    // A value that rounds to zero gets no sign: -0.0004 with 3 decimals is written 0.000.
    if (v < 0 && n != 0)
        *out++ = '-';
    out = writeInteger(out, n / scale);
    *out++ = '.';
    // Filled from the right over the full width, which keeps leading zeros: 5.007 leaves 7 and is
    // written as 007.
    long long rest = n % scale;
    for (int i = decimals - 1; i >= 0; --i, rest /= 10)
        out[i] = char('0' + rest % 10);
    return out + decimals;
}

char *writeText(char *out, const char *text)
{
    while (*text)
        *out++ = *text++;
    return out;
}

// Accepts whole numbers up to a million either way, also given as text: "25" passes, 25.5 and
// infinity do not. *out is left as it was on failure.
bool integerValue(const QVariant &v, int *out)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d != std::floor(d) || std::abs(d) > 1e6)
        return false;
    *out = int(d);
    return true;
}

} // namespace

Simulation::Simulation(const Scenario &scenario, QObject *parent) : QObject(parent), m_scenario(scenario)
{
    // Has to come before the geoToXY and xyToGeo calls below, which depend on this setting.
    setGeoCentralMeridian(scenario.centralMeridian);
    const QPointF origin = geoToXY(scenario.center);
    m_network = std::make_unique<RoadNetwork>(scenario, origin);
    for (const ScenarioSensor &setup : scenario.sensors) {
        // SimSensor derives its metric centre from map coordinates, so the scenario position goes
        // through the metric plane to latitude and longitude first.
        SimSensor sensor(setup, xyToGeo(m_network->toMetric(setup.position)));
        layOutDetectors(&sensor, setup, *m_network);
        m_sensors.append(sensor);
    }
    // The traffic model keeps this raw pointer; m_network is declared before m_traffic and so
    // outlives it.
    m_traffic = std::make_unique<TrafficModel>(m_network.get(), scenario);
    const double warmUpStep = 0.1;
    // Runs without notifications: 60 s of warm-up are about 600 steps of 0.1 s.
    for (double t = 0; t < scenario.warmUp; t += warmUpStep)
        m_traffic->step(warmUpStep);

    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(scenario.cycleMs);
    connect(&m_timer, &QTimer::timeout, this, &Simulation::tick);
}

Simulation::~Simulation() = default;

void Simulation::start()
{
    m_timer.start();
}

void Simulation::stop()
{
    m_timer.stop();
}

// Returns a pointer into m_sensors, or null when no sensor has this serial.
const SimSensor *Simulation::sensor(const QString &serial) const
{
    for (const SimSensor &s : m_sensors) {
        if (s.serial() == serial)
            return &s;
    }
    return nullptr;
}

SimSensor *Simulation::findSensor(const QString &serial)
{
    for (SimSensor &s : m_sensors) {
        if (s.serial() == serial)
            return &s;
    }
    return nullptr;
}

void Simulation::tick()
{
    QElapsedTimer clock;
    clock.start();
    // The step is the configured cycle, not the time measured since the last tick, so timer jitter
    // does not change the course of the traffic.
    m_traffic->step(m_scenario.cycleMs / 1000.0);
    ++m_cycles;
    // Two passes, so that the crossings of all sensors go out before the first "objects" text of
    // the cycle.
    for (const SimSensor &sensor : qAsConst(m_sensors)) {
        if (sensor.isConnected())
            reportCrossings(sensor);
    }
    for (const SimSensor &sensor : qAsConst(m_sensors)) {
        if (sensor.isConnected())
            emit notification(QStringLiteral("objects"), objectsMessage(sensor));
    }
    // The measured time includes whatever slots are connected directly to notification.
    const qint64 ns = clock.nsecsElapsed();
    m_busyNs += ns;
    m_slowestNs = std::max(m_slowestNs, ns);
}

void Simulation::reportCrossings(const SimSensor &sensor)
{
    // Visits the vehicles of one lane, or of every lane when the zone or line has no lane of its
    // own (-1).
    auto check = [&](int lane, auto &&visit) {
        if (lane >= 0) {
            for (const Vehicle &v : m_traffic->laneVehicles(lane))
                visit(v);
            return;
        }
        for (int l = 0; l < m_traffic->laneCount(); ++l) {
            for (const Vehicle &v : m_traffic->laneVehicles(l))
                visit(v);
        }
    };
    for (const SensorZone &zone : sensor.zones) {
        check(zone.networkLane, [&](const Vehicle &v) {
            // A crossing is judged on the path of the front during this step. A vehicle put back
            // to the start of its lane has no such path and is skipped.
            if (!v.jumped && zone.entered(v.previousFront, v.front))
                emitPvr(sensor, v.id, zone.id, -1, -1);
        });
    }
    for (const SensorLine &line : sensor.lines) {
        check(line.networkLane, [&](const Vehicle &v) {
            if (!v.jumped && line.crossed(v.previousFront, v.front))
                emitPvr(sensor, v.id, -1, line.lane, line.line);
        });
    }
}

// The caller passes -1 for what does not apply: lane and line for a zone, zone for a line.
void Simulation::emitPvr(const SimSensor &sensor, int objectId, int zone, int lane, int line)
{
    const QJsonObject params {
        {QStringLiteral("sens_id"), sensor.serial()},
        {QStringLiteral("obj_id"), objectId},
        {QStringLiteral("zone"), zone},
        {QStringLiteral("lane"), lane},
        {QStringLiteral("line"), line},
    };
    emit notification(QStringLiteral("pvr"), JsonRpc::notificationMessage(QStringLiteral("pvr"), params));
}

QString Simulation::objectsMessage(const SimSensor &sensor) const
{
    // Written by hand: this is the one message sent at traffic rate, for many objects each cycle.
    QByteArray text;
    // 3272 bytes up front; the buffer grows if a cycle needs more.
    text.reserve(200 + 96 * 32);
    text += "{\"jsonrpc\":\"2.0\",\"method\":\"objects\",\"params\":{\"event_data\":{\"sensor\":";
    text += jsonString(sensor.serial());
    text += ",\"obj_data\":[";
    const SensorFrame::Projector projector(
        sensor.centre(), sensor.angle(), sensor.azimuth(), sensor.sweep(), sensor.radius());
    bool first = true;
    // Uses the lanes under the sector as it is now, not those the sensor was configured for, so a
    // moved sensor reports the right vehicles. Inside or outside is decided by the vehicle's
    // centre.
    for (int lane : sensor.watchedLanes) {
        for (const Vehicle &v : m_traffic->laneVehicles(lane)) {
            if (!projector.inSector(v.centre))
                continue;
            const QPointF p = projector.toObjectFrame(v.centre);
            // Each object fits easily: six numbers of at most 20 characters and 45 of keys.
            char object[256];
            char *end = object;
            if (!first)
                *end++ = ',';
            first = false;
            end = writeText(end, "{\"id\":");
            end = writeInteger(end, v.id);
            end = writeText(end, ",\"x\":");
            end = writeFixed(end, p.x(), 3);
            end = writeText(end, ",\"y\":");
            end = writeFixed(end, p.y(), 3);
            end = writeText(end, ",\"heading\":");
            end = writeFixed(end, projector.toObjectHeading(v.heading), 2);
            end = writeText(end, ",\"length\":");
            end = writeFixed(end, v.length, 2);
            end = writeText(end, ",\"speed\":");
            end = writeFixed(end, v.speed, 2);
            *end++ = '}';
            text.append(object, int(end - object));
        }
    }
    text += "]}}}";
    return QString::fromLatin1(text);
}

QVariantList Simulation::sensorsList() const
{
    QVariantList list;
    for (const SimSensor &sensor : m_sensors)
        list.append(sensor.sensorMap());
    return list;
}

void Simulation::announce(const SimSensor &sensor, bool full)
{
    const QVariantMap changes = full
        ? sensor.sensorMap()
        : QVariantMap {{QStringLiteral("serial"), sensor.serial()}, {QStringLiteral("connected"), false}};
    const QJsonObject params {{QStringLiteral("changes"), QJsonObject::fromVariantMap(changes)}};
    emit notification(QStringLiteral("sensorChanged"),
        JsonRpc::notificationMessage(QStringLiteral("sensorChanged"), params));
}

// New values are collected in locals and applied after every key has passed, so a bad key leaves
// the sensor untouched. The error code is preset before the checks and means something only when
// the result is false.
bool Simulation::changeSensor(const QString &serial, const QVariantMap &props, int *errorCode, QString *error)
{
    SimSensor *sensor = findSensor(serial);
    if (!sensor) {
        *errorCode = JsonRpc::UnknownSensor;
        *error = QStringLiteral("Unknown sensor \"%1\"").arg(serial);
        return false;
    }
    *errorCode = JsonRpc::InvalidParams;
    QPointF geo = sensor->geoPosition();
    int angle = sensor->angle();
    double radius = sensor->radius();
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        if (it.key() == QLatin1String("lat_lon")) {
            // value() gives an empty text for a missing part, which then fails as a number: "48.1"
            // alone is refused, "48.1  0.3" is accepted.
            const QStringList parts = it.value().toString().simplified().split(QLatin1Char(' '));
            bool latOk = false;
            bool lonOk = false;
            const double lat = parts.value(0).toDouble(&latOk);
            const double lon = parts.value(1).toDouble(&lonOk);
            if (it.value().userType() != QMetaType::QString || parts.size() != 2 || !latOk || !lonOk ||
                std::abs(lat) > 85 || std::abs(lon) > 180) {
                *error = QStringLiteral("\"lat_lon\" must be the text \"LATITUDE LONGITUDE\" in degrees");
                return false;
            }
            geo = QPointF(lat, lon);
        } else if (it.key() == QLatin1String("angle")) {
            if (!integerValue(it.value(), &angle)) {
                *error = QStringLiteral("\"angle\" must be an integer number of degrees");
                return false;
            }
        } else if (it.key() == QLatin1String("radius")) {
            int r = 0;
            if (!integerValue(it.value(), &r) || r <= 0 || r > 100000) {
                *error = QStringLiteral("\"radius\" must be an integer number of metres from 1 to 100000");
                return false;
            }
            radius = r;
        } else {
            *error =
                QStringLiteral("\"%1\" cannot be changed; only \"lat_lon\", \"angle\" and \"radius\" can")
                    .arg(it.key());
            return false;
        }
    }
    // Nothing asked for, nothing announced.
    if (props.isEmpty())
        return true;
    // The watched lanes are derived from the new geometry, so they are updated last. A
    // disconnected sensor keeps the change silently; the full map sent on reconnection carries it.
    sensor->setGeoPosition(geo);
    sensor->setAngle(angle);
    sensor->setRadius(radius);
    updateWatchedLanes(sensor, *m_network);
    if (sensor->isConnected())
        announce(*sensor, true);
    return true;
}

bool Simulation::setSensorConnected(const QString &serial, bool connected)
{
    SimSensor *sensor = findSensor(serial);
    if (!sensor)
        return false;
    if (sensor->isConnected() == connected)
        return true;
    // Set before announcing, because the full map reports the connection state.
    sensor->setConnected(connected);
    announce(*sensor, connected);
    return true;
}
