#include "sim/physics/ContactMotion.hpp"

#include <algorithm>
#include <cmath>

#include "sim/physics/Footprint.hpp"
#include "sim/physics/Separation.hpp"

namespace tessik::sim {

namespace {

// The largest turn between two footprints whose hull stands for the way between them;
// the corners' arcs bulge past the hull by at most reach * (1 - cos(kPieceTurn / 2)).
constexpr float kPieceTurn = 0.05f;  // rad
// The most the body turns in one internal step.
constexpr float kMaxSubstepTurn = 0.25f;  // rad

SimPose between(const SimPose& from, const SimPose& to, float turn, float share) {
    return {from.x + (to.x - from.x) * share, from.y + (to.y - from.y) * share, from.heading + turn * share};
}

// The engine's solver ends a step with a body up to a few hundredths of a centimetre
// inside a wall when it runs out of passes (a long, fast robot turning into one). Deeper
// than this, the robot is put back out along the wall's least-overlap axis; a body a
// whole push deeper than that (put down inside a wall) is left to the engine.
constexpr float kPushOutFrom = kSkin / 2.0f;  // cm
constexpr float kMaxPushOut = 1.0f;           // cm
constexpr int kPushOutRounds = 4;             // for a corner, where one push meets the next wall

// The wall the footprint at `pose` reaches deepest into, as its least-overlap axis.
SeparatingAxis deepestAxis(const SimPose& pose, const DriveConfig& robot, const WallGeometry& walls,
                           std::vector<std::uint32_t>& near) {
    const FootprintBox box = footprintBox(pose, robot);
    walls.wallsNear(footprintBounds(box), near);
    SeparatingAxis deepest{1.0f, 0.0f, -1.0f};
    for (const std::uint32_t index : near) {
        const SeparatingAxis axis = leastOverlapAxis(box, walls.walls()[index]);
        if (axis.overlap > deepest.overlap) {
            deepest = axis;
        }
    }
    return deepest;
}

// How many internal steps a move takes, and the share of the wheels' velocity the engine
// follows: all of it, unless even kMaxSubsteps steps would each carry the footprint
// farther than kMaxSubstepTravel (a spin of thousands of rad/s), when the engine could
// no longer follow the body's turn and it would be flung about.
struct Substeps {
    int count = 1;
    float share = 1.0f;
};

Substeps substeps(const DriveVelocity& velocity, float dt, const DriveConfig& robot) {
    const float travel =
        (std::hypot(velocity.forward, velocity.lateral) + std::fabs(velocity.yaw) * footprintReach(robot)) * dt;
    const float needed = std::max({dt / kInternalStep, travel / kMaxSubstepTravel,
                                   std::fabs(velocity.yaw) * dt / kMaxSubstepTurn});
    // Slack for dt's rounding, so 0.05 s is five internal steps and not six.
    const float count = std::ceil(needed * (1.0f - 1e-4f));
    if (!(count < static_cast<float>(kMaxSubsteps))) {
        return {kMaxSubsteps, needed > 0.0f ? static_cast<float>(kMaxSubsteps) / needed : 1.0f};  // NaN: 1
    }
    return {std::max(static_cast<int>(count), 1), 1.0f};
}

}  // namespace

bool sweepClear(const SimPose& from, const SimPose& to, const DriveConfig& robot, const WallGeometry& walls,
                std::vector<std::uint32_t>& near) {
    const float turn = wrapAngle(to.heading - from.heading);
    const float reach = footprintReach(robot);
    const float margin = kClearance + reach * (1.0f - std::cos(kPieceTurn / 2.0f));
    // Every footprint on the way lies within reach of the pose point's way.
    walls.wallsNear(Bounds{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x),
                           std::max(from.y, to.y)}
                        .grown(reach + margin),
                    near);
    if (near.empty()) {
        return true;
    }
    const float pieces = std::max(std::ceil(std::fabs(turn) / kPieceTurn), 1.0f);
    if (!(pieces < 1e5f)) {
        return false;  // a runaway turn: let the engine have it
    }
    FootprintBox start = footprintBox(from, robot);
    for (float piece = 1.0f; piece <= pieces; piece += 1.0f) {
        const FootprintBox end = piece == pieces ? footprintBox(to, robot)
                                                 : footprintBox(between(from, to, turn, piece / pieces), robot);
        const SweptHull hull(start, end);
        for (const std::uint32_t index : near) {
            // Overlap is negative for boxes apart: their distance along the best axis.
            if (!(hull.depthIn(walls.walls()[index]) < -margin)) {
                return false;
            }
        }
        start = end;
    }
    return true;
}

