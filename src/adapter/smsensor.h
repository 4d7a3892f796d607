// One radar sensor as the service reports it, with the objects it tracks.
#pragma once

#include "adapter/smobject.h"

#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QtNumeric>

struct SmSensor
{
    // Map rectangle covering the view sector; null while the position is unknown.
    QRectF bound;
    // Map coordinates: x = latitude, y = longitude; NaN until reported.
    QPointF pos {qQNaN(), qQNaN()};
    int angle = 0;
    double azimuth = qQNaN();
    double radius = 200;
    int sweep = 45;
    QMap<int, SmObject> objects;

    bool hasPosition() const { return !qIsNaN(pos.x()); }
};
