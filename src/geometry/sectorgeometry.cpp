#include "sectorgeometry.h"

#include "host/qkolvar.h"

#include <QtMath>

#include <cmath>
#include <limits>

namespace {

// Truncation toward zero that stays defined for NaN and out-of-range values.
int truncated(qreal value)
{
    if (std::isnan(value))
        return 0;
    if (value >= qreal(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= qreal(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

bool isFinite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// The end of a line of the given length from the origin in the given direction
// (degrees from +Y towards +X) in the metric plane.
QPointF axisOffset(qreal angle, qreal length)
{
    const qreal a = qDegreesToRadians(90 - angle);
    return {length * std::cos(a), length * std::sin(a)};
}

// Start of the pie's arc in Qt's arc convention (degrees counter-clockwise from +X),
// so that the arc lies symmetric about the axis.
qreal arcStart(qreal angle, qreal sweep)
{
    constexpr qreal axisOfZeroAngle = 90;
    return angle - axisOfZeroAngle - sweep * 0.5;
}

} // namespace

SectorGeometry::SectorGeometry(const SensorGeometry &sensor)
    : m_pos(sensor.pos)
    , m_angle(truncated(sensor.angle))
    , m_radius(truncated(sensor.radius))
    , m_sweep(truncated(sensor.sweep))
    , m_azimuth(sensor.azimuth)
    , m_metricCenter(geoToXY(sensor.pos))
{
    const QPointF &pos = sensor.pos;
    const qreal angle = sensor.angle;
    const qreal radius = sensor.radius;
    const QPointF c = m_metricCenter;
    QPainterPath path;
    if (mapPie(c, angle, radius, sensor.sweep, &path)) {
        m_bound = path.controlPointRect();
        // The axis is added in map coordinates: a pie without an arc (radius 0) is a
        // lone moveTo, which the next moveTo replaces instead of following.
        const QPointF mapCenter = xyToGeo(c);
        const QPointF mapTip = xyToGeo(c + axisOffset(angle, radius));
        if (isFinite(mapCenter) && isFinite(mapTip)) {
            path.moveTo(mapCenter);
            path.lineTo(mapTip);
            path.translate(-pos.x(), -pos.y());
            m_outline = path;
            m_outlineRect = path.controlPointRect();
        }
    }
    m_markerFrame = SensorFrame(m_metricCenter, m_angle, m_azimuth);
}

QRectF SectorGeometry::boundOf(const SensorGeometry &sensor)
{
    QPainterPath pie;
    return mapPie(geoToXY(sensor.pos), sensor.angle, sensor.radius, sensor.sweep, &pie)
        ? pie.controlPointRect()
        : QRectF();
}

// The pie around the metric point c, built in the metric plane and converted into
// map coordinates; false when the map has no coordinates for it.
bool SectorGeometry::mapPie(const QPointF &c, qreal angle, qreal radius, qreal sweep, QPainterPath *pie)
{
    if (!isFinite(c))
        return false;
    pie->moveTo(c);
    pie->arcTo(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), arcStart(angle, sweep), sweep);
    pie->closeSubpath();
    return toMap(pie);
}

// Converts the path's elements point by point; past a pole, or with a radius
// larger than the map, a point has no map coordinates.
bool SectorGeometry::toMap(QPainterPath *path)
{
    for (int i = 0; i < path->elementCount(); ++i) {
        const QPointF geo = xyToGeo(QPointF(path->elementAt(i)));
        if (!isFinite(geo))
            return false;
        path->setElementPositionAt(i, geo.x(), geo.y());
    }
    return true;
}

QTransform SectorGeometry::localToMetric(const QPointF &origin) const
{
    QTransform transform;
    transform.translate(m_metricCenter.x(), m_metricCenter.y())
        .rotate(m_angle)
        .translate(-origin.x(), -origin.y());
    return transform;
}

qreal SectorGeometry::directionOf(const QPointF &metricVector)
{
    return 90 - qRadiansToDegrees(std::atan2(metricVector.y(), metricVector.x()));
}

QPointF SectorGeometry::metricTip() const
{
    return m_metricCenter + axisOffset(m_angle, m_radius);
}

QPointF SectorGeometry::metricOffset(const QPointF &mapPoint) const
{
    return geoToXY(mapPoint) - m_metricCenter;
}

QRectF SectorGeometry::squareAround(const QPointF &metricPoint, qreal side) const
{
    QRectF square(metricPoint.x() - side / 2, metricPoint.y() - side / 2, side, side);
    xyToGeo(&square);
    return square.translated(-m_pos);
}
