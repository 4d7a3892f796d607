/*
 * Moves vehicles along the lanes in one of two modes. With keepVehicles set, the constructor
 * spreads a fixed number of them and each step moves them at constant speed, wrapping at the
 * lane's end. Otherwise they arrive at random intervals, follow the one ahead, stop at lights and
 * leave at the end; this mode relies on each lane's vector being ordered front-most first. step()
 * advances m_time before anything else, since lights and arrivals are read from it. All randomness
 * comes from one generator seeded by the scenario.
 */
#include "trafficmodel.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Car-following parameters: comfortable acceleration and braking, minimum gap, time headway.
constexpr double maxAcceleration = 1.5;
constexpr double comfortableBraking = 2.0;
constexpr double minimumGap = 2.0;
constexpr double timeHeadway = 1.2;
// Vehicles that cannot stop for a red light with this deceleration drive on.
constexpr double hardBraking = 6.0;
// Both are taken off the end of a road's share of the signal period.
constexpr double amberSeconds = 3.0;
constexpr double allRedSeconds = 2.0;

// Acceleration falls as the speed nears the desired one and as the gap nears the wanted one. At 10
// m/s behind a leader of equal speed the wanted gap is 2 + 12 = 14 m; closing in on a slower
// leader raises it.
double followingAcceleration(double speed, double desired, double gap, double leaderSpeed)
{
    const double free = 1.0 - std::pow(speed / desired, 4);
    if (gap == INFINITY)
        return maxAcceleration * free;
    const double wanted = minimumGap +
        std::max(0.0,
            speed * timeHeadway +
                speed * (speed - leaderSpeed) / (2 * std::sqrt(maxAcceleration * comfortableBraking)));
    // Keeps a zero gap from dividing by zero, and a negative one from being squared into a large
    // positive one.
    const double g = std::max(gap, 0.1);
    return maxAcceleration * (free - (wanted / g) * (wanted / g));
}

} // namespace

TrafficModel::TrafficModel(const RoadNetwork *network, const Scenario &scenario)
    : m_network(network)
    , m_scenario(scenario)
    , m_random(scenario.seed)
    , m_lanes(size_t(network->lanes().size()))
    , m_nextArrival(size_t(network->lanes().size()), 0.0)
{
    // Becomes the highest road index with a stop line plus one; lower roads without stops still
    // take a turn.
    for (const Lane &lane : network->lanes()) {
        if (!lane.stops.isEmpty()) {
            m_signalRoads = std::max(m_signalRoads, lane.road() + 1);
        }
    }
    if (m_scenario.keepVehicles > 0) {
        fill(m_scenario.keepVehicles);
        return;
    }
    // Spreads the first arrivals so that the lanes do not all start at once.
    std::uniform_real_distribution<double> first(0.0, 4.0);
    for (double &arrival : m_nextArrival)
        arrival = first(m_random);
}

int TrafficModel::vehicleCount() const
{
    int n = 0;
    for (const auto &lane : m_lanes)
        n += int(lane.size());
    return n;
}

// Starts at 1 and goes back to 1 after INT_MAX, so 0 is not handed out.
int TrafficModel::nextId()
{
    m_lastId = m_lastId == INT_MAX ? 1 : m_lastId + 1;
    return m_lastId;
}

// Roads take equal slots of the period. With 60 s and two roads, road 1 is green from 30 to 58 s,
// the last two being red for all.
bool TrafficModel::isGreen(int road) const
{
    if (m_scenario.signalPeriod <= 0 || m_signalRoads < 2 || road >= m_signalRoads)
        return true;
    const double slot = m_scenario.signalPeriod / m_signalRoads;
    const double t = std::fmod(m_time, m_scenario.signalPeriod);
    const double start = road * slot;
    return t >= start && t < start + slot - allRedSeconds;
}

