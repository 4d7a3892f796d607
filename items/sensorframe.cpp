#include "sensorframe.h"

#include "host/qkolvar.h"

#include <QtMath>

#include <cmath>

LinearMap LinearMap::afterRotation(qreal degrees) const
{
    // Exact at quarter turns, as QTransform::rotate is.
    qreal c;
    qreal s;
    if (degrees == 90 || degrees == -270) {
        c = 0;
        s = 1;
    } else if (degrees == 270 || degrees == -90) {
        c = 0;
        s = -1;
    } else if (degrees == 180 || degrees == -180) {
        c = -1;
        s = 0;
    } else {
        const qreal radians = qDegreesToRadians(degrees);
        c = std::cos(radians);
        s = std::sin(radians);
    }
    return {m11 * c + m21 * s, m12 * c + m22 * s, m21 * c - m11 * s, m22 * c - m12 * s};
}

SensorFrame::SensorFrame(const QPointF &center, qreal sensorAngle, qreal azimuth)
    : m_center(center)
    , m_rotation(90 - (std::isnan(azimuth) ? sensorAngle : sensorAngle + azimuth))
    , m_axes(LinearMap().afterRotation(m_rotation))
    , m_mapCenter(xyToGeo(center))
{
    // The projection's derivative at the centre, by central differences over a span
    // long enough to keep rounding out and short enough to keep curvature out. Over
    // a marker's few metres it matches the projection of each point to well under a
    // millimetre, at a fraction of the cost.
    const qreal h = 50;
    const QPointF dx = (xyToGeo(center + QPointF(h, 0)) - xyToGeo(center - QPointF(h, 0))) / (2 * h);
    const QPointF dy = (xyToGeo(center + QPointF(0, h)) - xyToGeo(center - QPointF(0, h))) / (2 * h);
    m_metricToMap = {dx.x(), dx.y(), dy.x(), dy.y()};
}
