// The frame in which a sensor reports its objects, prepared once per sector
// geometry for the markers that are placed in it.
#pragma once

#include <QPointF>

// A linear map of the plane: x' = m11·x + m21·y, y' = m12·x + m22·y (QTransform's order).
struct LinearMap
{
    qreal m11 = 1;
    qreal m12 = 0;
    qreal m21 = 0;
    qreal m22 = 1;

    QPointF map(const QPointF &p) const { return {m11 * p.x() + m21 * p.y(), m12 * p.x() + m22 * p.y()}; }
    // This map after a turn by the given angle, degrees, counter-clockwise.
    LinearMap afterRotation(qreal degrees) const;
};

class SensorFrame
{
public:
    SensorFrame() = default;
    // center: the sensor's position in the metric plane; sensorAngle and azimuth in
    // degrees, azimuth NaN when the sensor reports none.
    SensorFrame(const QPointF &center, qreal sensorAngle, qreal azimuth);

    QPointF center() const { return m_center; }
    // Turn of the frame's x axis from the metric plane's +X, degrees, counter-clockwise;
    // the frame's y axis is turned 90 degrees further.
    qreal rotation() const { return m_rotation; }
    // A frame point in the metric plane.
    QPointF toMetric(const QPointF &framePoint) const { return m_axes.map(framePoint) + m_center; }
    // A frame point in map coordinates: from the projection's second-order expansion at
    // the centre within localRange metres of it, from the projection itself beyond.
    QPointF toMap(const QPointF &framePoint) const;
    static constexpr qreal localRange = 2000;
    // Metric vectors to the map-coordinate offsets they stand for at the centre.
    const LinearMap &metricToMap() const { return m_metricToMap; }
    // The centre in map coordinates.
    QPointF mapCenter() const { return m_mapCenter; }
    // Equal ids mean equal frames: copies share their frame's id, each constructed frame
    // gets a new one (default frames, all alike, share 0).
    quint64 id() const { return m_id; }

private:
    quint64 m_id = 0;
    QPointF m_center;
    qreal m_rotation = 90;
    LinearMap m_axes;
    LinearMap m_metricToMap;
    // Second derivatives of the projection at the centre, per map coordinate.
    QPointF m_dxx;
    QPointF m_dxy;
    QPointF m_dyy;
    QPointF m_mapCenter;
};
