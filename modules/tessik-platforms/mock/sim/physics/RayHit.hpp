#pragma once
// One ray against one wall segment: the test that every distance reading is made of.

#include <cmath>

#include "sim/physics/World.hpp"

namespace tessik::sim {

// `best` lowered to the distance along the ray from (x, y) in the unit direction (c, s)
// at which it meets `segment`, when that is no farther than `best`; a hit exactly at an
// end point counts. A segment parallel to the ray, or of no length, is never hit.
inline float rayHit(float x, float y, float c, float s, const WorldShape& segment, float best) {
    const float ex = segment.x2 - segment.x1;
    const float ey = segment.y2 - segment.y1;
    const float den = ey * c - ex * s;
    if (std::fabs(den) < 1e-6f) {
        return best;
    }
    const float ax = segment.x1 - x;
    const float ay = segment.y1 - y;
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
