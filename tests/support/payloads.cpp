/*
 * Builds the service's notification maps from plain values, so that their key names stand in one
 * place. A sensor() map goes into sensorChanged() and a list of object() maps into objects(),
 * while the pvr() map is sent as it is.
 */
#include "payloads.h"

namespace Payload {

QVariantMap sensor(const QString &serial, const QPointF &pos, int angle, double radius, int sweep)
{
    // The point holds latitude in x and longitude in y: QPointF(47.0, 8.0) gives lat 47 and lon 8.
    return {{QStringLiteral("serial"), serial}, {QStringLiteral("lat"), pos.x()},
        {QStringLiteral("lon"), pos.y()}, {QStringLiteral("angle"), angle},
        {QStringLiteral("radius"), radius}, {QStringLiteral("sweep"), sweep}};
}

QVariantMap object(const QVariant &id, double x, double y, double heading, double length, double speed)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("x"), x}, {QStringLiteral("y"), y},
        {QStringLiteral("heading"), heading}, {QStringLiteral("length"), length},
        {QStringLiteral("speed"), speed}};
}

QVariantMap pvr(const QString &serial, int object, int zone, int lane, int line)
{
    return {{QStringLiteral("sens_id"), serial}, {QStringLiteral("obj_id"), object},
        {QStringLiteral("zone"), zone}, {QStringLiteral("lane"), lane}, {QStringLiteral("line"), line}};
}

QVariantMap sensorChanged(const QVariantMap &sensor)
{
    return {{QStringLiteral("changes"), sensor}};
}

QVariantMap objects(const QString &serial, const QVariantList &objects)
{
    return {{QStringLiteral("event_data"),
        QVariantMap {{QStringLiteral("sensor"), serial}, {QStringLiteral("obj_data"), objects}}}};
}

} // namespace Payload
