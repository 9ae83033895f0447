#pragma once
// Where a simulated bump (touch) sensor sits on the footprint's outline.

#include <cstdint>
#include <string>

namespace tessik::sim {

// A whole side of the footprint, or a stretch given by its two ends.
enum class BumpSide : std::uint8_t { Stretch = 0, Front = 1, Rear = 2, Left = 3, Right = 4 };

struct BumpMount {
    std::string name;  // the user's label ("front bumper"); not read by the simulator
    BumpSide side = BumpSide::Stretch;
    // The stretch's two ends in the robot's frame, cm forward of and left of the pose
    // point. For a named side they are filled in from the footprint (see sideStretch).
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
};

}  // namespace tessik::sim
