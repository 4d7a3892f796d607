/*
 * Builds the lanes of a scenario's roads and marks where they meet other roads. The RoadNetwork
 * constructor moves each road into the metric plane, offsets its centre line once per lane, and
 * then has addCrossings() fill in the stops and junctions. Places on a lane are distances along
 * it, which Lane turns into points and headings by looking them up in m_cumulative.
 */
#include "roadnetwork.h"

#include <QLineF>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

QPointF unit(const QPointF &v)
{
    const double n = std::hypot(v.x(), v.y());
    // Two equal points have no direction; the zero vector returned for them avoids a division by
    // zero.
    return n > 0 ? v / n : QPointF();
}

// Right-hand normal of a direction.
QPointF rightOf(const QPointF &d)
{
    // With Y pointing up, travel along +X (1, 0) has its right side at (0, -1).
    return QPointF(d.y(), -d.x());
}

} // namespace

QVector<QPointF> offsetPolyline(const QVector<QPointF> &points, double offset)
{
    QVector<QPointF> out;
    const int n = points.size();
    for (int i = 0; i < n; ++i) {
        const QPointF in = i > 0 ? rightOf(unit(points[i] - points[i - 1])) : QPointF();
        const QPointF next = i + 1 < n ? rightOf(unit(points[i + 1] - points[i])) : QPointF();
        QPointF normal;
        // An end point has only one neighbouring segment and takes its normal. A lone point has
        // none and stays where it is.
        if (i == 0)
            normal = next;
        else if (i == n - 1)
            normal = in;
        else {
            // Mitre join: the bisector, lengthened so that both neighbouring segments keep their distance.
            const double cosine = 1 + in.x() * next.x() + in.y() * next.y();
            // On a straight line the divisor is 2 and the result is the plain normal; at a right
            // angle it is 1 and the result is about 1.41 long. When the line turns back on itself
            // the divisor nears 0, so the incoming normal is used instead of an endless spike.
            // Next to a repeated point one normal is zero and the other is taken.
            normal = cosine > 1e-6 ? (in + next) / cosine : in;
        }
        out.append(points[i] + normal * offset);
    }
    return out;
}

Lane::Lane(int road, int index, bool forward, const QVector<QPointF> &points, double width)
    : m_road(road), m_index(index), m_forward(forward), m_width(width), m_points(points)
{
    double s = 0;
    for (int i = 0; i < m_points.size(); ++i) {
        if (i > 0)
            s += QLineF(m_points[i - 1], m_points[i]).length();
        // One entry per point, starting at 0 and never falling, which the binary search in
        // segmentAt() relies on.
        m_cumulative.append(s);
    }
}

int Lane::segmentAt(double s) const
{
    // Index i of the segment from point i to point i + 1 that holds s.
    const auto it = std::upper_bound(m_cumulative.cbegin(), m_cumulative.cend(), s);
    // With distances 0, 10, 25, s = 10 gives segment 1, the one that starts there. The clamp sends
    // s = -5 to segment 0 and s = 30 to segment 1.
    const int i = int(it - m_cumulative.cbegin()) - 1;
    return std::clamp(i, 0, std::max(0, int(m_points.size()) - 2));
}

QPointF Lane::pointAt(double s) const
{
    if (m_points.size() < 2)
        return m_points.value(0);
    const int i = segmentAt(s);
    const double segment = m_cumulative[i + 1] - m_cumulative[i];
    // Repeated points make a segment of no length, which would divide by zero below.
    if (segment <= 0)
        return m_points[i];
    // Not limited to 0..1: with distances 0, 10, 25, s = 30 gives 20 / 15, a point past the end on
    // the line of the last segment.
    const double t = (s - m_cumulative[i]) / segment;
    return m_points[i] + (m_points[i + 1] - m_points[i]) * t;
}

double Lane::headingAt(double s) const
{
    if (m_points.size() < 2)
        return 0;
    const int i = segmentAt(s);
    const QPointF d = m_points[i + 1] - m_points[i];
    return qRadiansToDegrees(std::atan2(d.y(), d.x()));
}

QVector<QPointF> Lane::slice(double from, double to) const
{
    QVector<QPointF> out;
    if (m_points.size() < 2 || to < from)
        return out;
    out.append(pointAt(from));
    for (int i = 0; i < m_points.size(); ++i) {
        // Both comparisons are strict because the end points are added separately; a corner
        // exactly at either end would otherwise appear twice.
        if (m_cumulative[i] > from && m_cumulative[i] < to)
            out.append(m_points[i]);
    }
    out.append(pointAt(to));
    return out;
}

