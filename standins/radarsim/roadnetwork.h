// The scenario's lanes in the metric plane of the geo library.
#pragma once

#include "scenario.h"

#include <QPointF>
#include <QVector>

// A stretch of a lane, by distance along it.
struct LaneSpan
{
    double from = 0;
    double to = 0;
};

// One lane: a polyline in driving direction, measured by the distance s along it.
class Lane
{
public:
    Lane(int road, int index, bool forward, const QVector<QPointF> &points, double width);

    int road() const { return m_road; }
    int index() const { return m_index; } // 0 next to the road's centre line
    bool isForward() const { return m_forward; }
    double width() const { return m_width; }
    const QVector<QPointF> &points() const { return m_points; }
    double length() const { return m_cumulative.isEmpty() ? 0.0 : m_cumulative.last(); }

    // Beyond either end the first or last segment is extended.
    QPointF pointAt(double s) const;
    // Direction of travel at s, degrees counter-clockwise from +X.
    double headingAt(double s) const;
    // The part of the polyline between two distances, with its end points.
    QVector<QPointF> slice(double from, double to) const;

    // Distances of the stop lines before crossings, ascending.
    QVector<double> stops;
    // Where the lane's band overlaps another road's carriageway, ascending and disjoint.
    QVector<LaneSpan> junctions;

private:
    int segmentAt(double s) const;

    int m_road;
    int m_index;
    bool m_forward;
    double m_width;
    QVector<QPointF> m_points;
    QVector<double> m_cumulative; // distance at each point
};

class RoadNetwork
{
public:
    // origin: the metric point of the scenario's centre.
    RoadNetwork(const Scenario &scenario, const QPointF &origin);

    const QVector<Lane> &lanes() const { return m_lanes; }
    QPointF origin() const { return m_origin; }
    QPointF toMetric(const QPointF &scenarioPoint) const { return m_origin + scenarioPoint; }
    QVector<QPointF> toMetric(const QVector<QPointF> &scenarioPoints) const;

private:
    void addCrossings(const Scenario &scenario);

    QPointF m_origin;
    QVector<Lane> m_lanes;
};

// The polyline moved sideways by offset metres, positive to the right of the direction of travel.
QVector<QPointF> offsetPolyline(const QVector<QPointF> &points, double offset);
