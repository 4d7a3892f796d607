/*
 * Collects the sensors that services report into one table keyed by service and serial. watch()
 * feeds it from a client's sensor list and change notifications, apply() and applyList() from maps
 * given directly; each path ends in applyOne(), which merges one map and tells whether anything
 * changed. Changes go out through reportChange(), which limits how often sensorsChanged() is
 * emitted. When a connection is lost, its sensors stay in the table, marked ServiceLost.
 */
#include "sensorregistry.h"

#include "jsonrpcobject.h"
#include "jsonrpcresponse.h"

#include "host/qkolvar.h"

#include <QPolygonF>
#include <QtDebug>
#include <QtMath>

#include <cmath>

namespace {

// Fails on a missing key, a value that is not a number, infinity or NaN, and then leaves the
// target untouched.
bool readNumber(const QVariantMap &map, const QString &key, double *value)
{
    bool ok = false;
    const double number = map.value(key).toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    *value = number;
    return true;
}

} // namespace

SensorRegistry::SensorRegistry(QObject *parent) : QObject(parent)
{
    m_changeInterval.setSingleShot(true);
    m_changeInterval.setInterval(changeIntervalMs);
    connect(&m_changeInterval, &QTimer::timeout, this, &SensorRegistry::onChangeInterval);
}

void SensorRegistry::reportChange()
{
    // The first change is reported at once and starts the interval; those that follow within it
    // are merged into one report at its end. Five changes in quick succession thus give two
    // signals.
    if (m_changeInterval.isActive()) {
        m_changeWaiting = true;
        return;
    }
    m_changeInterval.start();
    emit sensorsChanged();
}

void SensorRegistry::onChangeInterval()
{
    if (!m_changeWaiting)
        return;
    m_changeWaiting = false;
    // Started again after a delayed report, so that a steady stream of changes still gives at most
    // one signal per interval. With nothing waiting the timer stays off, and the next change is
    // reported at once.
    m_changeInterval.start();
    emit sensorsChanged();
}

void SensorRegistry::watch(JsonRpcObject *client)
{
    const QUrl service = client->url();
    // Connected before the list is requested, so that changes arriving ahead of the answer are
    // applied too. The URL is captured by value and does not depend on the client living on.
    connect(
        client, &JsonRpcObject::notification, this, [this, service](const QString &event, QVariant params) {
            if (event == QLatin1String("sensorChanged") &&
                applyOne(service, params.toMap().value(QStringLiteral("changes")).toMap()))
                reportChange();
        });
    connect(client, &JsonRpcObject::connected, this, [this, service](bool connected) {
        if (!connected)
            setServiceLost(service);
    });
    auto *reply =
        qobject_cast<JsonRpcResponse *>(client->postCommand(QStringLiteral("sensorsList"), QVariant()));
    // Without a reply object neither listReceived() nor listRefused() follows.
    if (!reply)
        return;
    connect(reply, &JsonRpcResponse::finished, this, [this, service, reply] {
        const QVariant result = reply->answer().value(QStringLiteral("result"));
        // An empty list is a valid answer and passes; an error or any other type counts as a
        // refusal.
        if (reply->isError() || result.userType() != QMetaType::QVariantList) {
            qWarning("maphost: %s answered the sensor list request without a list",
                qPrintable(service.toString()));
            emit listRefused(service);
            return;
        }
        // The order matters: the sensors are stored first because SensorMeridian reads them on
        // listReceived(), and this list's change is reported afterwards, when the meridian may
        // have been set from it.
        const bool changed = applyAll(service, result.toList());
        emit listReceived(service);
        if (changed)
            reportChange();
    });
}

void SensorRegistry::apply(const QUrl &service, const QVariantMap &sensorMap)
{
    if (applyOne(service, sensorMap))
        reportChange();
}

void SensorRegistry::applyList(const QUrl &service, const QVariantList &sensorMaps)
{
    if (applyAll(service, sensorMaps))
        reportChange();
}

bool SensorRegistry::applyAll(const QUrl &service, const QVariantList &sensorMaps)
{
    bool changed = false;
    // Each entry is applied even after one has changed something. An entry that is not a map turns
    // into an empty one and is skipped for want of a serial.
    for (const QVariant &item : sensorMaps)
        changed |= applyOne(service, item.toMap());
    return changed;
}

