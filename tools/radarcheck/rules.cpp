/*
 * Judges single JSON messages and keeps the picture of the sensors that later messages are judged
 * against. The shape checks return texts for what is wrong and change nothing; applySensorMap is
 * the one function that updates the known sensors, and it expects a map that already passed
 * sensorMap. The objects and pvr checks look their sensor up in that picture, so sensor maps have
 * to be applied before the messages that refer to them. The sector check is separate from the
 * shape check and passes over values it cannot read, so a badly typed object is not reported by
 * both.
 */
#include "rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtMath>

#include <cmath>

namespace {

// Tolerances for values rounded by the service.
constexpr double radiusMarginM = 1.0;
// Added to half the sweep, so it widens the sector by this much on each side.
constexpr double sweepMarginDeg = 1.0;

// A value as it stands in the message.
QString raw(const QJsonValue &value)
{
    // A JSON document holds an array or object at its top, so the value is wrapped in a list and
    // the brackets are cut off again: 5 becomes [5] and then 5. The cut to 40 characters keeps a
    // large value from flooding the report.
    const QByteArray json = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2)).left(40);
}

// Words a value for a problem text. Undefined means the key was absent, which raw could not tell
// apart from other values; text is marked as such, so that "5" sent as a string does not look like
// the number 5.
QString shown(const QJsonValue &value)
{
    if (value.isUndefined())
        return QStringLiteral("missing");
    if (value.isString())
        return QStringLiteral("the text \"%1\"").arg(value.toString().left(40));
    return raw(value);
}

// JSON does not separate integers from other numbers, so 5.0 passes and 5.5 does not. The bound
// keeps the value within a 32-bit int, which the later toInt calls rely on.
bool isInteger(const QJsonValue &value)
{
    return value.isDouble() && std::isfinite(value.toDouble()) &&
        value.toDouble() == std::floor(value.toDouble()) && std::abs(value.toDouble()) < 2147483648.0;
}

// Each key of the list must hold a number (an integer when integral); absent keys are let through
// unless required.
void checkNumbers(const QJsonObject &map, const QStringList &keys, bool integral, bool required,
    const QString &where, QStringList *problems)
{
    for (const QString &key : keys) {
        const QJsonValue value = map.value(key);
        // Only an absent key is let through; an explicit null is not undefined and is reported
        // even when the key is optional.
        if (value.isUndefined() && !required)
            continue;
        const bool ok = integral ? isInteger(value) : value.isDouble() && std::isfinite(value.toDouble());
        if (!ok)
            problems->append(QStringLiteral("%1: \"%2\" is %3, not %4")
                                 .arg(where, key, shown(value),
                                     integral ? QStringLiteral("an integer") : QStringLiteral("a number")));
    }
}

// Gives an empty string when the key is absent or does not hold text.
QString serialOf(const QJsonObject &map, const QString &key)
{
    return map.value(key).toString();
}

// Adds at most one problem: either the serial is unusable or it is unknown.
void checkListedSensor(
    const QJsonValue &serial, const Rules::Sensors &sensors, const QString &where, QStringList *problems)
{
    if (!serial.isString() || serial.toString().isEmpty())
        problems->append(QStringLiteral("%1: the sensor is %2, not a serial").arg(where, shown(serial)));
    else if (!sensors.contains(serial.toString()))
        problems->append(QStringLiteral("%1: sensor \"%2\" is not in sensorsList; the plug-in drops it")
                             .arg(where, serial.toString()));
}

} // namespace

