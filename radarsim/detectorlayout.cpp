/*
 * Finds the network lanes a simulated sensor can see and places its zones and lines on them.
 * layOutDetectors refreshes the watched lanes, stores the visible ones, adds the scenario's zones
 * and lines, and adds the automatic ones last, because those need the stored lanes and the highest
 * id in use. Each step that looks for lanes uses the same sampling helper, with a sector that is
 * widened, exact or narrowed to suit its purpose.
 */
#include "detectorlayout.h"

#include "roadnetwork.h"
#include "sensorframe.h"
#include "simsensor.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Distances along a lane's centre line; both are equal when a single sample was inside.
struct Interval
{
    double from;
    double to;
};

// The stretch of the lane whose centre line lies inside the sector, sampled every metre.
std::optional<Interval> visibleStretch(const Lane &lane, const SimSensor &sensor, double radius, double sweep)
{
    std::optional<Interval> stretch;
    const SensorFrame::Projector sector(sensor.centre(), sensor.angle(), sensor.azimuth(), sweep, radius);
    const double length = lane.length();
    // The step is cut to the lane's length so that its end is tested too: a 2.4 m lane is sampled
    // at 0, 1, 2 and 2.4.
    for (double s = 0;; s = std::min(s + 1.0, length)) {
        if (sector.inSector(lane.pointAt(s))) {
            if (!stretch)
                stretch = Interval {s, s};
            // Only the end moves after the first hit, so a lane that leaves the sector and returns
            // gives one stretch with the gap included.
            stretch->to = s;
        }
        if (s >= length)
            break;
    }
    return stretch;
}

void addAutoDetectors(SimSensor *sensor, const RoadNetwork &network, int firstZoneId)
{
    int zoneId = firstZoneId;
    for (int n = 0; n < sensor->lanes.size(); ++n) {
        const int laneNumber = n + 1;
        const int l = sensor->lanes[n].networkLane;
        const Lane &lane = network.lanes()[l];
        // Keep detectors clear of the sector's edge.
        const auto inside =
            visibleStretch(lane, *sensor, sensor->radius() - 5, std::max(1, sensor->sweep() - 4));
        // The 10 m minimum also guarantees room for the 5 m zone placed mid-stretch below.
        if (!inside || inside->to - inside->from < 10)
            continue;
        // Detectors only on lanes that run along the sensor's axis, towards it or away from it.
        const double bearing = 90 - lane.headingAt((inside->from + inside->to) / 2);
        const double off = std::abs(SensorFrame::normalized(bearing - sensor->angle()));
        // Headings count from +X towards +Y, bearings from +Y towards +X. For a sensor at angle 0,
        // a lane heading 90 has bearing 0 and is kept; one heading 0 has bearing 90 and is
        // skipped.
        if (off > 40 && off < 140)
            continue;
        const double zoneWidth = std::max(1.0, lane.width() - 0.5);
        bool stopped = false;
        for (double stop : lane.stops) {
            if (stop < inside->from + 6 || stop > inside->to)
                continue;
            stopped = true;
            sensor->addZone(zoneId++, QStringLiteral("Stop line, lane %1").arg(laneNumber), zoneWidth,
                lane.slice(stop - 6, stop), l);
            // The count zone lies 60 to 55 m before the stop line. With a stretch starting at 20,
            // a stop at 80 gets one and a stop at 79 does not.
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
        // The lane's direction turned a quarter, half a width long, so the line spans the full
        // lane: heading 0 and width 4 give (0, 2).
        const QPointF across(-std::sin(heading) * lane.width() / 2, std::cos(heading) * lane.width() / 2);
        sensor->addLine(laneNumber, 1, centre - across, centre + across, l);
    }
}

} // namespace

// Rebuilds the list from the sensor's present position, angle, radius and sweep, so it must run
// again after any of them changes.
void updateWatchedLanes(SimSensor *sensor, const RoadNetwork &network)
{
    // A little wider than the sector, so that no vehicle between two samples is missed.
    sensor->watchedLanes.clear();
    for (int l = 0; l < network.lanes().size(); ++l) {
        if (visibleStretch(
                network.lanes()[l], *sensor, sensor->radius() + 5, std::min(360, sensor->sweep() + 4)))
            sensor->watchedLanes.append(l);
    }
}

void layOutDetectors(SimSensor *sensor, const ScenarioSensor &setup, const RoadNetwork &network)
{
    updateWatchedLanes(sensor, network);
    for (int l = 0; l < network.lanes().size(); ++l) {
        const Lane &lane = network.lanes()[l];
        const auto seen = visibleStretch(lane, *sensor, sensor->radius(), sensor->sweep());
        if (!seen)
            continue;
        SensorLane sensorLane;
        sensorLane.networkLane = l;
        sensorLane.width = lane.width();
        // Extends the stretch by 10 m each way within the lane: 4 to 50 on a 55 m lane becomes 0
        // to 55.
        sensorLane.points =
            lane.slice(std::max(0.0, seen->from - 10), std::min(lane.length(), seen->to + 10));
        sensor->lanes.append(sensorLane);
    }
    int maxId = 0;
    for (const ScenarioZone &zone : setup.zones) {
        sensor->addZone(zone.id, zone.name, zone.width, network.toMetric(zone.points), -1);
        maxId = std::max(maxId, zone.id);
    }
    for (const ScenarioLine &line : setup.lines)
        sensor->addLine(
            line.lane, line.line, network.toMetric(line.points[0]), network.toMetric(line.points[1]), -1);
    // Numbering continues above the scenario's ids: 3 and 7 make the first automatic zone 8, and
    // no zones make it 1.
    if (setup.autoZones)
        addAutoDetectors(sensor, network, maxId + 1);
}
