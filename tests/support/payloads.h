// The radar service's notification params and the maps inside them, as tests and
// benchmarks send them through a client double.
#pragma once

#include <QPointF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace Payload {

// A sensor map of "sensorChanged": serial, position, axis angle, radius and sweep.
QVariantMap sensor(
    const QString &serial, const QPointF &pos, int angle = 0, double radius = 100, int sweep = 60);
// One item of "obj_data".
QVariantMap object(
    const QVariant &id, double x, double y, double heading = 0, double length = 4.5, double speed = 10);
// Params of "pvr".
QVariantMap pvr(const QString &serial, int object, int zone, int lane = -1, int line = -1);

// Params of "sensorChanged" and of "objects".
QVariantMap sensorChanged(const QVariantMap &sensor);
QVariantMap objects(const QString &serial, const QVariantList &objects);

} // namespace Payload
