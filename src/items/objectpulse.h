// A running highlight of one object marker.
#pragma once

#include <QElapsedTimer>

struct ObjectPulse
{
    QElapsedTimer timer; // started when the highlight began or was last prolonged
    int duration = 0; // milliseconds
};
