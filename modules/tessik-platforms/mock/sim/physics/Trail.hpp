#pragma once
// The poses a simulated robot has passed, kept within a bound so that a long run costs
// no more memory than its limit: once the trail holds `limit` poses, every other pose
// is dropped and later steps are kept at that wider spacing (1 pose in 2 steps, then 1
// in 4, ...), so the trail always covers the whole run evenly. The newest pose is
// always the last one, even between two kept steps.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/physics/SimPose.hpp"

namespace tessik::sim {

class Trail {
public:
    static constexpr std::size_t kDefaultLimit = 100000;  // 1.2 MB; at 50 steps a second, 33 minutes in full
    static constexpr std::size_t kSmallestLimit = 2;
    static constexpr std::size_t kLargestLimit = 100000000;  // 1.2 GB, taken at once

    // The room for `limit` poses is taken at once, so recording never allocates.
    explicit Trail(std::size_t limit = kDefaultLimit);

    void push(const SimPose& pose);
    void clear();  // the spacing starts again at every step

    // At least kSmallestLimit; a trail longer than a new limit is thinned at once.
    void setLimit(std::size_t limit);
    std::size_t limit() const { return maxPoses; }
    std::size_t stride() const { return every; }                // steps between two kept poses
    std::uint64_t steps() const { return recorded; }          // steps since the trail was made or cleared

    const std::vector<SimPose>& poses() const { return kept; }  // oldest first
    std::size_t size() const { return kept.size(); }
    bool empty() const { return kept.empty(); }
    const SimPose& operator[](std::size_t i) const { return kept[i]; }
    const SimPose& back() const { return kept.back(); }

private:
    void thin();

    std::vector<SimPose> kept;
    std::size_t maxPoses;
    std::size_t every = 1;
    std::uint64_t recorded = 0;
    bool newestBetween = false;  // the last pose is the newest one, off the spacing
};

// Of `count` points in order, the indices of at most `most` (taken as 2 when less) evenly spaced
// ones: every stride-th from the first, the stride as small as fits, and the last point
// always. All of them when `count` is at most `most`.
std::vector<std::size_t> evenlySpaced(std::size_t count, std::size_t most);

}  // namespace tessik::sim
