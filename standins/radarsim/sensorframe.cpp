/*
 * Converts metric points and directions into a sensor's own planes and tests them against its
 * sector. Projector takes its rotation from objectFrameRotation and keeps the sines and cosines,
 * so each point costs only a few multiplications. toLocal uses the integer angle alone, without
 * the azimuth.
 */
#include "sensorframe.h"

#include <QtMath>

#include <cmath>

namespace {

QPointF rotated(const QPointF &p, double degrees)
{
    const double r = qDegreesToRadians(degrees);
    const double c = std::cos(r);
    const double s = std::sin(r);
    return QPointF(p.x() * c - p.y() * s, p.x() * s + p.y() * c);
}

} // namespace

namespace SensorFrame {

double normalized(double degrees)
{
    // fmod keeps the sign, so d lies between -360 and 360 and one turn is enough: 270 gives -90,
    // and -180 gives 180.
    double d = std::fmod(degrees, 360.0);
    if (d <= -180)
        d += 360;
    else if (d > 180)
        d -= 360;
    return d;
}

double objectFrameRotation(int angle, double azimuth)
{
    return std::isnan(azimuth) ? 90.0 - angle : 90.0 - (angle + azimuth);
}

QPointF toLocal(const QPointF &metric, const QPointF &centre, int angle, const QPointF &origin)
{
    // At angle 90, a point 10 m east of the centre lands at origin + (0, -10).
    return origin + rotated(metric - centre, -angle);
}

Projector::Projector(const QPointF &centre, int angle, double azimuth, double sweep, double radius)
    : m_centre(centre)
    , m_rotation(objectFrameRotation(angle, azimuth))
    , m_cos(std::cos(qDegreesToRadians(-m_rotation)))
    , m_sin(std::sin(qDegreesToRadians(-m_rotation)))
    , m_axis(std::sin(qDegreesToRadians(double(angle))), std::cos(qDegreesToRadians(double(angle))))
    , m_halfSweepCos(std::cos(qDegreesToRadians(sweep / 2)))
    , m_radius(radius)
    , m_full(sweep >= 360)
{ }

// A full circle skips the angle test, where rounding could refuse points right behind the sensor.
// The centre itself passes, as 0 >= 0.
bool Projector::inSector(const QPointF &metric) const
{
    const QPointF d = metric - m_centre;
    const double distance = std::hypot(d.x(), d.y());
    if (distance > m_radius)
        return false;
    // Within half the sweep of the axis: the cosine of the angle between them is at least cos(sweep / 2).
    return m_full || d.x() * m_axis.x() + d.y() * m_axis.y() >= distance * m_halfSweepCos;
}

QPointF Projector::toObjectFrame(const QPointF &metric) const
{
    const QPointF d = metric - m_centre;
    return QPointF(d.x() * m_cos - d.y() * m_sin, d.x() * m_sin + d.y() * m_cos);
}

} // namespace SensorFrame
