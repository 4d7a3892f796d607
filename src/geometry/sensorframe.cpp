#include "sensorframe.h"

#include "host/qkolvar.h"

#include <QtMath>

#include <atomic>
#include <cmath>

namespace {

quint64 nextId()
{
    static std::atomic<quint64> lastId {0};
    return ++lastId;
}

} // namespace

LinearMap LinearMap::afterRotation(qreal degrees) const
{
    const qreal radians = qDegreesToRadians(degrees);
    const qreal c = std::cos(radians);
    const qreal s = std::sin(radians);
    return {m11 * c + m21 * s, m12 * c + m22 * s, m21 * c - m11 * s, m22 * c - m12 * s};
}

SensorFrame::SensorFrame(const QPointF &center, qreal sensorAngle, qreal azimuth)
    : m_id(nextId())
    , m_center(center)
    , m_rotation(90 - (std::isnan(azimuth) ? sensorAngle : sensorAngle + azimuth))
    , m_axes(LinearMap().afterRotation(m_rotation))
    , m_mapCenter(xyToGeo(center))
{
    // The projection's first and second derivatives at the centre, by central
    // differences over a span long enough to keep rounding out and short enough to keep
    // higher terms out. Over a marker's few metres the first alone matches the projection
    // to well under a millimetre; with the second, positions across a sensor's range do.
    const qreal h = 50;
    const QPointF east = xyToGeo(center + QPointF(h, 0));
    const QPointF west = xyToGeo(center - QPointF(h, 0));
    const QPointF north = xyToGeo(center + QPointF(0, h));
    const QPointF south = xyToGeo(center - QPointF(0, h));
    const QPointF dx = (east - west) / (2 * h);
    const QPointF dy = (north - south) / (2 * h);
    m_metricToMap = {dx.x(), dx.y(), dy.x(), dy.y()};
    m_dxx = (east - 2 * m_mapCenter + west) / (h * h);
    m_dyy = (north - 2 * m_mapCenter + south) / (h * h);
    m_dxy = (xyToGeo(center + QPointF(h, h)) - xyToGeo(center + QPointF(h, -h)) -
                xyToGeo(center + QPointF(-h, h)) + xyToGeo(center + QPointF(-h, -h))) /
        (4 * h * h);
}

QPointF SensorFrame::toMap(const QPointF &framePoint) const
{
    const QPointF d = m_axes.map(framePoint);
    if (QPointF::dotProduct(d, d) > localRange * localRange)
        return xyToGeo(d + m_center);
    const qreal x = d.x();
    const qreal y = d.y();
    return m_mapCenter + m_metricToMap.map(d) + (m_dxx * (x * x) + m_dxy * (2 * x * y) + m_dyy * (y * y)) / 2;
}