RoadNetwork::RoadNetwork(const Scenario &scenario, const QPointF &origin) : m_origin(origin)
{
    for (int r = 0; r < scenario.roads.size(); ++r) {
        const ScenarioRoad &road = scenario.roads[r];
        const QVector<QPointF> centre = toMetric(road.points);
        QVector<QPointF> reversed(centre.crbegin(), centre.crend());
        // Lane k has its middle k + 0.5 widths from the centre line: 1.75 m and 5.25 m for lanes
        // 3.5 m wide. Backward lanes use the reversed line, so the same positive offset again
        // falls on the right of their own travel.
        for (int k = 0; k < road.lanesForward; ++k)
            m_lanes.append(
                Lane(r, k, true, offsetPolyline(centre, (k + 0.5) * road.laneWidth), road.laneWidth));
        for (int k = 0; k < road.lanesBackward; ++k)
            m_lanes.append(
                Lane(r, k, false, offsetPolyline(reversed, (k + 0.5) * road.laneWidth), road.laneWidth));
    }
    addCrossings(scenario);
}

QVector<QPointF> RoadNetwork::toMetric(const QVector<QPointF> &scenarioPoints) const
{
    QVector<QPointF> out;
    out.reserve(scenarioPoints.size());
    for (const QPointF &p : scenarioPoints)
        out.append(toMetric(p));
    return out;
}

void RoadNetwork::addCrossings(const Scenario &scenario)
{
    // A lane stops before every other road's centre line that it crosses, clear of that road's lanes;
    // where its band overlaps that road's carriageway is a junction.
    for (Lane &lane : m_lanes) {
        const QVector<QPointF> &lp = lane.points();
        // Distance from the start of the lane to the start of segment i; it has to grow on every
        // pass, whether or not the segment crosses anything.
        double along = 0;
        for (int i = 0; i + 1 < lp.size(); ++i) {
            const QLineF segment(lp[i], lp[i + 1]);
            const QPointF direction = unit(lp[i + 1] - lp[i]);
            for (int r = 0; r < scenario.roads.size(); ++r) {
                if (r == lane.road())
                    continue;
                const QVector<QPointF> other = toMetric(scenario.roads[r].points);
                const double halfRoad = scenario.roads[r].width() / 2;
                for (int j = 0; j + 1 < other.size(); ++j) {
                    QPointF hit;
                    if (segment.intersects(QLineF(other[j], other[j + 1]), &hit) !=
                        QLineF::BoundedIntersection)
                        continue;
                    const double at = along + QLineF(lp[i], hit).length();
                    // Measured back along the lane: a crossing at 50 m with a road 7 m wide gives
                    // 50 - 3.5 - 2 = 44.5 m. A lane that begins too close to the crossing gets no
                    // stop line.
                    const double stop = at - halfRoad - 2.0;
                    if (stop > 0)
                        lane.stops.append(stop);
                    // The band's butt end, d metres from the crossing point at an angle a, keeps its
                    // nearer corner off the carriageway while |sin a| * d >= half the road + half the
                    // lane * |cos a|.
                    const QPointF across = unit(other[j + 1] - other[j]);
                    // Both directions have length 1, so the cross product is the sine of the angle
                    // between them. The lower bound keeps the division finite when the lines are
                    // almost parallel.
                    const double sine =
                        std::max(1e-3, std::abs(direction.x() * across.y() - direction.y() * across.x()));
                    const double cosine = std::abs(direction.x() * across.x() + direction.y() * across.y());
                    // At a right angle this is just half the road. At 45 degrees, with half a road
                    // of 3.5 m and a lane 3.5 m wide, it is (3.5 + 1.75 * 0.71) / 0.71, about 6.7
                    // m.
                    const double half = (halfRoad + lane.width() / 2 * cosine) / sine;
                    lane.junctions.append(
                        LaneSpan {std::max(0.0, at - half), std::min(lane.length(), at + half)});
                }
            }
            along += segment.length();
        }
        std::sort(lane.stops.begin(), lane.stops.end());
        // Crossings are found road by road, not in driving order, and the merge below compares a
        // span only with the last one kept, so it needs them sorted by start.
        std::sort(lane.junctions.begin(), lane.junctions.end(),
            [](const LaneSpan &a, const LaneSpan &b) { return a.from < b.from; });
        QVector<LaneSpan> merged;
        // Overlapping or touching spans become one: 10-20, 15-18 and 20-25 give 10-25. Taking the
        // larger end matters for 15-18, which would otherwise shorten the span before it.
        for (const LaneSpan &span : qAsConst(lane.junctions)) {
            if (!merged.isEmpty() && span.from <= merged.last().to)
                merged.last().to = std::max(merged.last().to, span.to);
            else
                merged.append(span);
        }
        lane.junctions = merged;
    }
}