namespace Rules {

// Stops at once when there is no object or no serial, since the later problem texts name the
// sensor by its serial. After that, problems are collected together.
QStringList sensorMap(const QJsonValue &value, bool positionRequired)
{
    if (!value.isObject())
        return {QStringLiteral("a sensor map is %1, not an object").arg(shown(value))};
    const QJsonObject map = value.toObject();
    const QJsonValue serial = map.value(QLatin1String("serial"));
    if (!serial.isString() || serial.toString().isEmpty())
        return {QStringLiteral("a sensor map's \"serial\" is %1, not a non-empty text").arg(shown(serial))};
    const QString where = QStringLiteral("sensor \"%1\"").arg(serial.toString());
    QStringList problems;
    const QJsonValue connected = map.value(QLatin1String("connected"));
    if (!connected.isUndefined() && !connected.isBool())
        problems.append(
            QStringLiteral("%1: \"connected\" is %2, not true or false").arg(where, shown(connected)));
    // A sensor reported as disconnected needs nothing but its serial. An absent "connected" counts
    // as connected, so the checks go on.
    if (connected == QJsonValue(false))
        return problems;
    checkNumbers(
        map, {QStringLiteral("lat"), QStringLiteral("lon")}, false, positionRequired, where, &problems);
    checkNumbers(map, {QStringLiteral("angle"), QStringLiteral("sweep")}, true, false, where, &problems);
    checkNumbers(map, {QStringLiteral("radius"), QStringLiteral("azimuth")}, false, false, where, &problems);
    // An absent or non-numeric coordinate reads as 0 here and passes the range test, so it is not
    // reported a second time as a wrong place.
    const double lat = map.value(QLatin1String("lat")).toDouble();
    const double lon = map.value(QLatin1String("lon")).toDouble();
    if (std::abs(lat) > 90 || std::abs(lon) > 180)
        problems.append(
            QStringLiteral("%1: lat %2, lon %3 is not a place on earth").arg(where).arg(lat).arg(lon));
    // With a required position, a map holding only "lat" gets two problems: the missing "lon" and
    // this one.
    if (map.contains(QLatin1String("lat")) != map.contains(QLatin1String("lon")))
        problems.append(QStringLiteral("%1: \"lat\" and \"lon\" come together or not at all").arg(where));
    // Written as a negated comparison behind isDouble, so an absent or mistyped radius is left to
    // checkNumbers.
    if (map.value(QLatin1String("radius")).isDouble() && !(map.value(QLatin1String("radius")).toDouble() > 0))
        problems.append(QStringLiteral("%1: \"radius\" must be above 0 metres").arg(where));
    return problems;
}

// Merges a map into the known sensors: a key that is absent keeps the value known so far, and a
// sensor seen for the first time starts from the defaults in Sensor. A map with only a serial and
// "angle" 90 thus turns a sensor and leaves its radius alone.
void applySensorMap(const QJsonObject &map, Sensors *sensors)
{
    const QString serial = serialOf(map, QStringLiteral("serial"));
    if (map.value(QLatin1String("connected")) == QJsonValue(false)) {
        sensors->remove(serial);
        return;
    }
    // The lookup inserts a default entry when the serial is new. The disconnected case must
    // therefore return first, or the removed sensor would come back.
    Sensor &sensor = (*sensors)[serial];
    sensor.lat = map.value(QLatin1String("lat")).toDouble(sensor.lat);
    sensor.lon = map.value(QLatin1String("lon")).toDouble(sensor.lon);
    sensor.angle = map.value(QLatin1String("angle")).toInt(sensor.angle);
    sensor.sweep = map.value(QLatin1String("sweep")).toInt(sensor.sweep);
    sensor.radius = map.value(QLatin1String("radius")).toDouble(sensor.radius);
    sensor.azimuth = map.value(QLatin1String("azimuth")).toDouble(sensor.azimuth);
}

QStringList sensorsListResult(const QJsonValue &result)
{
    if (!result.isArray())
        return {QStringLiteral("the result is %1, not a list of sensor maps").arg(shown(result))};
    QStringList problems;
    QStringList serials;
    for (const QJsonValue &item : result.toArray()) {
        // A list must give each connected sensor's position, while a change may leave it out.
        problems += sensorMap(item, true);
        const QString serial = item.toObject().value(QLatin1String("serial")).toString();
        // Empty serials are already reported by sensorMap and are not taken for duplicates. A
        // serial listed three times gives two problems.
        if (!serial.isEmpty() && serials.contains(serial))
            problems.append(QStringLiteral("sensor \"%1\" is listed twice").arg(serial));
        serials.append(serial);
    }
    return problems;
}

QStringList sensorChangedParams(const QJsonValue &params)
{
    // Params that are not an object turn into an empty one here, so they are reported as a missing
    // "changes".
    const QJsonValue changes = params.toObject().value(QLatin1String("changes"));
    if (!changes.isObject())
        return {QStringLiteral("\"changes\" is %1, not a sensor map").arg(shown(changes))};
    return sensorMap(changes, false);
}

QStringList objectsParams(const QJsonValue &params, const Sensors &sensors)
{
    const QJsonValue data = params.toObject().value(QLatin1String("event_data"));
    if (!data.isObject())
        return {QStringLiteral("\"event_data\" is %1, not an object").arg(shown(data))};
    const QJsonObject batch = data.toObject();
    QStringList problems;
    // An unknown sensor does not end the check; its objects are still checked for shape.
    checkListedSensor(batch.value(QLatin1String("sensor")), sensors, QStringLiteral("objects"), &problems);
    const QJsonValue objects = batch.value(QLatin1String("obj_data"));
    if (!objects.isArray()) {
        problems.append(QStringLiteral("objects: \"obj_data\" is %1, not a list").arg(shown(objects)));
        return problems;
    }
    const QString serial = serialOf(batch, QStringLiteral("sensor"));
    for (const QJsonValue &object : objects.toArray()) {
        if (!object.isObject()) {
            problems.append(QStringLiteral("objects of %1: an object is %2").arg(serial, shown(object)));
            continue;
        }
        const QJsonObject map = object.toObject();
        const QString where =
            QStringLiteral("object %1 of %2").arg(raw(map.value(QLatin1String("id"))), serial);
        // The id must be an integer, the measurements may have fractions, and none of them may be
        // absent.
        checkNumbers(map, {QStringLiteral("id")}, true, true, where, &problems);
        checkNumbers(map,
            {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("heading"), QStringLiteral("length"),
                QStringLiteral("speed")},
            false, true, where, &problems);
    }
    return problems;
}

QStringList pvrParams(const QJsonValue &params, const Sensors &sensors)
{
    if (!params.isObject())
        return {QStringLiteral("pvr: the params are %1, not an object").arg(shown(params))};
    const QJsonObject map = params.toObject();
    QStringList problems;
    checkListedSensor(map.value(QLatin1String("sens_id")), sensors, QStringLiteral("pvr"), &problems);
    const QString where = QStringLiteral("pvr of %1").arg(serialOf(map, QStringLiteral("sens_id")));
    checkNumbers(map, {QStringLiteral("obj_id")}, true, true, where, &problems);
    // These may be absent, but when present they must be integers.
    checkNumbers(map, {QStringLiteral("zone"), QStringLiteral("lane"), QStringLiteral("line")}, true, false,
        where, &problems);
    return problems;
}

// Takes params that may have failed the shape check: whatever has the wrong type reads as empty
// and is passed over. *checked is added to, not reset, so the caller must set it beforehand.
QStringList objectsOutsideSector(const QJsonValue &params, const Sensors &sensors, int *checked)
{
    const QJsonObject batch = params.toObject().value(QLatin1String("event_data")).toObject();
    const QString serial = serialOf(batch, QStringLiteral("sensor"));
    const auto sensor = sensors.constFind(serial);
    QStringList problems;
    // Without a known sensor there is no sector to compare with, so nothing is counted either.
    if (sensor == sensors.constEnd())
        return problems;
    for (const QJsonValue &object : batch.value(QLatin1String("obj_data")).toArray()) {
        const QJsonValue x = object.toObject().value(QLatin1String("x"));
        const QJsonValue y = object.toObject().value(QLatin1String("y"));
        if (!x.isDouble() || !y.isDouble())
            continue;
        // Counted before the tests, so objects inside and outside the sector both count as cases.
        ++*checked;
        const QString which = QStringLiteral("object %1 of %2 at x %3 m, y %4 m")
                                  .arg(raw(object.toObject().value(QLatin1String("id"))), serial)
                                  .arg(x.toDouble(), 0, 'f', 1)
                                  .arg(y.toDouble(), 0, 'f', 1);
        // The sensor sits at the origin of x and y. With a radius of 200, an object at x 150, y
        // 140 is 205.2 m away, beyond the 201 allowed, and is reported.
        const double distance = std::hypot(x.toDouble(), y.toDouble());
        if (distance > sensor->radius + radiusMarginM) {
            problems.append(QStringLiteral("%1 is %2 m away, beyond the radius of %3 m")
                                .arg(which)
                                .arg(distance, 0, 'f', 1)
                                .arg(sensor->radius));
            // An object too far away is not tested for direction as well, so each object gives at
            // most one problem.
            continue;
        }
        // The frame's x axis is the sector's axis turned by the azimuth, y is 90 degrees counter-clockwise.
        double offAxis = std::remainder(
            sensor->azimuth - qRadiansToDegrees(std::atan2(y.toDouble(), x.toDouble())), 360.0);
        // Within the margin of the sensor a small rounding error can swing the direction anywhere,
        // and a full sweep has no outside. For azimuth 10, sweep 45 and an object at x 100, y 100,
        // the direction is 45 degrees, the offset -35, and the limit 22.5 + 1, so it is reported.
        // The remainder folds offsets into -180 to 180, so 355 counts as -5.
        if (distance > radiusMarginM && sensor->sweep < 360 &&
            std::abs(offAxis) > sensor->sweep / 2.0 + sweepMarginDeg)
            problems.append(
                QStringLiteral("%1 is %2 degrees off the sector's axis, beyond half the sweep of %3")
                    .arg(which)
                    .arg(std::abs(offAxis), 0, 'f', 1)
                    .arg(sensor->sweep));
    }
    return problems;
}

} // namespace Rules