// Missing or out-of-range values keep what was stored, so a notification may carry just the fields
// that changed.
bool SensorRegistry::applyOne(const QUrl &service, const QVariantMap &sensorMap)
{
    const QString serial = sensorMap.value(QStringLiteral("serial")).toString();
    if (serial.isEmpty())
        return false;
    if (serial.size() > maxSerialLength) {
        // One warning per service, however many long serials it sends. The set of warned services
        // is itself bounded; once it is full, further services are turned away without a warning.
        if (m_longSerialServices.size() < maxSensors && !m_longSerialServices.contains(service.toString())) {
            m_longSerialServices.insert(service.toString());
            qWarning("maphost: %s reports a sensor serial of %d characters; serials of more than %d are not "
                     "listed",
                qPrintable(service.toString()), int(serial.size()), maxSerialLength);
        }
        return false;
    }
    // The service is part of the key, so equal serials from two services stay two sensors.
    const Key key(service.toString(), serial);
    auto it = m_sensors.find(key);
    const bool added = it == m_sensors.end();
    if (added) {
        // The limit stops new sensors only; known ones are still updated when the table is full.
        if (m_sensors.size() >= maxSensors) {
            if (!m_overflowReported)
                qWarning("maphost: more than %d sensors; %s and later ones are not listed", maxSensors,
                    qPrintable(serial));
            m_overflowReported = true;
            return false;
        }
        Sensor sensor;
        sensor.serial = serial;
        sensor.service = service;
        it = m_sensors.insert(key, sensor);
    }
    // A copy, because the reference below changes the stored entry and the two are compared at the
    // end.
    const Sensor before = it.value();
    Sensor &sensor = it.value();
    const QVariant connected = sensorMap.value(QStringLiteral("connected"));
    // A map without this key counts as connected, so any accepted report also brings a sensor back
    // from ServiceLost.
    sensor.state = connected.isValid() && !connected.toBool() ? Disconnected : Connected;
    double lat = 0;
    double lon = 0;
    // Latitude and longitude are taken as a pair: with a latitude of 95 the longitude is ignored
    // as well and the old position stays.
    if (readNumber(sensorMap, QStringLiteral("lat"), &lat) &&
        readNumber(sensorMap, QStringLiteral("lon"), &lon) && std::abs(lat) <= 90.0 && std::abs(lon) <= 180.0)
        sensor.position = QPointF(lat, lon);
    double radius = 0;
    if (readNumber(sensorMap, QStringLiteral("radius"), &radius) && radius > 0)
        sensor.radius = radius;
    double angle = 0;
    // The fraction is cut off, so -45.9 becomes -45. The bound also keeps the conversion to int
    // within range.
    if (readNumber(sensorMap, QStringLiteral("angle"), &angle) && std::abs(angle) <= 3600.0)
        sensor.angle = int(angle);
    double sweep = 0;
    if (readNumber(sensorMap, QStringLiteral("sweep"), &sweep) && sweep > 0 && sweep <= 360.0)
        sensor.sweep = int(sweep);
    const bool moved = before.hasPosition() != sensor.hasPosition() ||
        (sensor.hasPosition() && before.position != sensor.position);
    return added || moved || before.state != sensor.state || before.radius != sensor.radius ||
        before.angle != sensor.angle || before.sweep != sensor.sweep;
}

void SensorRegistry::setServiceLost(const QUrl &service)
{
    bool changed = false;
    const QString name = service.toString();
    // Keys sort by service and then serial, so the search with an empty serial lands on the
    // service's first sensor, and the loop ends at the next service.
    for (auto it = m_sensors.lowerBound(Key(name, QString()));
         it != m_sensors.end() && it.key().first == name; ++it) {
        changed |= it->state != ServiceLost;
        it->state = ServiceLost;
    }
    if (changed)
        reportChange();
}

QVector<SensorRegistry::Sensor> SensorRegistry::sensors() const
{
    QVector<Sensor> all;
    all.reserve(m_sensors.size());
    for (const Sensor &sensor : m_sensors)
        all.append(sensor);
    return all;
}

QVector<SensorRegistry::Sensor> SensorRegistry::locatedSensors() const
{
    QVector<Sensor> located;
    for (const Sensor &sensor : m_sensors) {
        if (sensor.isLocated())
            located.append(sensor);
    }
    return located;
}

// The result is in degrees, with latitude as x and longitude as y, like the positions.
QRectF SensorRegistry::sectorBounds(const Sensor &sensor)
{
    // The centre and points along the arc, at most 5 degrees apart, in the metric plane.
    const QPointF centre = geoToXY(sensor.position);
    QPolygonF points;
    points.append(sensor.position);
    // Rounded up: a sweep of 90 gives 18 steps of 5 degrees, 91 gives 19 of about 4.8. The minimum
    // of 1 keeps the division below valid for a sweep of 0.
    const int steps = qMax(1, (sensor.sweep + 4) / 5);
    for (int i = 0; i <= steps; ++i) {
        // The sweep is centred on the angle: angle 0 and sweep 90 run from -45 to 45. Direction 0
        // points along the plane's y axis and grows towards x, hence sine for x and cosine for y.
        const double direction =
            qDegreesToRadians(sensor.angle - sensor.sweep / 2.0 + sensor.sweep * double(i) / steps);
        points.append(xyToGeo(
            centre + QPointF(sensor.radius * std::sin(direction), sensor.radius * std::cos(direction))));
    }
    return points.boundingRect();
}

QRectF SensorRegistry::locatedBounds() const
{
    // Stays null when no sensor is located, which callers must expect.
    QRectF bounds;
    for (const Sensor &sensor : m_sensors) {
        if (sensor.isLocated())
            bounds = bounds.isNull() ? sectorBounds(sensor) : bounds.united(sectorBounds(sensor));
    }
    return bounds;
}
