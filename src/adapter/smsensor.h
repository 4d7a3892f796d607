// One radar sensor as the service reports it, with the objects it tracks.
#pragma once

#include "adapter/smobject.h"
#include "geometry/sensorgeometry.h"

#include <QHash>
#include <QRectF>

struct SmSensor
{
    // Map rectangle covering the view sector; null while the position is unknown.
    QRectF bound;
    // Angle and sweep as whole degrees; the position NaN until reported.
    SensorGeometry geometry {{qQNaN(), qQNaN()}, 0, qQNaN(), 200, 45};
    // Unordered: whatever announces them sorts the ids first.
    QHash<int, SmObject> objects;
    // The place of bound in the adapter's union of all sensors' bounds.
    int boundPlace = -1;

    bool hasPosition() const { return geometry.hasPosition(); }
};
