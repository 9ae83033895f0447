/*
 * Records an object's path, thinning it when full so that its length stays bounded.
 */
#include "sim/physics/ObjectState.hpp"

#include <cmath>

namespace tessik::sim {

void ObjectTrack::moved(const SimPose& pose) {
    const SimPose& last = kept.back();
    if (std::hypot(pose.x - last.x, pose.y - last.y) < kMinTrackStep &&
        std::fabs(wrapAngle(pose.heading - last.heading)) < kMinTrackTurn) {
        return;
    }
    // 2000 poses become 1000, those at 0, 2 up to 1998, so the start survives; the new pose makes
    // 1001.
    if (kept.size() >= kMaxTrack) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < kept.size(); i += 2) {
            kept[at++] = kept[i];
        }
        kept.resize(at);
    }
    kept.push_back(pose);
}

}  // namespace tessik::sim
