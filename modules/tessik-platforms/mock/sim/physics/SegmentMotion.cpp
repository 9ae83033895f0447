#include "sim/physics/SegmentMotion.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "sim/physics/Footprint.hpp"
#include "sim/physics/Separation.hpp"

namespace tessik::sim {

namespace {

constexpr float kEpsilon = 1e-6f;
constexpr float kMaxStep = 1.0f;         // cm per increment
constexpr float kMaxTurn = 0.08726647f;  // 5 degrees per increment
constexpr int kHalvings = 12;            // a cut increment is found to 1/4096 of it
constexpr float kTurnProbe = 0.01f;      // rad: whether turning on would enter a wall
constexpr int kSweepHalvings = 7;        // a sweep judged too coarse by its hull is halved up to 7 times
constexpr int kStallLimit = 3;           // increments without headway before a call gives up
// Walls this close to either end of a move are tested with it: more than a turned
// box between the two ends reaches past both.
constexpr float kNearby = 0.5f;

enum class Pass { AsBefore, Limited };

// A segment that the increment runs into, as the segment-axes test sees it.
struct Blocking {
    const WallSegment* segment = nullptr;
    int wall = -1;  // index in WallGeometry::walls()
    float normalX = 0.0f;  // from the wall toward the footprint's centre
    float normalY = 0.0f;
    float depth = 0.0f;
};

bool changed(float moveX, float moveY, float headingChange) {
    return std::fabs(moveX) > kEpsilon || std::fabs(moveY) > kEpsilon || std::fabs(wrapAngle(headingChange)) > kEpsilon;
}

SimPose lerp(const SimPose& from, const SimPose& to, float share) {
    return {from.x + (to.x - from.x) * share, from.y + (to.y - from.y) * share,
            wrapAngle(from.heading + wrapAngle(to.heading - from.heading) * share)};
}

class Mover {
public:
    Mover(const DriveConfig& robot, const WallGeometry& walls, std::vector<std::uint32_t>& near)
        : robot(robot), walls(walls), near(near), reach(robot.footprintLength / 2.0f + robot.footprintWidth / 2.0f) {}

    // Whether any wall could meet the footprint on the straight way from `from` to `to`:
    // its centre stays within the pivot's offset of that way.
    bool wallsAlong(const SimPose& from, const SimPose& to) {
        const float margin = std::hypot(robot.pivotX, robot.pivotY) + reach + kSweepSlack;
        walls.wallsNear(Bounds{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x),
                               std::max(from.y, to.y)}
                            .grown(margin),
                        near);
        return !near.empty();
    }

    // One call in the given pass; `record` sees every pose of the path. In pass 1 the
    // result is false when the rule's motion was not sound and pass 2 must be made.
    template <class Record>
    bool run(Pass pass, const SimPose& from, const SimPose& to, bool testWalls, Record&& record);

    SimPose last;  // the last pose recorded, or the start
    bool limitHit = false;

private:
    std::optional<Blocking> blockingContact(const FootprintBox& box, float stepX, float stepY);
    float deepestOverlap(const FootprintBox& box);
    bool passesThrough(const SimPose& a, const FootprintBox& boxA, const SimPose& b, const FootprintBox& boxB,
                       const WallBox& wall, int halvings);
    bool soundAsBefore(const SimPose& a, const FootprintBox& from, const SimPose& b, const FootprintBox& to,
                       const std::optional<Blocking>& pushedOut);
    bool clear(const SimPose& a, const FootprintBox& from, const SimPose& b, const FootprintBox& to);
    void nearBoth(const FootprintBox& from, const FootprintBox& to);
    SeparatingAxis stoppingAxis(const SimPose& a, const FootprintBox& from, const SimPose& b, const FootprintBox& to);

