// A sensor's view sector placed on the map: built once per change of the sensor's
// geometry in the metric plane around its projected position, and converted into
// map coordinates here and nowhere else. Holds what the adapter's bound, the sector
// item, the object markers and the TS data outlines are placed by.
#pragma once

#include "geometry/sensorframe.h"
#include "geometry/sensorgeometry.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

class SectorGeometry
{
public:
    SectorGeometry() = default;
    explicit SectorGeometry(const SensorGeometry &sensor);

    QPointF pos() const { return m_pos; }
    // The reported values truncated toward zero, as the sector item reports them.
    int angle() const { return m_angle; }
    int radius() const { return m_radius; }
    int sweep() const { return m_sweep; }
    qreal azimuth() const { return m_azimuth; }
    // The same as one value: the truncated angle, radius and sweep.
    SensorGeometry truncatedSensor() const
    {
        return {m_pos, qreal(m_angle), m_azimuth, qreal(m_radius), qreal(m_sweep)};
    }

    // The sensor's position in the metric plane.
    QPointF metricCenter() const { return m_metricCenter; }
    // The pie and the line along its axis, built from the untruncated values, in map
    // coordinates relative to pos(); empty where the map has no coordinates for it.
    const QPainterPath &outline() const { return m_outline; }
    QRectF outlineRect() const { return m_outlineRect; }
    // The map rectangle covering the pie; null where the map has no coordinates for it.
    QRectF bound() const { return m_bound; }
    // The same bound alone, for what needs neither outline nor frames.
    static QRectF boundOf(const SensorGeometry &sensor);
    // The frame of the sensor's objects, turned by the whole-degree angle and the azimuth.
    const SensorFrame &markerFrame() const { return m_markerFrame; }
    // From the local plane of a TS data file, in which the sensor stands at origin, to
    // the metric plane: origin onto the sensor's position, turned counter-clockwise
    // by the whole-degree angle.
    QTransform localToMetric(const QPointF &origin) const;

    // The direction of a metric vector, degrees from +Y towards +X.
    static qreal directionOf(const QPointF &metricVector);
    // The end of the axis line for the whole-degree angle and radius, metric plane.
    QPointF metricTip() const;
    // A metric point as an offset in the metric plane from the sensor's position.
    QPointF metricOffset(const QPointF &mapPoint) const;
    // A square of the metric plane around a metric point, in map coordinates relative to pos().
    QRectF squareAround(const QPointF &metricPoint, qreal side) const;

private:
    static bool mapPie(const QPointF &c, qreal angle, qreal radius, qreal sweep, QPainterPath *pie);
    static bool toMap(QPainterPath *path);

    QPointF m_pos;
    int m_angle = 0;
    int m_radius = 0;
    int m_sweep = 0;
    qreal m_azimuth = 0;
    QPointF m_metricCenter;
    QPainterPath m_outline;
    QRectF m_outlineRect;
    QRectF m_bound;
    SensorFrame m_markerFrame;
};
