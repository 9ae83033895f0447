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

std::vector<std::size_t> evenlySpaced(std::size_t count, std::size_t most) {
    most = std::max<std::size_t>(most, 2);
    std::vector<std::size_t> picked;
    const std::size_t stride = count <= most ? 1 : (count - 1 + most - 2) / (most - 1);
    for (std::size_t i = 0; i < count; i += stride) picked.push_back(i);
    if (count > 0 && picked.back() != count - 1) picked.push_back(count - 1);
    return picked;
}

}  // namespace tessik::sim
