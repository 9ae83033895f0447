#pragma once
// The full separating-axis test of the footprint against a wall as solids: the axes of
// both boxes (the footprint's forward and left, the wall's along and across), so
// corners, wall ends and thick walls are judged as they are. For convex boxes the
// least overlap over these axes is the distance that parts them.

#include "sim/physics/Footprint.hpp"
#include "sim/physics/WallGeometry.hpp"

namespace tessik::sim {

struct SeparatingAxis {
    float x = 1.0f;  // unit, pointing from the wall toward the footprint
    float y = 0.0f;
    float overlap = 0.0f;  // cm; 0 or less when the boxes are apart
};

// The axis of least overlap; `grow` first widens the wall by that much on every side.
SeparatingAxis leastOverlapAxis(const FootprintBox& box, const WallBox& wall, float grow = 0.0f);

// How far the footprint reaches into the wall; 0 or less when they are apart.
inline float overlapDepth(const FootprintBox& box, const WallBox& wall, float grow = 0.0f) {
    return leastOverlapAxis(box, wall, grow).overlap;
}

// All the footprint covers on its way from one box to the other, taken as the convex
// hull of both (for a turn of a few degrees the arcs its corners run bulge past that by
// hundredths of a millimetre).
class SweptHull {
public:
    SweptHull(const FootprintBox& from, const FootprintBox& to);

    // How far the hull reaches into the wall, over the axes of both: never less than the
    // overlap of either box, so a wall passed between them is seen.
    float depthIn(const WallBox& wall) const;

private:
    float xs[8];
    float ys[8];
    int count = 0;
};

// The rectangle the footprint covers.
Bounds footprintBounds(const FootprintBox& box);

}  // namespace tessik::sim