// Draws 80 % cars, 12 % vans and 8 % lorries. For lengths from 4 to 16 m these come out at 4 to
// 5.2, 7 to 9.4 and 13.6 to 16 m. Lorries get at most the middle of the speed range.
Vehicle TrafficModel::makeVehicle(const ScenarioRoad &road)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double kind = unit(m_random);
    const double span = road.maxLength - road.minLength;
    Vehicle v;
    if (kind < 0.8) // cars
        v.length = road.minLength + unit(m_random) * std::min(1.2, span);
    else if (kind < 0.92) // vans
        v.length = road.minLength + span * (0.25 + 0.2 * unit(m_random));
    else // lorries
        v.length = road.maxLength - span * 0.2 * unit(m_random);
    v.desiredSpeed = road.minSpeed + unit(m_random) * (road.maxSpeed - road.minSpeed);
    if (kind >= 0.92)
        v.desiredSpeed = std::min(v.desiredSpeed, road.minSpeed + 0.5 * (road.maxSpeed - road.minSpeed));
    v.speed = v.desiredSpeed;
    return v;
}

void TrafficModel::place(const Lane &lane, Vehicle &v, bool keepFront)
{
    v.centre = lane.pointAt(v.s);
    v.heading = lane.headingAt(v.s);
    const QPointF front = lane.pointAt(v.s + v.length / 2);
    // Without keepFront both fronts are equal, so a vehicle just placed or wrapped crosses
    // nothing.
    v.previousFront = keepFront ? v.front : front;
    v.front = front;
}

void TrafficModel::fill(int total)
{
    // Spread the vehicles over the lanes by lane length, evenly spaced, each lane at its own speed.
    const QVector<Lane> &lanes = m_network->lanes();
    double totalLength = 0;
    for (const Lane &lane : lanes)
        totalLength += lane.length();
    if (lanes.isEmpty() || totalLength <= 0)
        return;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double covered = 0;
    int placed = 0;
    for (int l = 0; l < lanes.size(); ++l) {
        const Lane &lane = lanes[l];
        covered += lane.length();
        // Rounds the running total rather than each share, so that the counts add up: 10 vehicles
        // on three equal lanes give 3, 4 and 3.
        const int upTo = l + 1 == lanes.size() ? total : int(std::lround(total * covered / totalLength));
        const int count = std::max(0, upTo - placed);
        placed += count;
        const ScenarioRoad &road = m_scenario.roads[lane.road()];
        const double speed = road.minSpeed + unit(m_random) * (road.maxSpeed - road.minSpeed);
        const double spacing = count > 0 ? lane.length() / count : 0;
        const double offset = unit(m_random);
        // Counts down so that the front-most vehicle is stored first.
        for (int i = count - 1; i >= 0; --i) {
            Vehicle v = makeVehicle(road);
            // Shorter where the lane is crowded, so that neighbours keep a gap.
            v.length = std::min(v.length, std::max(spacing - 2.0, std::min(2.0, spacing * 0.8)));
            // One speed for the whole lane, as constant motion keeps gaps only then.
            v.speed = v.desiredSpeed = speed;
            v.s = (i + offset) * spacing;
            v.id = nextId();
            place(lane, v, false);
            m_lanes[size_t(l)].push_back(v);
        }
    }
}

void TrafficModel::spawn(int l)
{
    const Lane &lane = m_network->lanes()[l];
    std::vector<Vehicle> &vehicles = m_lanes[size_t(l)];
    Vehicle v = makeVehicle(m_scenario.roads[lane.road()]);
    v.s = v.length / 2;
    if (!vehicles.empty()) {
        const Vehicle &last = vehicles.back();
        // Room between the last vehicle's rear and the front of a new one standing at the lane's
        // start. When it is too small the arrival time stays, so the next step tries again with a
        // newly drawn vehicle.
        const double gap = last.s - last.length / 2 - v.length;
        if (gap < minimumGap + 1.0)
            return; // tried again next step

        if (gap < 40)
            v.speed = std::min(v.speed, last.speed);
    }
    v.id = nextId();
    place(lane, v, false);
    vehicles.push_back(v);
    const ScenarioRoad &road = m_scenario.roads[lane.road()];
    // Arrivals per second and lane: 900 vehicles an hour over two lanes give 0.125, a mean headway
    // of 8 s.
    const double perLane = road.vehiclesPerHour / 3600.0 / (road.lanesForward + road.lanesBackward);
    std::exponential_distribution<double> headway(perLane);
    m_nextArrival[size_t(l)] = std::max(m_time, m_nextArrival[size_t(l)]) + std::max(1.0, headway(m_random));
}