BodyPose ContactMotion::bodyAt(const SimPose& pose) const {
    const float c = std::cos(pose.heading);
    const float s = std::sin(pose.heading);
    return {pose.x + c * centreX - s * centreY, pose.y + s * centreX + c * centreY, pose.heading};
}

SimPose ContactMotion::poseOf(const BodyPose& body) const {
    const float c = std::cos(body.angle);
    const float s = std::sin(body.angle);
    return {body.x - (c * centreX - s * centreY), body.y - (s * centreX + c * centreY), body.angle};
}

BodyVelocity ContactMotion::poseVelocity(const DriveVelocity& velocity, float heading) {
    const float c = std::cos(heading);
    const float s = std::sin(heading);
    return {c * velocity.forward - s * velocity.lateral, s * velocity.forward + c * velocity.lateral, velocity.yaw};
}

BodyVelocity ContactMotion::bodyVelocity(const DriveVelocity& velocity, float heading) const {
    const float c = std::cos(heading);
    const float s = std::sin(heading);
    // The centre's velocity: the pose point's plus the turn about it.
    const BodyVelocity at = poseVelocity(velocity, heading);
    return {at.x - velocity.yaw * (s * centreX + c * centreY), at.y + velocity.yaw * (c * centreX - s * centreY),
            velocity.yaw};
}

float ContactMotion::keepOut(const BodyPose& before, const DriveConfig& config, const WallGeometry& walls,
                             float startDepth) {
    SimPose at = poseOf(rigid.pose(robot));
    SeparatingAxis deepest{};
    for (int round = 0;; ++round) {
        deepest = deepestAxis(at, config, walls, near);
        if (!(deepest.overlap > kPushOutFrom) || deepest.overlap > kMaxPushOut || round == kPushOutRounds) {
            break;
        }
        at.x += deepest.x * deepest.overlap;
        at.y += deepest.y * deepest.overlap;
        rigid.setPose(robot, bodyAt(at));
    }
    if (deepest.overlap > std::max(startDepth, kPushOutFrom)) {
        // Wedged where no push frees it (an acute corner): the internal step does not happen.
        rigid.setPose(robot, before);
        rigid.setVelocity(robot, {});
        return startDepth;
    }
    return std::max(deepest.overlap, 0.0f);
}

void ContactMotion::reset() {
    rigid = RigidWorld();
    built = false;
    leftValid = false;
    madeLength = -1.0f;
}

void ContactMotion::build(const SimWorld& world, const WallGeometry& walls, WorldExtras* extras) {
    // All the walls are shapes of one static body, so a thousand cost no more per step
    // than ten: the engine only looks at those near the robot.
    wallBody = rigid.addBody(BodyKind::Static, {});
    const Material wallMaterial{1.0f, 0.0f};  // a contact takes the robot's friction
    const auto arenaSides = static_cast<int>(world.shapes.size());
    for (const WallBox& wall : walls.walls()) {
        if (wall.shape >= arenaSides) {
            continue;  // the arena's sides follow the shapes; they go in as one boundary
        }
        const float ex = wall.axisX * wall.halfLength;
        const float ey = wall.axisY * wall.halfLength;
        if (wall.halfThickness > 0.0f) {
            rigid.addBox(wallBody, wall.centerX, wall.centerY, std::atan2(wall.axisY, wall.axisX), wall.halfLength,
                         wall.halfThickness, Edge::Padded, wallMaterial, wall.shape);
        } else {
            rigid.addSegment(wallBody, wall.centerX - ex, wall.centerY - ey, wall.centerX + ex, wall.centerY + ey,
                             wallMaterial, wall.shape);
        }
    }
    if (world.width > 0.0f && world.height > 0.0f) {
        // Bottom, right, top and left, as WallContact numbers them.
        rigid.addBoundary(wallBody, {{0.0f, 0.0f}, {world.width, 0.0f}, {world.width, world.height}, {0.0f, world.height}},
                          wallMaterial, arenaSides);
    }
    robot = rigid.addBody(BodyKind::Dynamic, {});
    // Swept against objects as against walls: run into a box corner first, the robot
    // otherwise ends the internal step up to a few millimetres inside it.
    rigid.setSweptAgainstMoving(robot, true);
    if (extras != nullptr) {
        extras->built(rigid);
    }
    built = true;
}

