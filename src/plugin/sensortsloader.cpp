#include "sensortsloader.h"

#include "base/log.h"
#include "radarplugin.h"
#include "tsoutlineitem.h"

#include "host/qkolvar.h"
#include "items/radaritem.h"

#include <QBrush>
#include <QCursor>
#include <QDomDocument>
#include <QFile>
#include <QGraphicsScene>
#include <QPen>
#include <QTransform>
#include <QXmlStreamReader>
#include <QtNumeric>

#include <algorithm>
#include <utility>

namespace {

// Lengths beyond this (the earth's quadrant, in metres) place nothing on a map.
constexpr double maxLength = 1e7;

// A decimal comma is accepted; NaN, infinities and lengths beyond the map are not lengths.
bool readNumber(QString text, double *value)
{
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok && qAbs(*value) <= maxLength;
}

// A unit may follow the number after a space ("3,5 m").
bool readWidth(const QDomElement &element, double *width)
{
    return readNumber(element.attribute(QStringLiteral("Width")).section(QLatin1Char(' '), 0, 0), width);
}

bool readPoints(const QDomElement &element, const QTransform &toMetric, GeoPolyline *line)
{
    const QDomNodeList points = element.elementsByTagName(QStringLiteral("LocalCoord"));
    const int count = points.size();
    line->reserve(count);
    for (int i = 0; i < count; ++i) {
        const QDomElement point = points.item(i).toElement();
        double x = 0;
        double y = 0;
        if (!readNumber(point.attribute(QStringLiteral("X")), &x) ||
            !readNumber(point.attribute(QStringLiteral("Y")), &y))
            return false;
        line->append(toMetric.map(QPointF(x, y)));
    }
    return true;
}

// The sensor's own position in the local plane; what cannot be read is 0.
QPointF readOrigin(const QDomElement &sensor)
{
    const QDomElement coord =
        sensor.firstChildElement(QStringLiteral("Position")).firstChildElement(QStringLiteral("LocalCoord"));
    double x = 0;
    double y = 0;
    if (!readNumber(coord.attribute(QStringLiteral("X")), &x))
        return QPointF();
    if (!readNumber(coord.attribute(QStringLiteral("Y")), &y))
        y = 0;
    return QPointF(x, y);
}

// Up to limit bytes and one more, so that an oversized input shows. Read in
// pieces: a single read of the whole limit would reserve all of it for every file.
QByteArray readAtMost(QIODevice *device, qint64 limit)
{
    QByteArray data;
    char buffer[64 * 1024];
    while (data.size() <= limit) {
        const qint64 count = device->read(buffer, qMin<qint64>(sizeof buffer, limit + 1 - data.size()));
        if (count <= 0)
            break;
        data.append(buffer, int(count));
    }
    return data;
}

// False when a point of the outline has no map coordinates (past a pole).
bool outline(const GeoPolyline &line, double width, QPolygonF *polygon)
{
    *polygon = QPolygonF(line.stroke(width).geo());
    return std::all_of(polygon->cbegin(), polygon->cend(),
        [](const QPointF &p) { return qIsFinite(p.x()) && qIsFinite(p.y()); });
}

} // namespace

SensorTsLoader::SensorTsLoader(const SensorItems &sensors, OutlineItems &outlines, QGraphicsScene *scene)
    : m_sensors(sensors), m_outlines(outlines), m_scene(scene)
{ }

