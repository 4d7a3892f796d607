// A sensor's geometry as the service reports it: the values a sector is built
// from, carried as one value from the adapter's record to the sector item.
#pragma once

#include <QPointF>
#include <QtNumeric>

struct SensorGeometry
{
    // Map coordinates: x = latitude, y = longitude; NaN while unknown.
    QPointF pos {qQNaN(), qQNaN()};
    // Direction of the sector's axis, degrees from +Y towards +X.
    qreal angle = 0;
    // Turns the frame of the sensor's objects, not the sector; NaN when the sensor reports none.
    qreal azimuth = qQNaN();
    // Metres.
    qreal radius = 0;
    // Total opening, degrees.
    qreal sweep = 0;

    bool hasPosition() const { return !qIsNaN(pos.x()) && !qIsNaN(pos.y()); }
};
