#include "tessik/bimix/Bimix.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "tessik/bimix/details/ApproximatePass.hpp"
#include "tessik/bimix/details/DataSummary.hpp"
#include "tessik/bimix/details/GroupPass.hpp"
#include "tessik/bimix/details/PartitionCheck.hpp"
#include "tessik/bimix/details/SplitForecast.hpp"
#include "tessik/bimix/details/SplitWindow.hpp"
#include "tessik/bimix/details/ThresholdPasses.hpp"

namespace tessik::bimix {
namespace {

using details::CentreBounds;

// Every reading of the data goes through here, a chunk at a time, so that work between
// chunks (such as a look at pending signals) has one place to go.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// Data this long or longer has its splits forecast, over at most this many passes.
constexpr std::size_t kForecastFrom = 4 * details::SplitForecast::kSampleSize;
constexpr std::int32_t kForecastPasses = 32;

// Calls the caller's interruption check once every Bimix::kValuesPerCheck values read.
class InterruptCheck {
public:
    explicit InterruptCheck(const std::function<void()>& check) : check(check) {}
    void read(std::size_t values) {
        if (!check) return;
        sinceCheck += values;
        if (sinceCheck >= Bimix::kValuesPerCheck) {
            sinceCheck = 0;
            check();
        }
    }

private:
    const std::function<void()>& check;
    std::size_t sinceCheck = 0;
};

template <class Work>
void forEachChunk(std::span<const double> data, InterruptCheck& interrupt, Work&& work) {
    for (std::size_t at = 0; at < data.size(); at += kChunk) {
        const auto chunk = data.subspan(at, std::min(kChunk, data.size() - at));
        work(chunk);
        interrupt.read(chunk.size());
    }
}

details::DataSummary summarize(std::span<const double> data, InterruptCheck& interrupt) {
    details::DataSummary summary{data.front(), data.front()};
    forEachChunk(data, interrupt, [&](std::span<const double> chunk) { details::addToSummary(chunk, summary); });
    return summary;
}

details::GroupTotals exactPass(std::span<const double> data, const CentreBounds& start, InterruptCheck& interrupt) {
    const details::Split split(start);
    details::GroupTotals totals;
    forEachChunk(data, interrupt,
                 [&](std::span<const double> chunk) { details::addGroupTotals(chunk, split, totals); });
    return totals;
}

details::ApproximateTotals approximatePass(std::span<const double> data, const CentreBounds& start,
                                           InterruptCheck& interrupt) {
    const details::Split split(start);
    details::ApproximateTotals totals;
    forEachChunk(data, interrupt,
                 [&](std::span<const double> chunk) { details::addApproximateTotals(chunk, split, totals); });
    return totals;
}

// Whether passes from `a` and from `b` put every value in the same group (false when either
// leaves a value's group open).
bool sameGroups(std::span<const double> data, const CentreBounds& a, const CentreBounds& b, InterruptCheck& interrupt) {
    const details::Split splitA(a), splitB(b);
    std::size_t differences = 0;
    forEachChunk(data, interrupt, [&](std::span<const double> chunk) {
        if (differences == 0) details::addGroupDifferences(chunk, splitA, splitB, differences);
    });
    return differences == 0;
}

// The centres after an exact pass; an empty group keeps its centre from `start`.
CentreBounds exactCentres(const details::GroupTotals& totals, const CentreBounds& start) {
    return CentreBounds::at(totals.count1 > 0 ? totals.sum1 / static_cast<double>(totals.count1) : start.lo1,
                            totals.count2 > 0 ? totals.sum2 / static_cast<double>(totals.count2) : start.lo2);
}

// The sum of the magnitudes of a group's values, at most: with data of one sign, the
// group's own sum tells it (an any-order sum of n values of one sign lies within n * 2^-53
// of theirs, and n < 2^40); otherwise the whole data's.
double groupMagnitudes(double anyOrderSum, const details::DataSummary& summary) {
    const double own = (anyOrderSum < 0 ? -anyOrderSum : anyOrderSum) * (1 + 0x1p-12);
    const bool oneSign = summary.smallest >= 0 || summary.largest <= 0;
    return oneSign ? std::min(own, summary.magnitudeSum) : summary.magnitudeSum;
}

// Bounds of the centres after a pass whose groups were all certain.
CentreBounds boundedCentres(const details::ApproximateTotals& totals, const CentreBounds& start,
                            const details::DataSummary& summary, std::size_t size) {
    CentreBounds next = start;
    next.exact = false;
    const auto bounds = [&](double sum, std::size_t count, double& lo, double& hi) {
        const auto mean = details::meanBounds(sum, count, groupMagnitudes(sum, summary), count);
        lo = mean.lo;
        hi = mean.hi;
    };
    if (totals.count1 > 0) bounds(totals.sum1, totals.count1, next.lo1, next.hi1);
    if (totals.count1 < size) bounds(totals.sum2, size - totals.count1, next.lo2, next.hi2);
    return next;
}

// The pass from `start` as a split at one threshold: when its thresholds settle every value
// outside the window and leave none inside it open, a value joins the lower group exactly
// when it lies below lowerBelow.
std::optional<double> thresholdOf(const CentreBounds& start, const details::SplitWindow& window, double smallest) {
    const details::Split split(start);
    if (!details::settlesOutside(window, split, smallest)) return std::nullopt;
    const double from = split.fast.lowerBelow, to = split.fast.upperFrom;
    if (std::any_of(window.inside.begin(), window.inside.end(), [&](double x) { return x >= from && x < to; })) {
        return std::nullopt;
    }
    return from;
}

// What lastTwoPasses found: the centres after the last pass; or, when it read the data but
// could not use the reading for the last pass, the exact centres the pass before starts from.
struct LastTwoPasses {
    std::optional<CentreBounds> last;
    std::optional<CentreBounds> exactStart;
};

// The pass before the last, from `start`, left a few values' groups open (`totals`): an
// in-order pass from `previousStart` gives the exact centres that settle them, and the last
// pass must then read the data once more. Instead, both are made in one reading. The open
// values lie between the centres, where a value's group changes once as it grows, so with
// m distinct open values the groups of that pass are one of m + 1, the lowest few open
// values lower; each leads to bounds on the last pass's centres, and, where those settle
// every value, to a last pass that is a split at one threshold. The reading makes the pass
// from `previousStart` (a split at one threshold too) and the last pass of each case; the
// exact centres then tell which case holds. Without a window that holds the open values,
// or with too many of them, nothing is read.
LastTwoPasses lastTwoPasses(std::span<const double> data, const details::SplitWindow& window,
                            const details::DataSummary& summary, const CentreBounds& previousStart,
                            const CentreBounds& start, const details::ApproximateTotals& totals,
                            InterruptCheck& interrupt) {
    const details::Split split(start);
    if (!details::settlesOutside(window, split, summary.smallest)) return {};
    std::vector<double> open;
    for (const double x : window.inside) {
        if (x < split.fast.lowerBelow || x >= split.fast.upperFrom) continue;
        details::ApproximateTotals one;
        details::addApproximateTotals(std::span<const double>(&x, 1), split, one);
        if (one.uncertain > 0) open.push_back(x);
    }
    std::vector<double> distinct = open;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (open.size() != totals.uncertain || distinct.size() + 2 > details::kThresholdPasses ||
        distinct.front() < start.hi1 || distinct.back() > start.lo2) {
        return {};
    }
    details::ThresholdTotals passes;
    const auto before = thresholdOf(previousStart, window, summary.smallest);
    if (!before) return {};
    passes.thresholds.fill(*before);
    std::vector<CentreBounds> lastStarts;
    for (std::size_t lower = 0; lower <= distinct.size(); ++lower) {
        details::ApproximateTotals settled = totals;
        settled.uncertain = 0;
        for (const double x : open) {
            if (lower == distinct.size() || x < distinct[lower]) {
                settled.sum1 += x;
                ++settled.count1;
            } else {
                settled.sum2 += x;
            }
        }
        const CentreBounds next = boundedCentres(settled, start, summary, data.size());
        const bool known1 = settled.count1 > 0 || start.lo1 == start.hi1;
        const bool known2 = settled.count1 < data.size() || start.lo2 == start.hi2;
        const auto last = thresholdOf(next, window, summary.smallest);
        if (!known1 || !known2 || !last) return {};
        passes.thresholds[1 + lower] = *last;
        lastStarts.push_back(next);
    }
    forEachChunk(data, interrupt, [&](std::span<const double> chunk) { details::addThresholdTotals(chunk, passes); });
    const CentreBounds exact = exactCentres(passes.totals[0], previousStart);
    std::size_t lower = 0;
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        const double x = distinct[i];
        if (!(std::fabs(x - exact.lo2) > std::fabs(x - exact.lo1))) continue;
        if (lower != i) return {std::nullopt, exact};  // not the lowest few: the exact centres alone
        ++lower;
    }
    const details::GroupTotals& last = passes.totals[1 + lower];
    const CentreBounds& lastStart = lastStarts[lower];
    if ((last.count1 == 0 && lastStart.lo1 != lastStart.hi1) || (last.count2 == 0 && lastStart.lo2 != lastStart.hi2)) {
        return {std::nullopt, exact};
    }
    return {exactCentres(last, lastStart), exact};
}

// Centres bit for bit (NaN payloads and the sign of zero included): a pass that leaves
// them so makes every later pass the same, so the passes can stop there.
bool sameCentres(const CentreBounds& a, const CentreBounds& b) {
    return std::bit_cast<std::uint64_t>(a.lo1) == std::bit_cast<std::uint64_t>(b.lo1) &&
           std::bit_cast<std::uint64_t>(a.lo2) == std::bit_cast<std::uint64_t>(b.lo2);
}

// Only the last pass's sums reach the result; the others matter only through the groups
// they lead to. So the passes before the last sum in any order, which bounds the centres
// closely enough to settle every value's next group (data near a boundary aside), and
// only the last pass adds in data order. When bounds leave a value's group open, the
// pass before is done again in data order, which gives the exact centres. The result is
// the same, bit for bit, as that of passes that all add in data order.
// `bounded` false makes every pass exact.
CentreBounds passes(std::span<const double> data, const details::DataSummary& summary, std::int32_t count,
                    bool bounded, InterruptCheck& interrupt) {
    const std::size_t size = data.size();
    CentreBounds start = CentreBounds::at(summary.smallest, summary.largest);
    // The bounds that settled every group of the pass before. A pass never goes on from
    // bounds wider than a point for a centre whose group it left empty (the centre would
    // stay unknown), so doing that pass again in data order always gives exact centres.
    CentreBounds previousStart = start;
    // A pass from bounds is usable when it settled every group and knows the centre of an
    // empty one; otherwise the pass before is done again in data order and this one
    // starts from exact centres.
    const auto settle = [&](std::size_t uncertain, std::size_t count1) {
        const bool known1 = count1 > 0 || start.lo1 == start.hi1;
        const bool known2 = count1 < size || start.lo2 == start.hi2;
        if (start.exact || (uncertain == 0 && known1 && known2)) return true;
        start = exactCentres(exactPass(data, previousStart, interrupt), previousStart);
        return false;
    };
    // The values near the split, set aside once so that passes from bounds that settle all
    // the others read only these. Where the splits of the passes before the last will lie
    // is forecast from a sample, and the first pass is made in the same reading; as the
    // passes go on, the window narrows to where the rest are forecast, from its own values.
    // When a split leaves the window all the same, the window is set aside again around
    // it, reaching on by the last move and a half (the split moves less from pass to pass,
    // and mostly on the same way).
    std::optional<details::SplitWindow> window;
    std::int32_t windowsLeft = 4;  // a window that holds much of the data saves little reading
    const double halfWidth = (summary.largest - summary.smallest) / 64;
    double lastSplit = (summary.smallest + summary.largest) / 2;
    std::optional<details::SplitForecast> forecast;
    // Where the splits from pass `pass` to the forecast's last lie, with a margin for the
    // sample's error; false when the forecast does not reach that pass.
    const auto forecastWindow = [&](std::size_t pass, double& from, double& to) {
        if (!forecast || pass >= forecast->passes()) return false;
        from = to = forecast->split(pass);
        for (std::size_t later = pass + 1; later < forecast->passes(); ++later) {
            from = std::min(from, forecast->split(later));
            to = std::max(to, forecast->split(later));
        }
        from -= halfWidth / 2;
        to += halfWidth / 2;
        return true;
    };
    const auto setAside = [&](double from, double to, std::size_t expected) {
        --windowsLeft;
        window.emplace();
        // Grown in place (a copy per doubling costs as much as a read), but no further than
        // needed: fresh pages cost more than reading the data.
        window->inside.reserve(std::min(expected + expected / 4 + 4096, size / 4 + 1));
        window->from = from;
        window->to = to;
    };
    const auto approximate = [&](const CentreBounds& from, std::int32_t pass) {
        const details::Split split(from);
        if (split.fast.usable && summary.smallest >= split.fast.lowerFrom) {
            const double centre = split.fast.lowerBelow / 2 + split.fast.upperFrom / 2;
            const double ahead = centre + 1.5 * (centre - lastSplit);
            lastSplit = centre;
            double forecastFrom = 0.0, forecastTo = 0.0;
            if (pass == 0 && count > 2 && size >= kForecastFrom) {
                // Passes 1 to count - 1 come from bounds; the window serves from pass 2 on,
                // and from pass 1 too where reaching its split adds few values.
                forecast.emplace(data, summary.smallest, summary.largest,
                                 static_cast<std::size_t>(std::min<std::int32_t>(count - 1, kForecastPasses)));
                forecastWindow(1, forecastFrom, forecastTo);
                const std::size_t expected = forecast->valuesBetween(forecastFrom, forecastTo);
                const double reachFrom = std::min(forecastFrom, split.fast.lowerBelow - halfWidth / 2);
                const double reachTo = std::max(forecastTo, split.fast.upperFrom + halfWidth / 2);
                const std::size_t reaching = forecast->valuesBetween(reachFrom, reachTo);
                // The pass made in the reading needs thresholds that settle every value: those
                // of exact centres do, from the smallest value on (checked above).
                const bool thresholdsSettle = split.bounds.exact && split.fast.lowerBelow == split.fast.upperFrom;
                if (reaching <= expected + expected / 2 + size / 256 || !thresholdsSettle) {
                    setAside(reachFrom, reachTo, reaching);
                    forEachChunk(data, interrupt,
                                 [&](std::span<const double> chunk) { details::addToWindow(chunk, *window); });
                    if (window->inside.size() > size / 4) window.reset();
                } else {
                    setAside(forecastFrom, forecastTo, expected);
                    details::ApproximateTotals totals;
                    forEachChunk(data, interrupt, [&](std::span<const double> chunk) {
                        details::addToWindow(chunk, *window, split, totals);
                    });
                    if (window->inside.size() > size / 4) window.reset();
                    return totals;
                }
            } else if (windowsLeft > 0 && (!window || !details::settlesOutside(*window, split, summary.smallest))) {
                const double reachFrom = std::min({centre - halfWidth, ahead, split.fast.lowerBelow});
                const double reachTo = std::max({centre + halfWidth, ahead, split.fast.upperFrom});
                setAside(reachFrom, reachTo, size / 4);
                forEachChunk(data, interrupt, [&](std::span<const double> chunk) { details::addToWindow(chunk, *window); });
                if (window->inside.size() > size / 4) window.reset();
            } else if (window && forecastWindow(static_cast<std::size_t>(pass), forecastFrom, forecastTo)) {
                // Narrowed only where that takes a third off at least, and still settles this pass.
                forecastFrom = std::max(forecastFrom, window->from);
                forecastTo = std::min(forecastTo, window->to);
                if (3 * (forecastTo - forecastFrom) < 2 * (window->to - window->from) &&
                    details::settlesOutside(forecastFrom, forecastTo, split, summary.smallest)) {
                    interrupt.read(window->inside.size());
                    details::narrowWindow(*window, forecastFrom, forecastTo);
                }
            }
            if (window && details::settlesOutside(*window, split, summary.smallest)) {
                details::ApproximateTotals totals{window->sumBelow, window->countBelow, 0, window->sumAbove};
                details::addApproximateTotals(window->inside, split, totals);
                interrupt.read(window->inside.size());
                return totals;
            }
        }
        return approximatePass(data, from, interrupt);
    };
    // The lower group's size after the last pass from bounds, while it has not changed.
    constexpr std::size_t kNoCount = static_cast<std::size_t>(-1);
    std::size_t lastCount1 = kNoCount;
    for (std::int32_t done = 0; done < count; ++done) {
        if (done == count - 1 || !bounded) {  // the last pass, or no bounds
            // Values whose group the bounds leave open lie near the split, in the window
            // if it is still the split's: seen there, the exact centres come first, and the
            // pass from bounds, which would end in them anyway, is not made in vain.
            if (!start.exact && window) {
                const details::Split split(start);
                if (details::settlesOutside(*window, split, summary.smallest)) {
                    details::ApproximateTotals check{window->sumBelow, window->countBelow, 0, window->sumAbove};
                    details::addApproximateTotals(window->inside, split, check);
                    interrupt.read(window->inside.size());
                    settle(check.uncertain, check.count1);
                }
            }
            auto totals = exactPass(data, start, interrupt);
            if (!settle(totals.uncertain, totals.count1)) totals = exactPass(data, start, interrupt);
            previousStart = start;
            start = exactCentres(totals, start);
            if (previousStart.exact && sameCentres(start, previousStart)) return start;
            continue;
        }
        auto totals = approximate(start, done);
        std::optional<CentreBounds> exactStart;
        if (totals.uncertain > 0 && done == count - 2 && window) {
            const LastTwoPasses fused = lastTwoPasses(data, *window, summary, previousStart, start, totals, interrupt);
            if (fused.last) return *fused.last;
            exactStart = fused.exactStart;
        }
        if (exactStart) {
            start = *exactStart;
            totals = approximate(start, done);
        } else if (!settle(totals.uncertain, totals.count1)) {
            totals = approximate(start, done);
        }
        previousStart = start;
        start = boundedCentres(totals, start, summary, size);
        // A lower group of the same size twice is most likely the same group twice, and
        // then the centres after this pass are a fixed point: this pass done exactly and
        // the next one from its centres show it. Either way they are passes to be made.
        if (totals.count1 != std::exchange(lastCount1, totals.count1)) continue;
        const CentreBounds exact = exactCentres(exactPass(data, previousStart, interrupt), previousStart);
        // The same groups from the exact centres add the same values in the same order.
        if (sameGroups(data, previousStart, exact, interrupt)) return exact;
        const CentreBounds next = exactCentres(exactPass(data, exact, interrupt), exact);
        if (sameCentres(next, exact)) return exact;
        previousStart = exact;
        start = next;
        lastCount1 = kNoCount;
        ++done;
    }
    return start;
}

}  // namespace

Bimix::Bimix(std::int32_t max_iterations) : max_iterations(max_iterations) {}

BimixResult Bimix::fit(std::span<const double> data, const std::function<void()>& checkInterrupt) const {
    if (data.empty()) return {};
    InterruptCheck interrupt(checkInterrupt);
    const details::DataSummary summary = summarize(data, interrupt);
    // Bounds need finite data, sums that do not overflow and a count small against 2^53.
    const bool bounded = summary.finite && std::isfinite(summary.magnitudeSum) && data.size() < (std::size_t{1} << 40);
    const CentreBounds centres = passes(data, summary, max_iterations, bounded, interrupt);
    const double c1 = centres.lo1, c2 = centres.lo2;  // exact after the last pass, or with no pass
    if (c1 > c2) return {c2, c1};
    return {c1, c2};
}

}  // namespace tessik::bimix
