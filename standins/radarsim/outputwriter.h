// The files the simulator writes for its scenario: each sensor's TS data file and the host's network file.
#pragma once

#include <QByteArray>
#include <QString>

class Simulation;
class SimSensor;

namespace OutputWriter {

// The TS data XML of one sensor: its lanes and zones in its local plane, in which the sensor itself
// stands at its TS origin and whose axes are the metric plane's turned by the sensor's integer angle.
QByteArray tsData(const SimSensor &sensor);
// The network file: roads and detector outlines (zones and lines of every sensor) in map coordinates.
QByteArray network(const Simulation &simulation);
// Detector names as the host's network knows them.
QString zoneDetectorName(const QString &serial, int zone);
QString lineDetectorName(const QString &serial, int lane, int line);

// Writes <SERIAL>.xml for every sensor, network.json and scenario.json into dir (created if missing).
bool writeAll(const Simulation &simulation, const QString &dir, QString *error);

} // namespace OutputWriter
