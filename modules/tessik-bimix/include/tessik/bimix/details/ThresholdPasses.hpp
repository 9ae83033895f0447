#pragma once
// Up to four passes in one reading, each of which puts a value in the lower group when it
// lies below the pass's threshold: each group's total with its values added in data order,
// as GroupPass gives them. For passes whose groups some other test has shown to be just
// that split. Chunk by chunk, as GroupPass.

#include <array>
#include <cstddef>
#include <span>

#include "tessik/bimix/details/GroupPass.hpp"

namespace tessik::bimix::details {

constexpr std::size_t kThresholdPasses = 4;

struct ThresholdTotals {
    std::array<double, kThresholdPasses> thresholds{};
    std::array<GroupTotals, kThresholdPasses> totals{};  // `uncertain` stays 0
};

void addThresholdTotals(std::span<const double> chunk, ThresholdTotals& passes);

}  // namespace tessik::bimix::details