    const DriveConfig& robot;
    const WallGeometry& walls;
    std::vector<std::uint32_t>& near;
    float reach;  // the most a footprint reaches from its centre along any segment's axes
    // Pass 1: the walls the last increment entered.
    static constexpr int kMaxEntered = 8;
    struct Entered {
        int wall = 0;
        float fromX = 0.0f;  // the side it was entered from: the axis that parted them, toward the footprint
        float fromY = 0.0f;
    };
    Entered entered[kMaxEntered] = {};
    int enteredCount = 0;
};

// The deepest contact that the step runs into; on equal depth the earlier segment wins.
// The test looks along the segment's two directions only: it may report a box just past
// a segment's end, which is what the rule has always done.
std::optional<Blocking> Mover::blockingContact(const FootprintBox& box, float stepX, float stepY) {
    // A segment can be reported only while the centre lies within `reach` of it.
    walls.wallsNear(Bounds{box.centerX, box.centerY, box.centerX, box.centerY}.grown(reach + kSweepSlack), near);
    std::optional<Blocking> deepest;
    for (const std::uint32_t index : near) {
        const WallBox& wall = walls.walls()[index];
        for (std::uint32_t i = wall.firstSegment; i < wall.firstSegment + wall.segmentCount; ++i) {
            const WallSegment& segment = walls.segments()[i];
            const float tx = segment.tangentX;
            const float ty = segment.tangentY;
            const float cx = box.centerX - segment.shape.x1;
            const float cy = box.centerY - segment.shape.y1;
            const float proj = cx * tx + cy * ty;
            const float alongRadius = std::fabs(tx * box.leftX + ty * box.leftY) * box.halfWidth +
                                      std::fabs(tx * box.forwardX + ty * box.forwardY) * box.halfLength;
            if (proj + alongRadius < 0.0f || proj - alongRadius > segment.length) {
                continue;
            }
            const float nx = -ty;
            const float ny = tx;
            const float dist = cx * nx + cy * ny;
            const float acrossRadius = std::fabs(nx * box.leftX + ny * box.leftY) * box.halfWidth +
                                       std::fabs(nx * box.forwardX + ny * box.forwardY) * box.halfLength;
            if (!(acrossRadius - 1e-6f > std::fabs(dist))) {
                continue;
            }
            const float side = dist >= 0.0f ? 1.0f : -1.0f;
            const Blocking contact{&segment, static_cast<int>(index), side * nx, side * ny,
                                   acrossRadius - std::fabs(dist)};
            // Contacts the step moves away from are ignored, so a robot that ended up in a
            // wall can always leave it.
            if (stepX * contact.normalX + stepY * contact.normalY >= -kEpsilon) {
                continue;
            }
            if (!deepest || contact.depth > deepest->depth ||
                (contact.depth == deepest->depth && contact.segment < deepest->segment)) {
                deepest = contact;
            }
        }
    }
    return deepest;
}

float Mover::deepestOverlap(const FootprintBox& box) {
    walls.wallsNear(footprintBounds(box), near);
    float deepest = 0.0f;
    for (const std::uint32_t index : near) {
        deepest = std::max(deepest, overlapDepth(box, walls.walls()[index]));
    }
    return deepest;
}

void Mover::nearBoth(const FootprintBox& from, const FootprintBox& to) {
    const Bounds a = footprintBounds(from);
    const Bounds b = footprintBounds(to);
    walls.wallsNear(Bounds{std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX),
                           std::max(a.maxY, b.maxY)}
                        .grown(kNearby),
                    near);
}

// Whether the way from one pose to the other passes through the wall: its sweep (the
// hull of both boxes, halved up to `halvings` times where a turn makes the hull too
// coarse) reaches into the wall deeper than either end by more than the slack.
bool Mover::passesThrough(const SimPose& a, const FootprintBox& boxA, const SimPose& b, const FootprintBox& boxB,
                          const WallBox& wall, int halvings) {
    const float ends = std::max({overlapDepth(boxA, wall), overlapDepth(boxB, wall), 0.0f});
    if (SweptHull(boxA, boxB).depthIn(wall) <= ends + kSweepSlack) {
        return false;
    }
    if (halvings == 0) {
        return true;
    }
    const SimPose middle = lerp(a, b, 0.5f);
    const FootprintBox boxM = footprintBox(middle, robot);
    return overlapDepth(boxM, wall) > ends + kSweepSlack || passesThrough(a, boxA, middle, boxM, wall, halvings - 1) ||
           passesThrough(middle, boxM, b, boxB, wall, halvings - 1);
}