void ContactMotion::fit(const DriveConfig& config) {
    if (config.footprintLength != madeLength || config.footprintWidth != madeWidth ||
        config.pivotX != madePivotX || config.pivotY != madePivotY) {
        rigid.clearShapes(robot);
        // The body's origin is the footprint's centre, which footprintBox places off the
        // pose point by the pivot: with the origin at the pose point, the engine's float
        // arithmetic lost a small footprint's turning inertia to the pivot's lever.
        const FootprintBox box = footprintBox(SimPose{}, config);
        centreX = box.centerX;
        centreY = box.centerY;
        leftValid = false;
        rigid.addBox(robot, 0.0f, 0.0f, 0.0f, std::max(config.footprintLength, 0.0f) / 2.0f,
                     std::max(config.footprintWidth, 0.0f) / 2.0f, Edge::Exact,
                     Material{config.wallFriction, Material{}.density});
        madeLength = config.footprintLength;
        madeWidth = config.footprintWidth;
        madePivotX = config.pivotX;
        madePivotY = config.pivotY;
        madeFriction = config.wallFriction;
    }
    if (config.wallFriction != madeFriction) {
        rigid.setFriction(robot, config.wallFriction);
        madeFriction = config.wallFriction;
    }
}

MoveResult ContactMotion::move(const SimPose& from, const DriveVelocity& wheels, float dt,
                               const DriveConfig& config, const SimWorld& world, const WallGeometry& walls,
                               bool touching, std::vector<ContactStart>& starts, WorldExtras* extras) {
    starts.clear();
    const Substeps steps = substeps(wheels, dt, config);
    const DriveVelocity velocity{wheels.forward * steps.share, wheels.lateral * steps.share, wheels.yaw * steps.share};
    if (!built) {
        build(world, walls, extras);
    }
    fit(config);
    if (!leftValid || from.x != left.x || from.y != left.y || from.heading != left.heading) {
        rigid.setPose(robot, bodyAt(from));
    }
    if (!touching) {
        // Not in contact: moving as the wheels say, as on open ground. In contact, the
        // body keeps the motion the contacts left it, for the wheels' grip to work on.
        rigid.setVelocity(robot, bodyVelocity(velocity, from.heading));
    }
    // The wheels' grip: the weight's share of floor friction, as a force along the floor
    // and as the torque of the two sides' forces about the pose point.
    const float grip = kFloorGrip * rigid.mass(robot) * kGravity;
    const float torque = grip * std::max(config.trackWidth, 0.0f) * 100.0f / 2.0f;
    const float startAngle = rigid.pose(robot).angle;
    const int count = steps.count;
    const float substep = dt / static_cast<float>(count);
    bool wasTouching = touching;
    // How deep the robot was at the start of the internal step, when that was deeper than
    // kPushOutFrom (put down inside a wall); no step leaves it deeper than the larger.
    float startDepth = touching ? deepestAxis(from, config, walls, near).overlap : 0.0f;
    for (int i = 0; i < count; ++i) {
        const BodyPose before = rigid.pose(robot);
        if (!wasTouching && i > 0) {
            // Touching nothing, the robot moves as the wheels say, as on open ground: the
            // grip's limit is for pushing against a wall, not for following the wheels.
            rigid.setVelocity(robot, bodyVelocity(velocity, before.angle));
        }
        // The wheels push at the pose point, their axle: a spin blocked by a wall pushes
        // the robot nowhere.
        rigid.setDrive(robot, poseVelocity(velocity, before.angle), grip, torque, {-centreX, -centreY, 0.0f});
        if (extras != nullptr) {
            extras->substep(rigid, substep);
        }
        rigid.step(substep);
        rigid.touches(robot, scratch);
        const bool touchingNow = !scratch.empty();
        if (touchingNow) {
            startDepth = keepOut(before, config, walls, startDepth);
        }
        if (touchingNow && !wasTouching) {
            const Touch& first = scratch.front();
            starts.push_back({first.tag, first.x, first.y, substep * static_cast<float>(i + 1)});
        }
        wasTouching = touchingNow;
    }
    const BodyPose end = rigid.pose(robot);
    left = poseOf(end);
    left.heading = wrapAngle(end.angle);
    leftValid = true;
    if (left.heading != end.angle) {
        rigid.setPose(robot, {end.x, end.y, left.heading});  // keeps the engine's angle small
    }
    return {left, end.angle - startAngle};
}

}  // namespace tessik::sim
