// The checks on single messages, as the plug-in reads them: each returns the
// problems it found, one line each, empty when the message conforms.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace Rules {

// What the checker knows of a sensor from the sensor maps it was sent.
struct Sensor
{
    double lat = 0;
    double lon = 0;
    int angle = 0;
    int sweep = 45;
    double radius = 200;
    double azimuth = 0; // 0 when the sensor reports none
};
using Sensors = QHash<QString, Sensor>;

// A sensor map: "serial" always; the position too when positionRequired.
QStringList sensorMap(const QJsonValue &value, bool positionRequired);
// Applies a conforming sensor map to what is known.
void applySensorMap(const QJsonObject &map, Sensors *sensors);

QStringList sensorsListResult(const QJsonValue &result);
QStringList sensorChangedParams(const QJsonValue &params);
QStringList objectsParams(const QJsonValue &params, const Sensors &sensors);
QStringList pvrParams(const QJsonValue &params, const Sensors &sensors);
// Objects outside the sector of their (known) sensor; objects with non-numeric values are left out.
QStringList objectsOutsideSector(const QJsonValue &params, const Sensors &sensors, int *checked);

} // namespace Rules