// Pass 1's test of an increment: false when it passes through a wall, or when a wall
// that the last increment entered is not the one this increment was pushed out of, back
// to the side it came from (the rule resolves an overlap only by that push-out;
// anything else lets the footprint through the wall).
bool Mover::soundAsBefore(const SimPose& a, const FootprintBox& from, const SimPose& b, const FootprintBox& to,
                          const std::optional<Blocking>& pushedOut) {
    for (int i = 0; i < enteredCount; ++i) {
        if (!pushedOut || entered[i].wall != pushedOut->wall ||
            entered[i].fromX * pushedOut->normalX + entered[i].fromY * pushedOut->normalY <= 0.0f) {
            return false;
        }
    }
    enteredCount = 0;
    nearBoth(from, to);
    for (const std::uint32_t index : near) {
        const WallBox& wall = walls.walls()[index];
        const SeparatingAxis before = leastOverlapAxis(from, wall);
        const float after = overlapDepth(to, wall);
        if (passesThrough(a, from, b, to, wall, kSweepHalvings)) {
            return false;
        }
        if (after > std::max(kOverlapSlack, before.overlap)) {
            if (enteredCount == kMaxEntered) {
                return false;
            }
            entered[enteredCount++] = {static_cast<int>(index), before.x, before.y};
        }
    }
    return true;
}

// Whether moving from one pose to the other enters no wall deeper than the slack (or
// than it already was) and passes through none. Tests the walls of the last nearBoth.
bool Mover::clear(const SimPose& a, const FootprintBox& from, const SimPose& b, const FootprintBox& to) {
    for (const std::uint32_t index : near) {
        const WallBox& wall = walls.walls()[index];
        if (overlapDepth(to, wall) > std::max(kOverlapSlack, overlapDepth(from, wall)) ||
            passesThrough(a, from, b, to, wall, kSweepHalvings)) {
            return false;
        }
    }
    return true;
}

// The wall that stops the move from one pose to the other (the one it enters deepest,
// or else one it passes through), and its axis of least overlap at `to`.
SeparatingAxis Mover::stoppingAxis(const SimPose& a, const FootprintBox& from, const SimPose& b,
                                   const FootprintBox& to) {
    SeparatingAxis axis;
    float worst = -std::numeric_limits<float>::infinity();
    for (const std::uint32_t index : near) {
        const WallBox& wall = walls.walls()[index];
        const float excess = overlapDepth(to, wall) - std::max(kOverlapSlack, overlapDepth(from, wall));
        if (excess > worst && (excess > 0.0f || passesThrough(a, from, b, to, wall, kSweepHalvings))) {
            worst = excess;
            axis = leastOverlapAxis(to, wall);
        }
    }
    return axis;
}

