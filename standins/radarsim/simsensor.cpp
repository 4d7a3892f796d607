/*
 * Keeps a simulated sensor's state and detects when a moving point enters its zones or crosses its
 * lines. addZone and addLine store the geometry in metric coordinates together with its bounds,
 * which entered and crossed use to dismiss distant steps cheaply. m_centre is derived from m_geo,
 * so the two must change together, as setGeoPosition does.
 */
#include "simsensor.h"

#include "sensorframe.h"

#include "host/qkolvar.h"

#include <algorithm>
#include <cmath>

namespace {

// Cross product whose sign tells on which side of the endless line p lies, 0 being on it. For (0,
// 0) to (10, 0) and p = (3, 2) it is 10 * 2 - 0 * 3 = 20.
double side(const QLineF &line, const QPointF &p)
{
    const QPointF d = line.p2() - line.p1();
    const QPointF v = p - line.p1();
    return d.x() * v.y() - d.y() * v.x();
}

QRectF pointBounds(const QVector<QPointF> &points)
{
    if (points.isEmpty())
        return {};
    double left = points[0].x(), right = left, top = points[0].y(), bottom = top;
    for (const QPointF &p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRectF segmentBounds(const QPointF &a, const QPointF &b)
{
    return pointBounds({a, b});
}

// QRectF::intersects is false for rectangles of zero width or height, as a segment's bounds can be.
bool touches(const QRectF &a, const QRectF &b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

} // namespace

bool SensorZone::contains(const QPointF &p) const
{
    // Even-odd rule: a ray to +X crosses the outline an odd number of times.
    bool inside = false;
    // j trails i and starts at the last point, so the closing edge is tested too. The two y
    // comparisons differ only when the edge is not horizontal, so the division never has a zero
    // divisor.
    for (int i = 0, j = int(outline.size()) - 1; i < outline.size(); j = i++) {
        const QPointF &a = outline[i];
        const QPointF &b = outline[j];
        if ((a.y() > p.y()) != (b.y() > p.y()) &&
            p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

// True only for a step that starts outside, so a point moving about within the zone is not
// reported again.
bool SensorZone::entered(const QPointF &from, const QPointF &to) const
{
    if (from == to || !touches(bounds, segmentBounds(from, to)))
        return false;
    if (contains(from))
        return false;
    if (contains(to))
        return true;
    // Passed through the whole zone within one step.
    const QLineF path(from, to);
    for (int i = 0; i < outline.size(); ++i) {
        const QLineF edge(outline[i], outline[(i + 1) % outline.size()]);
        if (path.intersects(edge, nullptr) == QLineF::BoundedIntersection)
            return true;
    }
    return false;
}

// For a segment from (0, 0) to (10, 0), a step from (5, -1) to (5, 0) goes from -10 to 0 and does
// not count; the next one to (5, 1) goes from 0 to 10 and does.
bool SensorLine::crossed(const QPointF &from, const QPointF &to) const
{
    if (from == to || !touches(bounds, segmentBounds(from, to)))
        return false;
    // Crossed when the front changes side of the line (a point on it counts as the left side) and the
    // path meets the segment, so that a front standing on the line is counted once.
    if ((side(segment, from) > 0) == (side(segment, to) > 0))
        return false;
    // The segment's ends must lie on opposite sides of the path, or on it; otherwise the step
    // crossed only the line's extension.
    const QLineF path(from, to);
    const double a = side(path, segment.p1());
    const double b = side(path, segment.p2());
    return (a <= 0 && b >= 0) || (a >= 0 && b <= 0);
}

// Takes over no zones or lines from the setup; they come in through addZone and addLine.
SimSensor::SimSensor(const ScenarioSensor &setup, const QPointF &geoPosition)
    : m_serial(setup.serial)
    , m_geo(geoPosition)
    , m_centre(geoToXY(geoPosition))
    , m_angle(0)
    , m_sweep(setup.sweep)
    , m_radius(setup.radius)
    , m_azimuth(setup.azimuth)
    , m_tsOrigin(setup.tsOrigin)
{
    setAngle(setup.angle);
}

// Works out a new Projector, sines and cosines included, on each call.
bool SimSensor::sees(const QPointF &metric) const
{
    return SensorFrame::Projector(m_centre, m_angle, m_azimuth, m_sweep, m_radius).inSector(metric);
}

void SimSensor::setGeoPosition(const QPointF &geo)
{
    m_geo = geo;
    m_centre = geoToXY(geo);
}

void SimSensor::setAngle(int angle)
{
    // C++ keeps the sign in %, hence the second round: -30 becomes 330, and 725 becomes 5.
    m_angle = ((angle % 360) + 360) % 360;
}

QVariantMap SimSensor::sensorMap() const
{
    QVariantMap m {
        {QStringLiteral("serial"), m_serial},
        {QStringLiteral("connected"), m_connected},
        {QStringLiteral("angle"), m_angle},
        {QStringLiteral("sweep"), m_sweep},
        {QStringLiteral("radius"), m_radius},
        {QStringLiteral("lat"), m_geo.x()},
        {QStringLiteral("lon"), m_geo.y()},
    };
    if (!std::isnan(m_azimuth))
        m.insert(QStringLiteral("azimuth"), m_azimuth);
    return m;
}

void SimSensor::addZone(
    int id, const QString &name, double width, const QVector<QPointF> &metricPoints, int networkLane)
{
    SensorZone zone;
    zone.id = id;
    zone.name = name;
    zone.width = width;
    zone.points = metricPoints;
    GeoPolyline polyline(true);
    for (const QPointF &p : metricPoints)
        polyline.append(p);
    const GeoShape shape = polyline.stroke(width);
    zone.outline = QVector<QPointF>(shape.cbegin(), shape.cend());
    // Taken from the stroked outline, not from the points: a box around the bare polyline would be
    // too narrow, and entered would miss steps at the zone's edge.
    zone.bounds = pointBounds(zone.outline);
    zone.networkLane = networkLane;
    zones.append(zone);
}

void SimSensor::addLine(int lane, int line, const QPointF &a, const QPointF &b, int networkLane)
{
    SensorLine l;
    l.lane = lane;
    l.line = line;
    l.segment = QLineF(a, b);
    l.bounds = segmentBounds(a, b);
    l.networkLane = networkLane;
    lines.append(l);
}