double TrafficModel::stopDistance(const Lane &lane, const Vehicle &v) const
{
    if (lane.stops.isEmpty())
        return -1;
    const double front = v.s + v.length / 2;
    for (double stop : lane.stops) {
        // A stop line more than half a metre behind the front counts as passed; the first other
        // one decides.
        if (stop < front - 0.5)
            continue;
        const double d = std::max(0.0, stop - front);
        if (d > 150)
            return -1;
        // Divided by a deceleration this is the braking distance: at 13 m/s, 84.5 / 6 is about 14
        // m.
        const double needed = v.speed * v.speed / 2;
        if (!isGreen(lane.road()))
            return needed / hardBraking <= d + 0.5 ? d : -1;
        // Amber: the last seconds of green stop those who can stop comfortably.
        const double slot = m_scenario.signalPeriod / m_signalRoads;
        // Seconds into this road's own slot. With a 30 s slot green lasts to 28 and amber begins
        // at 25.
        const double t = std::fmod(m_time, m_scenario.signalPeriod) - lane.road() * slot;
        if (m_signalRoads >= 2 && m_scenario.signalPeriod > 0 && t > slot - allRedSeconds - amberSeconds)
            return needed / comfortableBraking <= d ? d : -1;
        return -1;
    }
    return -1;
}

void TrafficModel::stepFollowing(int l, double dt)
{
    const Lane &lane = m_network->lanes()[l];
    std::vector<Vehicle> &vehicles = m_lanes[size_t(l)];
    // All accelerations are computed before anyone moves, so each vehicle reacts to the same
    // moment.
    std::vector<double> acceleration(vehicles.size());
    for (size_t i = 0; i < vehicles.size(); ++i) {
        const Vehicle &v = vehicles[i];
        double a = followingAcceleration(v.speed, v.desiredSpeed, INFINITY, 0);
        if (i > 0) {
            const Vehicle &leader = vehicles[i - 1];
            const double gap = (leader.s - leader.length / 2) - (v.s + v.length / 2);
            a = followingAcceleration(v.speed, v.desiredSpeed, gap, leader.speed);
        }
        const double stop = stopDistance(lane, v);
        if (stop >= 0)
            a = std::min(a, followingAcceleration(v.speed, v.desiredSpeed, stop, 0));
        acceleration[i] = std::max(a, -9.0);
    }
    for (size_t i = 0; i < vehicles.size(); ++i) {
        Vehicle &v = vehicles[i];
        const double speed = std::max(0.0, v.speed + acceleration[i] * dt);
        double s = v.s + (v.speed + speed) / 2 * dt;
        if (i > 0) {
            // Never drive into the leader, whatever the integration step does.
            const Vehicle &leader = vehicles[i - 1];
            // The leader has already moved in this pass, so this holds against its new rear.
            s = std::min(s, leader.s - leader.length / 2 - 0.5 - v.length / 2);
        }
        // The limit above must not push a vehicle backwards.
        v.s = std::max(v.s, s);
        v.speed = speed;
        v.jumped = false;
        place(lane, v, true);
    }
    // A vehicle leaves once its rear has passed the end; testing the first is enough as they are
    // in order.
    while (!vehicles.empty() && vehicles.front().s - vehicles.front().length / 2 > lane.length())
        vehicles.erase(vehicles.begin());
}

void TrafficModel::stepConstant(int l, double dt)
{
    const Lane &lane = m_network->lanes()[l];
    for (Vehicle &v : m_lanes[size_t(l)]) {
        v.s += v.speed * dt;
        v.jumped = lane.length() > 0 && v.s >= lane.length();
        if (v.jumped)
            v.s = std::fmod(v.s, lane.length());
        place(lane, v, !v.jumped);
    }
}

void TrafficModel::step(double dt)
{
    m_time += dt;
    for (int l = 0; l < laneCount(); ++l) {
        if (m_scenario.keepVehicles > 0) {
            stepConstant(l, dt);
            continue;
        }
        stepFollowing(l, dt);
        const ScenarioRoad &road = m_scenario.roads[m_network->lanes()[l].road()];
        // The rate check also keeps spawn() from drawing a headway at rate zero.
        if (road.vehiclesPerHour > 0 && m_time >= m_nextArrival[size_t(l)])
            spawn(l);
    }
}
