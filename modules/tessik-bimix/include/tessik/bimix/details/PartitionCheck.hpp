#pragma once
// Whether two starts of a pass split the data into the same groups. A pass whose groups are
// those of the pass that gave its centres adds the same values in the same order, so it
// gives the same centres again: one reading without additions shows a fixed point that
// otherwise takes a whole pass of additions in data order to see.
#include <cstddef>
#include <span>

#include "tessik/bimix/details/CentreBounds.hpp"

namespace tessik::bimix::details {

// Adds to `differences` the values of `chunk` whose group under `a` may differ from their
// group under `b`; a value that either start leaves uncertain counts as one.
void addGroupDifferences(std::span<const double> chunk, const Split& a, const Split& b, std::size_t& differences);

}  // namespace tessik::bimix::details
