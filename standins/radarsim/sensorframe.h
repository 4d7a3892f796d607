// The two planes in which a sensor's data are given, relative to the metric plane:
// the object frame of its reports and the local plane of its TS data file.
#pragma once

#include <QPointF>

namespace SensorFrame {

// Degrees in (-180, 180].
double normalized(double degrees);

// Rotation of the object frame against the metric plane: 90 - (angle + azimuth), or 90 - angle
// without an azimuth (NaN). A frame point p lies at centre + p turned by this angle.
double objectFrameRotation(int angle, double azimuth);

// The TS data local plane: a local point p lies at centre + (p - origin) turned by the integer angle,
// so a metric point lies at origin + (metric - centre) turned back.
QPointF toLocal(const QPointF &metric, const QPointF &centre, int angle, const QPointF &origin);

// The sector test and the object frame of one sensor, with their sines and cosines worked out once.
class Projector
{
public:
    Projector(const QPointF &centre, int angle, double azimuth, double sweep, double radius);

    // Within radius, and within sweep / 2 of the axis, whose compass direction angle counts from +Y
    // towards +X.
    bool inSector(const QPointF &metric) const;
    QPointF toObjectFrame(const QPointF &metric) const;
    // A direction of the metric plane (degrees counter-clockwise from +X) as a heading in the object frame.
    double toObjectHeading(double metricDirection) const { return normalized(metricDirection - m_rotation); }

private:
    QPointF m_centre;
    double m_rotation;
    double m_cos;
    double m_sin;
    QPointF m_axis; // unit vector of the sector's axis
    double m_halfSweepCos;
    double m_radius;
    bool m_full;
};

} // namespace SensorFrame