template <class Record>
bool Mover::run(Pass pass, const SimPose& from, const SimPose& to, bool testWalls, Record&& record) {
    last = from;
    limitHit = false;
    enteredCount = 0;
    SimPose cur = from;
    FootprintBox curBox = testWalls ? footprintBox(cur, robot) : FootprintBox{};
    const float startDepth = testWalls && pass == Pass::AsBefore ? deepestOverlap(curBox) : 0.0f;
    float remX = to.x - from.x;
    float remY = to.y - from.y;
    float remTurn = wrapAngle(to.heading - from.heading);
    int iterations = 0;
    int stalls = 0;
    auto keep = [&](const SimPose& pose) {
        record(pose);
        last = pose;
    };

    while (true) {
        ++iterations;
        const float dist = std::hypot(remX, remY);
        if (dist <= kEpsilon && std::fabs(remTurn) <= kEpsilon) {
            break;
        }
        const float len = dist > kEpsilon ? std::min(dist, kMaxStep) : 0.0f;
        const float turn =
            std::fabs(remTurn) > kEpsilon ? std::copysign(std::min(std::fabs(remTurn), kMaxTurn), remTurn) : 0.0f;
        const float stepX = dist > kEpsilon ? remX / dist * len : 0.0f;
        const float stepY = dist > kEpsilon ? remY / dist * len : 0.0f;
        const SimPose cand{cur.x + stepX, cur.y + stepY, wrapAngle(cur.heading + turn)};
        if (!testWalls) {
            cur = cand;
            remX -= stepX;
            remY -= stepY;
            remTurn = wrapAngle(remTurn - turn);
            keep(cand);
            if (iterations >= kSegmentIterationLimit) {
                break;
            }
            continue;
        }

        // What the rule proposes for this increment.
        const FootprintBox candBox = footprintBox(cand, robot);
        const std::optional<Blocking> block =
            len > kEpsilon ? blockingContact(candBox, stepX, stepY) : std::nullopt;
        SimPose proposal = cand;
        float nextRemX = remX - stepX;
        float nextRemY = remY - stepY;
        float nextRemTurn = wrapAngle(remTurn - turn);
        bool shown = true;  // the proposal goes into the path
        bool stop = false;  // the motion ends with this increment
        if (block) {
            // Push the footprint back out of the wall along the normal.
            const float nx = block->normalX;
            const float ny = block->normalY;
            const float gap = (candBox.centerX - block->segment->shape.x1) * nx +
                              (candBox.centerY - block->segment->shape.y1) * ny -
                              (std::fabs(nx * candBox.forwardX + ny * candBox.forwardY) * candBox.halfLength +
                               std::fabs(nx * candBox.leftX + ny * candBox.leftY) * candBox.halfWidth);
            float px = cand.x;
            float py = cand.y;
            if (gap < 0.0f) {
                px += nx * -gap;
                py += ny * -gap;
            }
            const float moveX = px - cur.x;
            const float moveY = py - cur.y;
            nextRemX = remX - moveX;
            nextRemY = remY - moveY;
            float tx = block->segment->tangentX;
            float ty = block->segment->tangentY;
            if (nextRemX * tx + nextRemY * ty < 0.0f) {
                tx = -tx;
                ty = -ty;
            }
            const float slide = nextRemX * tx + nextRemY * ty;
            if (slide <= kEpsilon) {
                // Nothing left to slide: the rest of the motion and the turn are dropped.
                stop = true;
                shown = changed(moveX, moveY, cand.heading - cur.heading);
                proposal = shown ? SimPose{px, py, cand.heading} : cur;
            } else {
                // Slide on, facing along the wall in the direction of the slide.
                const float heading = std::atan2(ty, tx);
                nextRemX = tx * slide;
                nextRemY = ty * slide;
                if (pass == Pass::AsBefore) {
                    shown = changed(moveX, moveY, heading - cur.heading);
                    proposal = {px, py, heading};
                    nextRemTurn = 0.0f;
                } else {
                    shown = changed(moveX, moveY, cand.heading - cur.heading);
                    proposal = {px, py, cand.heading};
                    nextRemTurn = wrapAngle(heading - cand.heading);
                }
            }
        }
        const FootprintBox proposalBox =
            proposal.x == cand.x && proposal.y == cand.y && proposal.heading == cand.heading
                ? candBox
                : footprintBox(proposal, robot);

        if (pass == Pass::AsBefore) {
            if (!soundAsBefore(cur, curBox, proposal, proposalBox, block)) {
                return false;
            }
        } else {
            nearBoth(curBox, proposalBox);
            if (!clear(cur, curBox, proposal, proposalBox)) {
                // The largest share of the proposed move that stays clear.
                float clearShare = 0.0f;
                float blockedShare = 1.0f;
                SimPose reached = cur;
                FootprintBox reachedBox = curBox;
                FootprintBox blockedBox = proposalBox;
                SimPose blockedPose = proposal;
                for (int i = 0; i < kHalvings; ++i) {
                    const float share = (clearShare + blockedShare) * 0.5f;
                    const SimPose pose = lerp(cur, proposal, share);
                    const FootprintBox box = footprintBox(pose, robot);
                    if (clear(cur, curBox, pose, box)) {
                        clearShare = share;
                        reached = pose;
                        reachedBox = box;
                    } else {
                        blockedShare = share;
                        blockedBox = box;
                        blockedPose = pose;
                    }
                }
                const SeparatingAxis wall = stoppingAxis(cur, curBox, blockedPose, blockedBox);
                const float unmade = 1.0f - clearShare;
                remX = nextRemX + (proposal.x - cur.x) * unmade;
                remY = nextRemY + (proposal.y - cur.y) * unmade;
                remTurn = wrapAngle(nextRemTurn + wrapAngle(proposal.heading - cur.heading) * unmade);
                if (changed(reached.x - cur.x, reached.y - cur.y, reached.heading - cur.heading)) {
                    keep(reached);
                }
                stalls = clearShare > 0.0f ? 0 : stalls + 1;
                cur = reached;
                curBox = reachedBox;
                if (stop || stalls >= kStallLimit) {
                    break;
                }
                // The wall takes the displacement that runs into it; the slide along it stays.
                if (remX * wall.x + remY * wall.y < 0.0f) {
                    float tx = -wall.y;
                    float ty = wall.x;
                    if (remX * tx + remY * ty < 0.0f) {
                        tx = -tx;
                        ty = -ty;
                    }
                    const float slide = remX * tx + remY * ty;
                    remX = slide > kEpsilon ? tx * slide : 0.0f;
                    remY = slide > kEpsilon ? ty * slide : 0.0f;
                }
                // And the turn, if turning on would enter it.
                if (std::fabs(remTurn) > kEpsilon) {
                    const SimPose turned{cur.x, cur.y,
                                         wrapAngle(cur.heading + std::copysign(std::min(std::fabs(remTurn), kTurnProbe),
                                                                               remTurn))};
                    const FootprintBox turnedBox = footprintBox(turned, robot);
                    nearBoth(curBox, turnedBox);
                    if (!clear(cur, curBox, turned, turnedBox)) {
                        remTurn = 0.0f;
                    }
                }
                if (iterations >= kSegmentIterationLimit) {
                    break;
                }
                continue;
            }
        }
        // The proposal stands.
        if (shown) {
            keep(proposal);
        }
        if (shown || !stop) {
            cur = proposal;
            curBox = proposalBox;
        }
        remX = nextRemX;
        remY = nextRemY;
        remTurn = nextRemTurn;
        if (stop || iterations >= kSegmentIterationLimit) {
            break;
        }
    }
    limitHit = iterations >= kSegmentIterationLimit;
    if (pass == Pass::AsBefore && testWalls) {
        return deepestOverlap(footprintBox(last, robot)) <= std::max(kOverlapSlack, startDepth);
    }
    return true;
}

