// What the simulator runs: roads, sensors with their zones and lines, and traffic settings.
// Points are in the scenario plane: metres east (x) and north (y) of the scenario's centre.
#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QVector>

#include <limits>

struct ScenarioZone
{
    int id = 0;
    QString name;
    double width = 3.0;
    QVector<QPointF> points; // the polyline that is stroked into the zone's outline
};

struct ScenarioLine
{
    int lane = 0; // lane number within the sensor (1-based)
    int line = 0;
    QVector<QPointF> points; // a segment across the lane
};

struct ScenarioSensor
{
    QString serial;
    QPointF position;
    int angle = 0;
    int sweep = 45;
    double radius = 200.0;
    double azimuth = std::numeric_limits<double>::quiet_NaN(); // NaN: the sensor reports none
    QPointF tsOrigin; // the sensor's own position in its TS data file's local plane
    bool autoZones = false; // place stop-line and counting zones and lines on the lanes it sees
    QVector<ScenarioZone> zones;
    QVector<ScenarioLine> lines;
};

struct ScenarioRoad
{
    QString name;
    QVector<QPointF> points; // centre line; forward lanes run along it on its right-hand side
    int lanesForward = 2;
    int lanesBackward = 2;
    double laneWidth = 3.5;
    double vehiclesPerHour = 900.0; // both directions together
    double minSpeed = 8.0;
    double maxSpeed = 17.0;
    double minLength = 4.0;
    double maxLength = 12.0;

    double width() const { return (lanesForward + lanesBackward) * laneWidth; }
};

struct Scenario
{
    double centralMeridian = 8.54;
    QPointF center {47.37, 8.54}; // latitude, longitude
    int cycleMs = 50;
    quint32 seed = 1;
    double signalPeriod = 60.0; // seconds of a full traffic light cycle at crossings; 0: no lights
    int keepVehicles = 0; // > 0: that many vehicles kept on the roads at constant speed, no arrivals
    double warmUp = 90.0; // seconds simulated before serving, so that the roads are busy at once
    QVector<ScenarioRoad> roads;
    QVector<ScenarioSensor> sensors;

    // A junction of two roads with four sensors.
    static Scenario builtIn();
    // Many sensors, each watching its own bundle of lanes, with a fixed number of vehicles.
    static Scenario loadTest(int sensors, int vehicles, int cycleMs);

    static bool fromJson(const QByteArray &json, Scenario *scenario, QString *error);
    QByteArray toJson() const;
    // Empty when the scenario can run, else what is wrong with it.
    QString validate() const;
};
