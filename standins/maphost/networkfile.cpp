/*
 * Turns a JSON description of a road network into NetworkData, checking shapes, ranges and counts
 * on the way. Reading a file bounds its size first and then hands the bytes to the parser, which
 * takes the optional central meridian, the centre, the roads and the detectors in that order. The
 * first violation ends the parse with a message, to which the file reader adds the file name. The
 * caller's data is assigned only after everything has passed, so a failure leaves it as it was.
 */
#include "networkfile.h"

#include "jsonreader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QtMath>

#include <cmath>

namespace {

bool readPoint(const QJsonValue &value, QPointF *point)
{
    const QJsonArray pair = value.toArray();
    // A missing or non-array value converts to an empty array, so it fails here as well.
    if (pair.size() != 2 || !pair.at(0).isDouble() || !pair.at(1).isDouble())
        return false;
    const double lat = pair.at(0).toDouble();
    const double lon = pair.at(1).toDouble();
    // The negated comparisons also reject NaN. Longitudes may run to 360 either way, so 190 passes
    // as well as -170.
    if (!(std::abs(lat) <= 90.0) || !(std::abs(lon) <= 360.0))
        return false;
    *point = QPointF(lat, lon);
    return true;
}

// On failure the points read before the bad one stay in the output; parse() drops them with its
// local result.
bool readPoints(const QJsonValue &value, QVector<QPointF> *points)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    if (array.size() > NetworkData::maxPoints)
        return false;
    points->reserve(array.size());
    for (const QJsonValue &item : array) {
        QPointF point;
        if (!readPoint(item, &point))
            return false;
        points->append(point);
    }
    return true;
}

} // namespace

// Angle in degrees between true north and grid north at the centre, as atan(tan(offset) *
// sin(latitude)). At latitude 60 and 3 degrees east of the meridian it is about 2.6; it is zero on
// the meridian or the equator, and negative west of the meridian in the northern hemisphere.
double NetworkData::gridConvergenceAtCenter() const
{
    const double offset = qDegreesToRadians(center.y() - centralMeridian);
    return qRadiansToDegrees(std::atan(std::tan(offset) * std::sin(qDegreesToRadians(center.x()))));
}

bool NetworkData::parse(const QByteArray &json, NetworkData *data, QString *error)
{
    QJsonObject root;
    if (!JsonReader::parseObject(QString::fromUtf8(json), &root, error))
        return false;
    NetworkData result;
    const QJsonValue meridian = root.value(QLatin1String("centralMeridian"));
    // An absent meridian is accepted and leaves the flag unset; one that is present but invalid,
    // null included, fails the parse.
    if (!meridian.isUndefined()) {
        if (!meridian.isDouble() || !(std::abs(meridian.toDouble()) <= 180.0)) {
            *error = QStringLiteral("\"centralMeridian\" is not a longitude");
            return false;
        }
        result.centralMeridian = meridian.toDouble();
        result.hasCentralMeridian = true;
    }
    if (!readPoint(root.value(QLatin1String("center")), &result.center)) {
        *error = QStringLiteral("\"center\" is not a [lat, lon] pair");
        return false;
    }
    // A missing "roads" gives an empty array, hence a network without roads; "detectors" below
    // behaves the same.
    const QJsonArray roads = root.value(QLatin1String("roads")).toArray();
    if (roads.size() > maxRoads) {
        *error = QStringLiteral("%1 roads, more than the %2 maphost draws").arg(roads.size()).arg(maxRoads);
        return false;
    }
    for (int i = 0; i < roads.size(); ++i) {
        const QJsonObject object = roads.at(i).toObject();
        NetworkRoad road;
        road.name = object.value(QLatin1String("name")).toString();
        road.width = object.value(QLatin1String("width")).toDouble();
        // A missing or non-numeric width reads as 0 and is refused. An empty "points" array
        // passes, but a missing one does not.
        if (!(road.width > 0.0) || !readPoints(object.value(QLatin1String("points")), &road.points)) {
            *error = QStringLiteral("road %1 needs a positive \"width\" and up to %2 [lat, lon] \"points\"")
                         .arg(i)
                         .arg(maxPoints);
            return false;
        }
        result.roads.append(road);
    }
    const QJsonArray detectors = root.value(QLatin1String("detectors")).toArray();
    if (detectors.size() > maxDetectors) {
        *error = QStringLiteral("%1 detectors, more than the %2 maphost holds")
                     .arg(detectors.size())
                     .arg(maxDetectors);
        return false;
    }
    for (int i = 0; i < detectors.size(); ++i) {
        const QJsonObject object = detectors.at(i).toObject();
        NetworkDetector detector;
        detector.name = object.value(QLatin1String("name")).toString();
        // Unlike a road, a detector must have a name, and its outline needs three points to
        // enclose an area.
        if (detector.name.isEmpty() ||
            !readPoints(object.value(QLatin1String("outline")), &detector.outline) ||
            detector.outline.size() < 3) {
            *error = QStringLiteral("detector %1 needs a \"name\" and an \"outline\" of 3 to %2 points")
                         .arg(i)
                         .arg(maxPoints);
            return false;
        }
        result.detectors.append(detector);
    }
    *data = result;
    return true;
}

bool NetworkData::read(const QString &fileName, NetworkData *data, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return false;
    }
    // A device or a pipe has no size up front: one byte past the bound shows it.
    const QByteArray json = file.read(maxFileBytes + 1);
    if (json.size() > maxFileBytes) {
        *error = QStringLiteral("%1: larger than %2 MiB").arg(fileName).arg(maxFileBytes >> 20);
        return false;
    }
    if (!parse(json, data, error)) {
        *error = QStringLiteral("%1: %2").arg(fileName, *error);
        return false;
    }
    return true;
}
