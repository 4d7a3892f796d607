// Which lanes a sensor sees, and where its zones and lines lie.
#pragma once

class RoadNetwork;
class SimSensor;
struct ScenarioSensor;

// Fills the sensor's lanes: of every network lane along its axis, the stretch inside its sector on the
// sensor's side of any junction (of the lanes it crosses when none runs along its axis); its explicit
// zones and lines and, when the scenario asks for them, stop-line zones, counting zones and lines on
// its lanes.
void layOutDetectors(SimSensor *sensor, const ScenarioSensor &setup, const RoadNetwork &network);
// Finds the network lanes that pass through the sensor's sector, for its object reports.
void updateWatchedLanes(SimSensor *sensor, const RoadNetwork &network);
