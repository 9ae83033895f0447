// The drive simulator with objects to push: a random robot in a random arena with a few
// walls and boxes and cylinders of any mass the checks accept (moving obstacles among
// them), driven by random wheel commands and stepped by random slices.
//
// Invariants: every pose stays finite; and where everything starts inside the arena and
// apart and no moving obstacle can crush anything, no step ends with the robot or a box
// more than 0.01 cm inside a wall, the robot more than that inside a box, or one box
// that deep inside another.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "Require.hpp"
#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/Footprint.hpp"
#include "sim/physics/Separation.hpp"

using namespace tessik::sim;
using tessik::fuzz::require;

namespace {

constexpr float kBound = 0.01f;  // cm

float real(FuzzedDataProvider& in, float lo, float hi) { return in.ConsumeFloatingPointInRange(lo, hi); }

DriveConfig describe(FuzzedDataProvider& in) {
    DriveConfig config;
    config.footprintLength = real(in, 1, 40);
    config.footprintWidth = real(in, 1, 40);
    config.pivotX = real(in, -20, 20);
    config.pivotY = real(in, -20, 20);
    config.wheelRadius = real(in, 0.01f, 0.1f);
    config.trackWidth = real(in, 0.02f, 0.5f);
    config.maxWheelRate = real(in, 1, 80);
    config.wallFriction = real(in, 0, 2);
    config.world.width = real(in, 100, 400);
    config.world.height = real(in, 100, 400);
    for (int walls = in.ConsumeIntegralInRange(0, 4); walls > 0; --walls) {
        config.world.shapes.push_back({ShapeKind::Wall, real(in, 0, 400), real(in, 0, 400), real(in, 0, 400),
                                       real(in, 0, 400), in.ConsumeBool() ? 0.0f : real(in, 0.5f, 10)});
    }
    for (int objects = in.ConsumeIntegralInRange(1, 4); objects > 0; --objects) {
        WorldObject object;
        object.shape = in.ConsumeBool() ? ObjectShape::Box : ObjectShape::Cylinder;
        object.length = real(in, 1, 40);
        object.width = real(in, 1, 40);
        // Mostly inside the arena, where the invariant holds.
        const float reach = std::hypot(object.length, object.width) / 2;
        object.start = {real(in, reach, std::max(config.world.width - reach, reach)),
                        real(in, reach, std::max(config.world.height - reach, reach)), real(in, -3.14f, 3.14f)};
        object.mass = real(in, 0.001f, 1000);
        object.friction = real(in, 0, 2);
        if (in.ConsumeIntegralInRange(0, 7) == 0) {
            object.path.push_back({real(in, 0, 400), real(in, 0, 400)});
            object.speed = real(in, 0, 200);
        }
        config.world.objects.push_back(object);
    }
    return config;
}

FootprintBox boxOf(const WorldObject& object, const SimPose& at) {
    const float c = std::cos(at.heading);
    const float s = std::sin(at.heading);
    return {at.x, at.y, c, s, -s, c, object.length / 2, object.width / 2};
}

WallBox solidOf(const WorldObject& object, const SimPose& at) {
    WallBox solid;
    solid.centerX = at.x;
    solid.centerY = at.y;
    solid.axisX = std::cos(at.heading);
    solid.axisY = std::sin(at.heading);
    solid.halfLength = object.length / 2;
    solid.halfThickness = object.width / 2;
    const float reach = std::hypot(object.length, object.width) / 2;
    solid.minX = at.x - reach;
    solid.minY = at.y - reach;
    solid.maxX = at.x + reach;
    solid.maxY = at.y + reach;
    return solid;
}

// The deepest overlap of any pair the invariant holds apart (0 or less: all apart). The
// robot, boxes and walls are all boxes to the test; a cylinder is its square, so it
// counts only at the start (`withCylinders`), to tell whether everything starts apart.
float deepestOverlap(const DriveSimulator& sim, bool withCylinders = false) {
    const std::vector<WorldObject>& objects = sim.config.world.objects;
    std::vector<FootprintBox> bodies{footprintBox(sim.pose(), sim.config)};
    std::vector<WallBox> solids;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].shape == ObjectShape::Box || withCylinders) {
            WorldObject outline = objects[i];
            outline.length = outline.shape == ObjectShape::Box ? outline.length : outline.width;
            bodies.push_back(boxOf(outline, sim.state.objects[i].pose));
            solids.push_back(solidOf(outline, sim.state.objects[i].pose));
        }
    }
    float deepest = -1.0f;
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        for (const WallBox& wall : sim.walls().walls()) {
            deepest = std::max(deepest, overlapDepth(bodies[b], wall));
        }
        // Body b against the boxes after it (the robot, first, against every box).
        for (std::size_t s = b; s < solids.size(); ++s) {
            deepest = std::max(deepest, overlapDepth(bodies[b], solids[s]));
        }
    }
    return deepest;
}

bool allInside(const DriveSimulator& sim) {
    const SimWorld& world = sim.config.world;
    auto inside = [&world](const Bounds& b) {
        return b.minX >= 0 && b.minY >= 0 && b.maxX <= world.width && b.maxY <= world.height;
    };
    if (!inside(footprintBounds(footprintBox(sim.pose(), sim.config)))) {
        return false;
    }
    for (std::size_t i = 0; i < world.objects.size(); ++i) {
        const WorldObject& object = world.objects[i];
        const SimPose& at = sim.state.objects[i].pose;
        const float reach = object.shape == ObjectShape::Cylinder ? object.width / 2
                                                                  : std::hypot(object.length, object.width) / 2;
        if (!inside({at.x - reach, at.y - reach, at.x + reach, at.y + reach})) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    DriveConfig config = describe(in);
    bool crushable = false;
    for (const WorldObject& object : config.world.objects) {
        crushable = crushable || object.moving();
    }
    DriveSimulator sim(config);
    sim.placeAt(SimPose{real(in, 0, config.world.width), real(in, 0, config.world.height), real(in, -3.14f, 3.14f)});
    const bool held = !crushable && allInside(sim) && deepestOverlap(sim, true) <= 0.0f;
    for (int op = 0; op < 48 && in.remaining_bytes() > 0; ++op) {
        sim.setMotorPercent(0, in.ConsumeIntegralInRange(-100, 100));
        sim.setMotorPercent(1, in.ConsumeIntegralInRange(-100, 100));
        for (int steps = in.ConsumeIntegralInRange(1, 40); steps > 0; --steps) {
            sim.step(real(in, 0.001f, 0.05f));
        }
        require(std::isfinite(sim.pose().x) && std::isfinite(sim.pose().y) && std::isfinite(sim.pose().heading),
                "the robot's pose stays finite");
        for (const ObjectState& object : sim.state.objects) {
            require(std::isfinite(object.pose.x) && std::isfinite(object.pose.y) && std::isfinite(object.pose.heading),
                    "every object's pose stays finite");
        }
        if (held) {
            require(deepestOverlap(sim) <= kBound, "no step ends with a body more than 0.01 cm inside another");
        }
    }
    return 0;
}
