#pragma once
// One ray against one wall segment: the test that every distance reading is made of.

#include <algorithm>
#include <cmath>

#include "sim/physics/World.hpp"

namespace tessik::sim {

// How far along a ray from (x, y) in the unit direction (c, s) it first meets a segment
// from (ax, ay) to (bx, by) relative to (x, y) that lies on the ray's own line (each end
// within kOnRayLine of it): the nearer end ahead, 0 when the ray starts on the segment,
// and -1 when the segment lies behind. A thin wall seen end-on is such a segment.
inline float alongRayLine(float c, float s, float ax, float ay, float bx, float by) {
    const float ta = ax * c + ay * s;
    const float tb = bx * c + by * s;
    if (ta < 0.0f && tb < 0.0f) {
        return -1.0f;
    }
    if (ta <= 0.0f || tb <= 0.0f) {
        return 0.0f;
    }
    return std::min(ta, tb);
}

// cm: a segment whose ends both lie this near a ray's line is seen end-on, however
// closely the rounded direction of the ray misses being parallel to it.
constexpr float kOnRayLine = 1e-3f;

// `best` lowered to the distance along the ray from (x, y) in the unit direction (c, s)
// at which it meets `segment`, when that is no farther than `best`; a hit exactly at an
// end point counts, and so does a segment on the ray's own line (a thin wall seen
// end-on). Any other segment parallel to the ray, or of no length, is never hit.
inline float rayHit(float x, float y, float c, float s, const WorldShape& segment, float best) {
    const float ex = segment.x2 - segment.x1;
    const float ey = segment.y2 - segment.y1;
    const float ax = segment.x1 - x;
    const float ay = segment.y1 - y;
    // Distances of the two ends from the ray's line, to its left.
    const float offsetA = ay * c - ax * s;
    const float offsetB = offsetA + ey * c - ex * s;
    if (std::fabs(offsetA) <= kOnRayLine && std::fabs(offsetB) <= kOnRayLine && (ex != 0.0f || ey != 0.0f)) {
        const float t = alongRayLine(c, s, ax, ay, ax + ex, ay + ey);
        return t >= 0.0f && t <= best ? t : best;
    }
    const float den = ey * c - ex * s;
    if (std::fabs(den) < 1e-6f) {
        return best;
    }
    const float t = (ax * ey - ay * ex) / den;
    if (t < 0.0f || t > best) {
        return best;
    }
    const float u = (ax * s - ay * c) / den;
    if (u < 0.0f || u > 1.0f) {
        return best;
    }
    return t;
}

}  // namespace tessik::sim
