/*
 * Turns a simulation into files: an XML document for each sensor, a JSON network description and
 * the scenario's own JSON. writeAll builds each document as bytes in memory and passes it to
 * writeFile, which replaces the target in one step. The XML keeps points in the sensor's local
 * plane by way of SensorFrame::toLocal, while the network JSON takes metric points to map
 * coordinates with xyToGeo. No state is kept between calls, so tsData and network can also be used
 * on their own.
 */
#include "outputwriter.h"

#include "sensorframe.h"
#include "simulation.h"

#include "host/qkolvar.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace {

// In units of the metric plane. A line detector has no area of its own, so network() strokes it
// with this width to get an outline.
constexpr double lineDetectorWidth = 0.6;

QString coordinate(double v)
{
    // QString::number ignores the locale, so the separator is a point on any machine: 12.5 becomes
    // 12.5000.
    return QString::number(v, 'f', 4);
}

// Some values are written the way field devices do: a decimal comma and a unit after a space.
QString commaDecimal(double v)
{
    // Only the separator changes and no unit is added: 3.5 gives 3,5000.
    return QString::number(v, 'f', 4).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Takes finished strings because the callers need different formats: the sensor's position has
// decimal commas, lane and zone points have decimal points.
void writeLocalCoord(QXmlStreamWriter &xml, const QString &x, const QString &y)
{
    // The attributes that follow still belong to this empty element, which the writer closes by
    // itself. A writeEndElement here would close the caller's element instead.
    xml.writeEmptyElement(QStringLiteral("LocalCoord"));
    xml.writeAttribute(QStringLiteral("X"), x);
    xml.writeAttribute(QStringLiteral("Y"), y);
}

void writeLocalPoints(QXmlStreamWriter &xml, const SimSensor &sensor, const QVector<QPointF> &metric)
{
    for (const QPointF &p : metric) {
        // Centre, angle and TS origin must all come from the same sensor, as together they fix the
        // local plane the points are moved into.
        const QPointF local = SensorFrame::toLocal(p, sensor.centre(), sensor.angle(), sensor.tsOrigin());
        writeLocalCoord(xml, coordinate(local.x()), coordinate(local.y()));
    }
}

// Each point becomes a two-number array in the order xyToGeo returns; an empty list gives an empty
// array.
QJsonArray geoPoints(const QVector<QPointF> &metric)
{
    QJsonArray points;
    for (const QPointF &p : metric) {
        const QPointF geo = xyToGeo(p);
        points.append(QJsonArray {geo.x(), geo.y()});
    }
    return points;
}

bool writeFile(const QString &path, const QByteArray &data, QString *error)
{
    // QSaveFile writes to a temporary file and puts it in place only in commit, so a failure
    // leaves an earlier file at this path as it was. A short write counts as a failure too.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

namespace OutputWriter {

// Serial A7 and zone 3 give smsensA7z3.
QString zoneDetectorName(const QString &serial, int zone)
{
    return QStringLiteral("smsens%1z%2").arg(serial).arg(zone);
}

QString lineDetectorName(const QString &serial, int lane, int line)
{
    return QStringLiteral("smsens%1l%2l%3").arg(serial).arg(lane).arg(line);
}

// Streams the document into a byte array, so each start element needs its end in reverse order.
// The position and the lane widths carry decimal commas, while points and zone widths carry
// decimal points; a reader of the result has to accept both.
QByteArray tsData(const SimSensor &sensor)
{
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("TrafficSensorData"));

    xml.writeStartElement(QStringLiteral("DeviceList"));
    xml.writeStartElement(QStringLiteral("Sensor"));
    xml.writeAttribute(QStringLiteral("SerialNumber"), sensor.serial());
    xml.writeStartElement(QStringLiteral("Position"));
    writeLocalCoord(xml, commaDecimal(sensor.tsOrigin().x()), commaDecimal(sensor.tsOrigin().y()));
    xml.writeEndElement(); // Position
    xml.writeEndElement(); // Sensor
    xml.writeEndElement(); // DeviceList

    xml.writeStartElement(QStringLiteral("Lanes"));
    for (int n = 0; n < sensor.lanes.size(); ++n) {
        const SensorLane &lane = sensor.lanes[n];
        xml.writeStartElement(QStringLiteral("Lane"));
        // Lanes are numbered from 1 by their place in the list, so reordering sensor.lanes
        // renumbers them.
        xml.writeAttribute(QStringLiteral("Number"), QString::number(n + 1));
        // Without a fixed format only the needed digits are written: a width of 3.5 becomes "3,5
        // m", not "3,5000 m".
        xml.writeAttribute(QStringLiteral("Width"),
            QString::number(lane.width).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" m"));
        writeLocalPoints(xml, sensor, lane.points);
        xml.writeEndElement();
    }
    xml.writeEndElement(); // Lanes

    xml.writeStartElement(QStringLiteral("ZoneList"));
    for (const SensorZone &zone : sensor.zones) {
        xml.writeStartElement(QStringLiteral("Zone"));
        // Unlike lanes, zones carry their own id, the same one that network() puts into the
        // detector name.
        xml.writeAttribute(QStringLiteral("ID"), QString::number(zone.id));
        xml.writeAttribute(QStringLiteral("Name"), zone.name);
        xml.writeAttribute(QStringLiteral("Width"), QString::number(zone.width));
        writeLocalPoints(xml, sensor, zone.points);
        xml.writeEndElement();
    }
    xml.writeEndElement(); // ZoneList

    xml.writeEndElement();
    xml.writeEndDocument();
    return data;
}

// Zones and lines of all sensors go into one flat detector list, where "sensor" and "kind" tell
// them apart. Road points pass through the metric plane first, because geoPoints expects metric
// input.
QByteArray network(const Simulation &simulation)
{
    const Scenario &scenario = simulation.scenario();
    QJsonArray roads;
    for (const ScenarioRoad &road : scenario.roads) {
        roads.append(QJsonObject {
            {QStringLiteral("name"), road.name},
            {QStringLiteral("width"), road.width()},
            {QStringLiteral("points"), geoPoints(simulation.network().toMetric(road.points))},
        });
    }
    QJsonArray detectors;
    for (const SimSensor &sensor : simulation.sensors()) {
        for (const SensorZone &zone : sensor.zones) {
            detectors.append(QJsonObject {
                {QStringLiteral("name"), zoneDetectorName(sensor.serial(), zone.id)},
                {QStringLiteral("sensor"), sensor.serial()},
                {QStringLiteral("kind"), QStringLiteral("zone")},
                {QStringLiteral("outline"), geoPoints(zone.outline)},
            });
        }
        for (const SensorLine &line : sensor.lines) {
            // Two end points make no outline, so the segment is widened into a shape that can be
            // written like that of a zone.
            GeoPolyline polyline(true);
            polyline << line.segment.p1() << line.segment.p2();
            const GeoShape outline = polyline.stroke(lineDetectorWidth);
            detectors.append(QJsonObject {
                {QStringLiteral("name"), lineDetectorName(sensor.serial(), line.lane, line.line)},
                {QStringLiteral("sensor"), sensor.serial()},
                {QStringLiteral("kind"), QStringLiteral("line")},
                {QStringLiteral("outline"), geoPoints(outline)},
            });
        }
    }
    const QJsonObject o {
        {QStringLiteral("centralMeridian"), scenario.centralMeridian},
        {QStringLiteral("center"), QJsonArray {scenario.center.x(), scenario.center.y()}},
        {QStringLiteral("roads"), roads},
        {QStringLiteral("detectors"), detectors},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Stops at the first failure and leaves its text in *error; files already written stay in place.
bool writeAll(const Simulation &simulation, const QString &dir, QString *error)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create the folder %1").arg(dir);
        return false;
    }
    const QDir out(dir);
    for (const SimSensor &sensor : simulation.sensors()) {
        // The serial is the file name, so serials must differ within a scenario for each sensor to
        // keep its own file.
        if (!writeFile(out.filePath(sensor.serial() + QStringLiteral(".xml")), tsData(sensor), error))
            return false;
    }
    return writeFile(out.filePath(QStringLiteral("network.json")), network(simulation), error) &&
        writeFile(out.filePath(QStringLiteral("scenario.json")), simulation.scenario().toJson(), error);
}

} // namespace OutputWriter
