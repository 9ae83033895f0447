#pragma once
// Where the split of each pass is likely to lie, from the passes run on an evenly spread
// sample of the data. Only a guess, to choose which values to set aside before the passes
// need them: it never reaches a result, which the bounds decide alone.
#include <cstddef>
#include <span>
#include <vector>

namespace tessik::bimix::details {

class SplitForecast {
public:
    // `passes` passes from the centres (smallest, largest) on about kSampleSize values of `data`.
    SplitForecast(std::span<const double> data, double smallest, double largest, std::size_t passes);

    static constexpr std::size_t kSampleSize = 4096;

    // Half-way between the centres at the start of pass `pass` (0 the first); `pass` < passes.
    double split(std::size_t pass) const { return splits[pass]; }
    std::size_t passes() const { return splits.size(); }

    // About how many values of the data lie in [from, to).
    std::size_t valuesBetween(double from, double to) const;

private:
    std::vector<double> sample;
    std::size_t every;  // the data has about `every` values for each one of the sample
    std::vector<double> splits;
};

}  // namespace tessik::bimix::details
