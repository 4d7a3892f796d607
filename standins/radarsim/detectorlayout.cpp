#include "detectorlayout.h"

#include "roadnetwork.h"
#include "sensorframe.h"
#include "simsensor.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Shorter stretches of a lane inside a sector are not taken for a lane of the sensor.
constexpr double minimumStretch = 1.0;

double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF d = b - a;
    const double squared = d.x() * d.x() + d.y() * d.y();
    const double t = squared > 0
        ? std::clamp(((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / squared, 0.0, 1.0)
        : 0.0;
    const QPointF q = a + d * t - p;
    return std::hypot(q.x(), q.y());
}

double distanceToPolyline(const QPointF &p, const QVector<QPointF> &points)
{
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i + 1 < points.size(); ++i)
        best = std::min(best, distanceToSegment(p, points[i], points[i + 1]));
    return best;
}

// The parts of the lane whose centre line lies inside the sector, ascending. The lane is sampled every
// metre and each end then narrowed down to 0.01 mm, on its inside.
QVector<LaneSpan> insideStretches(const Lane &lane, const SimSensor &sensor, double radius, double sweep)
{
    QVector<LaneSpan> out;
    const QVector<QPointF> &points = lane.points();
    if (points.isEmpty())
        return out;
    // Most lanes of a large network are far away: their bounds stay out of reach.
    const QPointF c = sensor.centre();
    double left = points[0].x(), right = left, bottom = points[0].y(), top = bottom;
    for (const QPointF &p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        bottom = std::min(bottom, p.y());
        top = std::max(top, p.y());
    }
    const double dx = std::max({left - c.x(), 0.0, c.x() - right});
    const double dy = std::max({bottom - c.y(), 0.0, c.y() - top});
    if (std::hypot(dx, dy) > radius)
        return out;

    const SensorFrame::Projector sector(c, sensor.angle(), sensor.azimuth(), sweep, radius);
    auto inside = [&](double s) { return sector.inSector(lane.pointAt(s)); };
    // The sector's edge between a distance inside and one outside, returned on the inside.
    auto edge = [&](double in, double outside) {
        while (std::abs(outside - in) > 1e-5) {
            const double mid = (in + outside) / 2;
            (inside(mid) ? in : outside) = mid;
        }
        return in;
    };
    const double length = lane.length();
    bool wasInside = inside(0);
    double start = 0;
    double previous = 0;
    for (double s = std::min(1.0, length);; s = std::min(s + 1.0, length)) {
        const bool now = inside(s);
        if (now && !wasInside)
            start = edge(s, previous);
        else if (!now && wasInside)
            out.append(LaneSpan {start, edge(previous, s)});
        wasInside = now;
        previous = s;
        if (s >= length)
            break;
    }
    if (wasInside)
        out.append(LaneSpan {start, length});
    return out;
}

// The stretches without the junctions (both ascending).
QVector<LaneSpan> outsideJunctions(const QVector<LaneSpan> &stretches, const QVector<LaneSpan> &junctions)
{
    QVector<LaneSpan> out;
    for (LaneSpan part : stretches) {
        for (const LaneSpan &junction : junctions) {
            if (junction.to <= part.from || junction.from >= part.to)
                continue;
            if (junction.from > part.from)
                out.append(LaneSpan {part.from, junction.from});
            part.from = junction.to;
            if (part.from >= part.to)
                break;
        }
        if (part.from < part.to)
            out.append(part);
    }
    return out;
}

// Whether the lane runs along the sensor's axis, towards it or away from it, in the middle of the stretch.
bool alongAxis(const Lane &lane, const SimSensor &sensor, double from, double to)
{
    const double bearing = 90 - lane.headingAt((from + to) / 2);
    const double off = std::abs(SensorFrame::normalized(bearing - sensor.angle()));
    return off <= 40 || off >= 140;
}