bool SensorTsLoader::parseDocument(const QByteArray &data, QDomDocument *doc, QString *reason)
{
    const auto fail = [reason](const QString &text) {
        if (reason)
            *reason = text;
        return false;
    };
    // Qt's readers bound what one entity expands to but not how often it is
    // referenced, so a small file could expand to gigabytes; TS data files
    // declare no entities. The DOM tree is freed recursively, hence the depth bound.
    QXmlStreamReader scan(data);
    scan.setNamespaceProcessing(false);
    int depth = 0;
    while (!scan.atEnd()) {
        switch (scan.readNext()) {
        case QXmlStreamReader::DTD:
            if (!scan.entityDeclarations().isEmpty())
                return fail(RadarPlugin::tr("it declares entities (line %1)").arg(scan.lineNumber()));
            break;
        case QXmlStreamReader::StartElement:
            if (++depth > maxElementDepth) {
                return fail(RadarPlugin::tr("elements are nested deeper than %1 (line %2)")
                                .arg(maxElementDepth)
                                .arg(scan.lineNumber()));
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // Also an encoding that the text does not follow, and a truncated file.
    if (scan.hasError()) {
        return fail(RadarPlugin::tr("not well-formed XML: %1 (line %2, column %3)")
                        .arg(scan.errorString())
                        .arg(scan.lineNumber())
                        .arg(scan.columnNumber()));
    }

    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(false);
    QString error;
    int line = 0;
    int column = 0;
    if (!doc->setContent(&reader, false, &error, &line, &column)) {
        return fail(
            RadarPlugin::tr("not well-formed XML: %1 (line %2, column %3)").arg(error).arg(line).arg(column));
    }
    return true;
}

// One line for every file refused, naming it and the reason.
bool SensorTsLoader::refuse(const QString &fileName, const QString &reason)
{
    RADAR_LOG_WARNING(pluginCategory(), RadarPlugin::tr("TS data file %1 refused: %2").arg(fileName, reason));
    return false;
}

bool SensorTsLoader::load(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(fileName, file.errorString());
    // A device or a pipe has no size up front.
    const QByteArray data = readAtMost(&file, maxFileSize);
    file.close();
    if (data.size() > maxFileSize)
        return refuse(fileName, RadarPlugin::tr("it is larger than %1 bytes").arg(maxFileSize));
    QDomDocument doc;
    QString reason;
    if (!parseDocument(data, &doc, &reason))
        return refuse(fileName, reason);

    const QDomElement root = doc.documentElement();
    const QDomNodeList lanes =
        root.firstChildElement(QStringLiteral("Lanes")).elementsByTagName(QStringLiteral("Lane"));
    if (lanes.isEmpty())
        return refuse(fileName, RadarPlugin::tr("it has no lane"));

    const QDomNodeList sensors =
        root.firstChildElement(QStringLiteral("DeviceList")).elementsByTagName(QStringLiteral("Sensor"));
    QString serial;
    QDomElement sensor;
    RadarItem *sector = nullptr;
    for (int i = 0; i < sensors.size() && !sector; ++i) {
        const QDomElement candidate = sensors.item(i).toElement();
        const QString name = candidate.attribute(QStringLiteral("SerialNumber")).toUpper();
        if (name.isEmpty())
            continue;
        sector = m_sensors.value(name);
        if (sector) {
            serial = name;
            sensor = candidate;
        } else {
            RADAR_LOG_WARNING(pluginCategory(), RadarPlugin::tr("No radar %1").arg(name));
        }
    }
    if (!sector)
        return refuse(fileName, RadarPlugin::tr("none of its sensors is on the map"));
    if (!m_scene) {
        RADAR_LOG_WARNING(
            pluginCategory(), RadarPlugin::tr("No map view for the outlines of radar %1").arg(serial));
        return false;
    }

    const QPointF origin = readOrigin(sensor);
    clear(serial);

    const QTransform toMetric = sector->geometry().localToMetric(origin);

    // Lanes first, so that at equal stacking the zones are drawn above them.
    for (int i = 0; i < lanes.size(); ++i) {
        const QDomElement lane = lanes.item(i).toElement();
        GeoPolyline line(true);
        double width = 0;
        if (!readPoints(lane, toMetric, &line))
            return refuse(fileName, RadarPlugin::tr("a point of lane %1 is unreadable").arg(i + 1));
        if (!readWidth(lane, &width))
            return refuse(fileName, RadarPlugin::tr("the width of lane %1 is unreadable").arg(i + 1));
        QPolygonF polygon;
        if (!outline(line, width, &polygon))
            return refuse(fileName, RadarPlugin::tr("lane %1 lies off the map").arg(i + 1));
        addOutline(serial, polygon, Qt::green);
    }

    const QDomNodeList zones =
        root.firstChildElement(QStringLiteral("ZoneList")).elementsByTagName(QStringLiteral("Zone"));
    for (int i = 0; i < zones.size(); ++i) {
        const QDomElement zone = zones.item(i).toElement();
        double width = 0;
        if (!readWidth(zone, &width))
            return refuse(fileName, RadarPlugin::tr("the width of zone %1 is unreadable").arg(i + 1));
        const QString toolTip = zone.attribute(QStringLiteral("ID")) + QLatin1String(" (") +
            zone.attribute(QStringLiteral("Name")) + QLatin1Char(')');
        GeoPolyline line(true);
        if (!readPoints(zone, toMetric, &line))
            return refuse(fileName, RadarPlugin::tr("a point of zone %1 is unreadable").arg(i + 1));
        QPolygonF polygon;
        if (!outline(line, width, &polygon))
            return refuse(fileName, RadarPlugin::tr("zone %1 lies off the map").arg(i + 1));
        QGraphicsItem *item = addOutline(serial, polygon, Qt::yellow);
        item->setToolTip(toolTip);
        item->setCursor(Qt::ArrowCursor);
    }
    return true;
}

void SensorTsLoader::clear(const QString &serial)
{
    QList<QPointer<TsOutlineItem>> doomed;
    if (serial.isEmpty()) {
        doomed = std::exchange(m_outlines, {}).values();
    } else {
        doomed = m_outlines.values(serial);
        m_outlines.remove(serial);
    }
    // Outlines are top-level, so deleting one never takes another with it.
    for (const QPointer<TsOutlineItem> &item : doomed)
        delete item.data();
}

QGraphicsItem *SensorTsLoader::addOutline(
    const QString &serial, const QPolygonF &polygon, Qt::GlobalColor color)
{
    auto *item = new TsOutlineItem(polygon);
    item->setPen(Qt::NoPen);
    item->setBrush(color);
    m_scene->addItem(item);
    m_outlines.insert(serial, item);
    return item;
}
