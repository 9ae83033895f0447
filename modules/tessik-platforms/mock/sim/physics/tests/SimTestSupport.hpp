#pragma once
// Small builders shared by the simulator tests.

#include <cstdint>
#include <random>

#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/World.hpp"

namespace tessik::sim::testing {

// Reals, integers and coin flips from one seeded engine, for tests over random worlds.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine(seed) {}
    float real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); }
    bool chance(float p) { return real(0, 1) < p; }

private:
    std::mt19937 engine;
};


inline WorldShape wall(float x1, float y1, float x2, float y2, float thickness = 0.0f) {
    return {ShapeKind::Wall, x1, y1, x2, y2, thickness};
}

inline WorldShape floorLine(float x1, float y1, float x2, float y2, float thickness = 0.0f) {
    return {ShapeKind::Line, x1, y1, x2, y2, thickness};
}

// A robot whose footprint is centred on the pose point.
inline DriveConfig boxRobot(float length, float width) {
    DriveConfig robot;
    robot.footprintLength = length;
    robot.footprintWidth = width;
    return robot;
}

}  // namespace tessik::sim::testing
