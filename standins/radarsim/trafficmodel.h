// Vehicles driving along the lanes of a road network, with car following and traffic lights.
#pragma once

#include "roadnetwork.h"
#include "scenario.h"

#include <QPointF>

#include <random>
#include <vector>

struct Vehicle
{
    int id = 0;
    double s = 0; // distance of the vehicle's centre along its lane
    double speed = 0;
    double desiredSpeed = 0;
    double length = 4.5;
    // Metric-plane state after the latest step.
    QPointF centre;
    double heading = 0; // degrees counter-clockwise from +X
    QPointF front;
    QPointF previousFront;
    bool jumped = false; // moved back to the lane's start in this step: its front did not travel
};

class TrafficModel
{
public:
    TrafficModel(const RoadNetwork *network, const Scenario &scenario);

    void step(double dt);
    double time() const { return m_time; }
    // Whether the lights let vehicles of this road pass now.
    bool isGreen(int road) const;
    // Vehicles of a lane, the one furthest along first.
    const std::vector<Vehicle> &laneVehicles(int lane) const { return m_lanes[size_t(lane)]; }
    int laneCount() const { return int(m_lanes.size()); }
    int vehicleCount() const;

private:
    void fill(int total);
    void spawn(int lane);
    Vehicle makeVehicle(const ScenarioRoad &road);
    void stepFollowing(int lane, double dt);
    void stepConstant(int lane, double dt);
    void place(const Lane &lane, Vehicle &vehicle, bool keepFront);
    // Distance to the stop line this vehicle has to respect, or a negative value.
    double stopDistance(const Lane &lane, const Vehicle &vehicle) const;
    int nextId();

    const RoadNetwork *m_network;
    Scenario m_scenario;
    std::mt19937 m_random;
    std::vector<std::vector<Vehicle>> m_lanes;
    std::vector<double> m_nextArrival;
    int m_lastId = 0;
    double m_time = 0;
    int m_signalRoads = 0; // roads that take turns at the lights
};
