#include "sim/physics/SegmentMotion.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "sim/physics/Footprint.hpp"

namespace tessik::sim {

namespace {

constexpr float kEpsilon = 1e-6f;
constexpr float kMaxStep = 1.0f;         // cm per increment
constexpr float kMaxTurn = 0.08726647f;  // 5 degrees per increment

// The deepest contact that the step runs into; on equal depth the earlier segment wins.
std::optional<Contact> blockingContact(const SimPose& candidate, float stepX, float stepY, const DriveConfig& robot,
                                       const std::vector<WorldShape>& segments) {
    std::optional<Contact> deepest;
    for (const WorldShape& segment : segments) {
        const Contact contact = footprintContact(candidate, robot, segment);
        // Contacts the step moves away from are ignored, so a robot that turned into a
        // wall can always leave it.
        if (!contact.hit || stepX * contact.normalX + stepY * contact.normalY >= -kEpsilon) {
            continue;
        }
        if (!deepest || contact.depth > deepest->depth) {
            deepest = contact;
        }
    }
    return deepest;
}

bool changed(float moveX, float moveY, float headingChange) {
    return std::fabs(moveX) > kEpsilon || std::fabs(moveY) > kEpsilon || std::fabs(wrapAngle(headingChange)) > kEpsilon;
}

}  // namespace

std::vector<SimPose> simulateSegment(const SimPose& from, const SimPose& to, const DriveConfig& robot,
                                     const std::vector<WorldShape>& segments) {
    std::vector<SimPose> path;
    SimPose cur = from;
    float remX = to.x - from.x;
    float remY = to.y - from.y;
    float remTurn = wrapAngle(to.heading - from.heading);
    int iterations = 0;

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

        const std::optional<Contact> block =
            len > kEpsilon ? blockingContact(cand, stepX, stepY, robot, segments) : std::nullopt;
        if (!block) {
            cur = cand;
            remX -= stepX;
            remY -= stepY;
            remTurn = wrapAngle(remTurn - turn);
            path.push_back(cand);
        } else {
            // Push the footprint back out of the wall along the normal.
            const float nx = block->normalX;
            const float ny = block->normalY;
            const FootprintBox box = footprintBox(cand, robot);
            const float gap = (box.centerX - block->segment.x1) * nx + (box.centerY - block->segment.y1) * ny -
                              (std::fabs(nx * box.forwardX + ny * box.forwardY) * box.halfLength +
                               std::fabs(nx * box.leftX + ny * box.leftY) * box.halfWidth);
            float px = cand.x;
            float py = cand.y;
            if (gap < 0.0f) {
                px += nx * -gap;
                py += ny * -gap;
            }
            const float moveX = px - cur.x;
            const float moveY = py - cur.y;
            remX -= moveX;
            remY -= moveY;

            float tx = block->tangentX;
            float ty = block->tangentY;
            if (remX * tx + remY * ty < 0.0f) {
                tx = -tx;
                ty = -ty;
            }
            const float slide = remX * tx + remY * ty;
            if (slide <= kEpsilon) {
                // Nothing left to slide: the rest of the motion and the turn are dropped.
                if (changed(moveX, moveY, cand.heading - cur.heading)) {
                    cur = {px, py, cand.heading};
                    path.push_back(cur);
                }
                break;
            }
            // Slide on, facing along the wall in the direction of the slide.
            const float heading = std::atan2(ty, tx);
            if (changed(moveX, moveY, heading - cur.heading)) {
                path.push_back({px, py, heading});
            }
            cur = {px, py, heading};
            remX = tx * slide;
            remY = ty * slide;
            remTurn = 0.0f;
        }
        if (iterations >= kSegmentIterationLimit) {
            break;
        }
    }
    if (iterations >= kSegmentIterationLimit) {
        std::fprintf(stderr,
                     "[ostrel-sim] simulateSegment: hit iteration limit (%d); physics truncated at (%.1f, %.1f)\n",
                     kSegmentIterationLimit, static_cast<double>(cur.x), static_cast<double>(cur.y));
    }
    return path;
}

}  // namespace tessik::sim
