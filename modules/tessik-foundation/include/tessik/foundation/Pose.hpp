#pragma once
// Planar pose as odometry implementations report it. Native code passes it by value,
// so the layout (one 8-byte member, then two 4-byte members) is fixed.

namespace tessik::foundation {

struct Pose {
    double heading = 0.0;  // radians, counter-clockwise positive
    float x = 0.0f;        // metres
    float y = 0.0f;        // metres

    bool operator==(const Pose&) const = default;
};

static_assert(sizeof(Pose) == 16, "Pose is exchanged by value between separately built modules");

}  // namespace tessik::foundation