void addAutoDetectors(SimSensor *sensor, const RoadNetwork &network, int firstZoneId)
{
    int zoneId = firstZoneId;
    for (int n = 0; n < sensor->lanes.size(); ++n) {
        const int laneNumber = n + 1;
        const SensorLane &sensorLane = sensor->lanes[n];
        const int l = sensorLane.networkLane;
        const Lane &lane = network.lanes()[l];
        if (!alongAxis(lane, *sensor, sensorLane.from, sensorLane.to))
            continue;
        // On the sensor's own stretch of the lane, clear of the sector's edge.
        std::optional<LaneSpan> inside;
        for (const LaneSpan &part :
            insideStretches(lane, *sensor, sensor->radius() - 5, std::max(1, sensor->sweep() - 4))) {
            const LaneSpan overlap {std::max(part.from, sensorLane.from), std::min(part.to, sensorLane.to)};
            if (overlap.to - overlap.from > (inside ? inside->to - inside->from : 0.0))
                inside = overlap;
        }
        if (!inside || inside->to - inside->from < 10)
            continue;
        const double zoneWidth = std::max(1.0, lane.width() - 0.5);
        bool stopped = false;
        for (double stop : lane.stops) {
            if (stop < inside->from + 6 || stop > inside->to)
                continue;
            stopped = true;
            sensor->addZone(zoneId++, QStringLiteral("Stop line, lane %1").arg(laneNumber), zoneWidth,
                lane.slice(stop - 6, stop), l);
            if (stop - 60 >= inside->from) {
                sensor->addZone(zoneId++, QStringLiteral("Count, lane %1").arg(laneNumber), zoneWidth,
                    lane.slice(stop - 60, stop - 55), l);
            }
        }
        if (!stopped) {
            const double mid = (inside->from + inside->to) / 2;
            sensor->addZone(zoneId++, QStringLiteral("Count, lane %1").arg(laneNumber), zoneWidth,
                lane.slice(mid - 2.5, mid + 2.5), l);
        }
        const double at = inside->from + (inside->to - inside->from) * 0.25;
        const QPointF centre = lane.pointAt(at);
        const double heading = qDegreesToRadians(lane.headingAt(at));
        const QPointF across(-std::sin(heading) * lane.width() / 2, std::cos(heading) * lane.width() / 2);
        sensor->addLine(laneNumber, 1, centre - across, centre + across, l);
    }
}

} // namespace

void updateWatchedLanes(SimSensor *sensor, const RoadNetwork &network)
{
    // A little wider than the sector, so that no vehicle between two samples is missed.
    sensor->watchedLanes.clear();
    for (int l = 0; l < network.lanes().size(); ++l) {
        if (!insideStretches(
                network.lanes()[l], *sensor, sensor->radius() + 5, std::min(360, sensor->sweep() + 4))
                 .isEmpty())
            sensor->watchedLanes.append(l);
    }
}

void layOutDetectors(SimSensor *sensor, const ScenarioSensor &setup, const RoadNetwork &network)
{
    updateWatchedLanes(sensor, network);
    // Of each lane, the stretch inside the sector nearest to the sensor, between junctions: the
    // sensor's own approach, not the road beyond a junction it may also overlook.
    QVector<SensorLane> along;
    QVector<SensorLane> across;
    for (int l = 0; l < network.lanes().size(); ++l) {
        const Lane &lane = network.lanes()[l];
        std::optional<SensorLane> nearest;
        double nearestDistance = std::numeric_limits<double>::infinity();
        for (const LaneSpan &part : outsideJunctions(
                 insideStretches(lane, *sensor, sensor->radius(), sensor->sweep()), lane.junctions)) {
            if (part.to - part.from < minimumStretch)
                continue;
            const QVector<QPointF> points = lane.slice(part.from, part.to);
            const double distance = distanceToPolyline(sensor->centre(), points);
            if (distance < nearestDistance) {
                nearestDistance = distance;
                nearest = SensorLane {l, part.from, part.to, points, lane.width()};
            }
        }
        if (nearest)
            (alongAxis(lane, *sensor, nearest->from, nearest->to) ? along : across).append(*nearest);
    }
    // A sensor looking across the road, with no lane along its axis, is set up for the lanes it crosses.
    sensor->lanes = along.isEmpty() ? across : along;

    int maxId = 0;
    for (const ScenarioZone &zone : setup.zones) {
        sensor->addZone(zone.id, zone.name, zone.width, network.toMetric(zone.points), -1);
        maxId = std::max(maxId, zone.id);
    }
    for (const ScenarioLine &line : setup.lines)
        sensor->addLine(
            line.lane, line.line, network.toMetric(line.points[0]), network.toMetric(line.points[1]), -1);
    if (setup.autoZones)
        addAutoDetectors(sensor, network, maxId + 1);
}
