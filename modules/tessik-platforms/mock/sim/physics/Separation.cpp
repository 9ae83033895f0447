/*
 * Measures how deep the robot's footprint sits in a wall, for one pose or for a whole move. Both
 * shapes are projected onto candidate axes and the smallest overlap wins; a result of 0 or less
 * means that some axis parts them. The pose test also returns the direction to push along, while
 * the hull is built once from two poses and can then be asked about wall after wall.
 */
#include "sim/physics/Separation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessik::sim {

namespace {

// Half the length of the box's shadow on a unit axis, found from its half extents without visiting
// the corners.
float boxReach(const FootprintBox& box, float ax, float ay) {
    return std::fabs(ax * box.forwardX + ay * box.forwardY) * box.halfLength +
           std::fabs(ax * box.leftX + ay * box.leftY) * box.halfWidth;
}

float wallReach(const WallBox& wall, float ax, float ay, float grow) {
    return std::fabs(ax * wall.axisX + ay * wall.axisY) * (wall.halfLength + grow) +
           std::fabs(ay * wall.axisX - ax * wall.axisY) * (wall.halfThickness + grow);
}

// How far one interval must move to leave the other, along either direction.
float intervalOverlap(float lo, float hi, float otherLo, float otherHi) { return std::min(hi - otherLo, otherHi - lo); }

}  // namespace

// No early exit on a gap: when the boxes are apart, the most negative overlap is kept, which is
// the widest gap found. On a tie the earlier axis stays, so the footprint's own axes go before the
// wall's. Along x, a box at 0 reaching 10 and a wall at 12 reaching 3 overlap by min(10 - 9, 15 +
// 10) = 1, and the axis is turned to (-1, 0), away from the wall's centre.
SeparatingAxis leastOverlapAxis(const FootprintBox& box, const WallBox& wall, float grow) {
    const float axes[4][2] = {{box.forwardX, box.forwardY},
                              {box.leftX, box.leftY},
                              {wall.axisX, wall.axisY},
                              {-wall.axisY, wall.axisX}};
    SeparatingAxis least{1.0f, 0.0f, std::numeric_limits<float>::infinity()};
    for (const auto& [ax, ay] : axes) {
        const float boxAt = ax * box.centerX + ay * box.centerY;
        const float wallAt = ax * wall.centerX + ay * wall.centerY;
        const float b = boxReach(box, ax, ay);
        const float w = wallReach(wall, ax, ay, grow);
        const float overlap = intervalOverlap(boxAt - b, boxAt + b, wallAt - w, wallAt + w);
        if (overlap < least.overlap) {
            const float side = boxAt >= wallAt ? 1.0f : -1.0f;
            least = {side * ax, side * ay, overlap};
        }
    }
    return least;
}

SweptHull::SweptHull(const FootprintBox& from, const FootprintBox& to) {
    float px[8];
    float py[8];
    int n = 0;
    for (const FootprintBox* box : {&from, &to}) {
        for (const auto& [along, across] : {std::pair{1.0f, 1.0f}, {-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}}) {
            px[n] = box->centerX + box->forwardX * box->halfLength * along + box->leftX * box->halfWidth * across;
            py[n] = box->centerY + box->forwardY * box->halfLength * along + box->leftY * box->halfWidth * across;
            ++n;
        }
    }
    // Monotone chain over the eight corners, sorted by x then y.
    int order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    std::sort(order, order + 8, [&](int a, int b) { return px[a] < px[b] || (px[a] == px[b] && py[a] < py[b]); });
    // Strictly left: corners in line and repeated corners are dropped, so two equal poses leave
    // just the four corners of one box.
    auto turnsLeft = [&](int o, int a, int b) {
        return (px[a] - px[o]) * (py[b] - py[o]) - (py[a] - py[o]) * (px[b] - px[o]) > 0.0f;
    };
    int hull[16];
    int k = 0;
    for (int i = 0; i < 8; ++i) {
        while (k >= 2 && !turnsLeft(hull[k - 2], hull[k - 1], order[i])) {
            --k;
        }
        hull[k++] = order[i];
    }
    // The way back starts at the second-last corner, and lower keeps it from popping the finished
    // lower chain.
    for (int i = 6, lower = k + 1; i >= 0; --i) {
        while (k >= lower && !turnsLeft(hull[k - 2], hull[k - 1], order[i])) {
            --k;
        }
        hull[k++] = order[i];
    }
    // The chain ends on the corner it began with, which is not counted twice.
    count = std::max(k - 1, 1);
    for (int i = 0; i < count; ++i) {
        xs[i] = px[hull[i]];
        ys[i] = py[hull[i]];
    }
}

// The wall's two axes and the normal of each hull edge are tried. A box reaching 5 that goes from
// x = -20 to 20 over a thin wall at 0 is 15 clear at both ends, yet its hull spans -25 to 25 and
// overlaps by 25 on that axis.
float SweptHull::depthIn(const WallBox& wall) const {
    float least = std::numeric_limits<float>::infinity();
    auto along = [&](float ax, float ay) {
        float lo = std::numeric_limits<float>::infinity();
        float hi = -lo;
        for (int i = 0; i < count; ++i) {
            const float at = ax * xs[i] + ay * ys[i];
            lo = std::min(lo, at);
            hi = std::max(hi, at);
        }
        const float wallAt = ax * wall.centerX + ay * wall.centerY;
        const float w = wallReach(wall, ax, ay, 0.0f);
        least = std::min(least, intervalOverlap(lo, hi, wallAt - w, wallAt + w));
    };
    along(wall.axisX, wall.axisY);
    along(-wall.axisY, wall.axisX);
    for (int i = 0; i < count && count > 1; ++i) {
        const int j = (i + 1) % count;
        const float ex = xs[j] - xs[i];
        const float ey = ys[j] - ys[i];
        const float length = std::hypot(ex, ey);
        // An edge this short has no reliable direction, and dividing by its length could give NaN.
        if (length > 1e-6f) {
            along(-ey / length, ex / length);
        }
    }
    return least;
}

// Exact, with no padding: facing along y, the box reaches halfWidth in x and halfLength in y.
Bounds footprintBounds(const FootprintBox& box) {
    const float reachX = std::fabs(box.forwardX) * box.halfLength + std::fabs(box.leftX) * box.halfWidth;
    const float reachY = std::fabs(box.forwardY) * box.halfLength + std::fabs(box.leftY) * box.halfWidth;
    return {box.centerX - reachX, box.centerY - reachY, box.centerX + reachX, box.centerY + reachY};
}

}  // namespace tessik::sim
