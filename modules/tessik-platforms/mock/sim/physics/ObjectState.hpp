#pragma once
// What the simulation has made of each object of the world: where it is, how fast it
// moves, and the path it has taken.

#include <cstddef>
#include <vector>

#include "sim/physics/SimPose.hpp"

namespace tessik::sim {

// The poses an object has passed through, oldest first: a pose is kept once the object
// has moved kMinTrackStep cm or turned kMinTrackTurn rad from the last one kept, so an
// object at rest costs nothing; past kMaxTrack poses every other one is dropped.
class ObjectTrack {
public:
    static constexpr std::size_t kMaxTrack = 2000;
    static constexpr float kMinTrackStep = 0.25f;  // cm
    static constexpr float kMinTrackTurn = 0.02f;  // rad

    explicit ObjectTrack(const SimPose& start) : kept{start} {}

    // Records `pose` if it is far enough from the last kept one; the newest pose is also
    // what `last` reads.
    void moved(const SimPose& pose);
    const std::vector<SimPose>& poses() const { return kept; }

private:
    std::vector<SimPose> kept;
};

struct ObjectState {
    explicit ObjectState(const SimPose& start) : pose(start), track(start) {}

    SimPose pose;            // the object's centre and heading
    float velocityX = 0.0f;  // cm/s
    float velocityY = 0.0f;
    float turnRate = 0.0f;  // rad/s, counter-clockwise
    bool resting = true;    // not moving, and costing the step nothing
    ObjectTrack track;
};

}  // namespace tessik::sim