// Runs the call's passes; `record` sees the poses of the pass that counts, after
// `restart` for a second pass.
template <class Record, class Restart>
SimPose move(const SimPose& from, const SimPose& to, const DriveConfig& robot, const WallGeometry& walls,
             std::vector<std::uint32_t>& near, Record&& record, Restart&& restart) {
    Mover mover(robot, walls, near);
    const bool testWalls = mover.wallsAlong(from, to);
    if (!mover.run(Pass::AsBefore, from, to, testWalls, record)) {
        restart();
        mover.run(Pass::Limited, from, to, true, record);
    }
    if (mover.limitHit) {
        std::fprintf(stderr,
                     "[ostrel-sim] simulateSegment: hit iteration limit (%d); physics truncated at (%.1f, %.1f)\n",
                     kSegmentIterationLimit, static_cast<double>(mover.last.x), static_cast<double>(mover.last.y));
    }
    return mover.last;
}

}  // namespace

std::vector<SimPose> simulateSegment(const SimPose& from, const SimPose& to, const DriveConfig& robot,
                                     const std::vector<WorldShape>& segments) {
    std::vector<SimPose> path;
    std::vector<std::uint32_t> near;
    move(
        from, to, robot, WallGeometry::fromSegments(segments), near, [&path](const SimPose& pose) { path.push_back(pose); },
        [&path] { path.clear(); });
    return path;
}

SimPose simulateSegment(const SimPose& from, const SimPose& to, const DriveConfig& robot, const WallGeometry& walls,
                        std::vector<std::uint32_t>& near) {
    return move(from, to, robot, walls, near, [](const SimPose&) {}, [] {});
}

}  // namespace tessik::sim
