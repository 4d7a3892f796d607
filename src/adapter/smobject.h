// One object (vehicle) tracked by a sensor, as its latest report gave it.
#pragma once

#include <QPointF>
#include <QtGlobal>

struct SmObject
{
    QPointF pos {0, 0};
    double speed = 0;
    double heading = 0;
    double length = 0;
    // Monotonic milliseconds of the latest report; drives expiry.
    qint64 time = 0;
};
