// The running scenario: traffic, sensors, and the notifications they produce each cycle.
#pragma once

#include "roadnetwork.h"
#include "scenario.h"
#include "simsensor.h"
#include "trafficmodel.h"

#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <memory>

class Simulation : public QObject
{
    Q_OBJECT

public:
    // Sets the geo library's central meridian to the scenario's, lays out the sensors and runs the
    // scenario's warm-up.
    explicit Simulation(const Scenario &scenario, QObject *parent = nullptr);
    ~Simulation() override;

    const Scenario &scenario() const { return m_scenario; }
    const RoadNetwork &network() const { return *m_network; }
    const TrafficModel &traffic() const { return *m_traffic; }
    const QVector<SimSensor> &sensors() const { return m_sensors; }
    const SimSensor *sensor(const QString &serial) const;
    qint64 cycles() const { return m_cycles; }
    // Wall-clock cost of the cycles so far, in microseconds.
    qint64 busyMicroseconds() const { return m_busyNs / 1000; }
    qint64 slowestCycleMicroseconds() const { return m_slowestNs / 1000; }

    void start();
    void stop();
    // One cycle: moves the traffic, reports zone and line crossings, then every connected sensor's objects.
    void tick();

    QVariantList sensorsList() const;
    // Applies "lat_lon" ("LAT LON"), "angle" and "radius" (integers) all or nothing, and announces the
    // sensor's new state. On failure *error holds the code and text of the JSON-RPC error.
    bool changeSensor(const QString &serial, const QVariantMap &props, int *errorCode, QString *error);
    // False for an unknown serial. A change is announced: "connected": false, or the full map again.
    bool setSensorConnected(const QString &serial, bool connected);

    // The "objects" notification of one sensor for the current state of the traffic.
    QString objectsMessage(const SimSensor &sensor) const;

signals:
    // A complete notification text, ready to be sent to every connection subscribed to event.
    void notification(const QString &event, const QString &message);

private:
    SimSensor *findSensor(const QString &serial);
    void announce(const SimSensor &sensor, bool full);
    void reportCrossings(const SimSensor &sensor);
    void emitPvr(const SimSensor &sensor, int objectId, int zone, int lane, int line);

    Scenario m_scenario;
    std::unique_ptr<RoadNetwork> m_network;
    std::unique_ptr<TrafficModel> m_traffic;
    QVector<SimSensor> m_sensors;
    QTimer m_timer;
    qint64 m_cycles = 0;
    qint64 m_busyNs = 0;
    qint64 m_slowestNs = 0;
};
