#include "sim/physics/Trail.hpp"

#include <algorithm>

namespace tessik::sim {

Trail::Trail(std::size_t limit) : maxPoses(std::max(limit, kSmallestLimit)) { kept.reserve(maxPoses); }

void Trail::push(const SimPose& pose) {
    if (newestBetween) {
        kept.pop_back();
        newestBetween = false;
    }
    if (kept.size() >= maxPoses) {
        thin();
    }
    ++recorded;
    newestBetween = recorded % every != 0;
    kept.push_back(pose);
}

void Trail::clear() {
    kept.clear();
    every = 1;
    recorded = 0;
    newestBetween = false;
}

void Trail::setLimit(std::size_t limit) {
    maxPoses = std::max(limit, kSmallestLimit);
    kept.reserve(maxPoses);
    if (kept.size() <= maxPoses) {
        return;
    }
    const SimPose newest = kept.back();
    if (newestBetween) {
        kept.pop_back();
    }
    while (kept.size() + 1 > maxPoses) {  // room for the newest
        thin();
    }
    newestBetween = recorded % every != 0;
    if (newestBetween) {
        kept.push_back(newest);
    }
}

// Keeps the poses of every second kept step (the steps at twice the spacing) and
// doubles the spacing. Called with no newest pose off the spacing.
void Trail::thin() {
    std::size_t out = 0;
    for (std::size_t i = 1; i < kept.size(); i += 2) {
        kept[out++] = kept[i];
    }
    kept.resize(out);
    every *= 2;
}

}  // namespace tessik::sim
