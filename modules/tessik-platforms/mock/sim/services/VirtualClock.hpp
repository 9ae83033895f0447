#pragma once
// A clock for the mock state's simulator stepping that moves only when the program
// says so: advance(seconds) moves it in slices no longer than the state's step cap and
// steps the attached simulator once per slice, so a long manoeuvre is simulated in
// milliseconds and a run repeats exactly.

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

namespace tessik::sim {

class VirtualClock : public std::enable_shared_from_this<VirtualClock> {
public:
    // The mock state's default largest step; a longer slice would lose time.
    static constexpr double kMaxSlice = 0.05;

    // The largest read cost: a read dearer than this would outrun the programs it is for.
    static constexpr double kMaxReadCost = 0.01;

    static std::shared_ptr<VirtualClock> create();

    double now() const { return time.load(); }

    // The longest move of one advance: a day, some 1.7 million slices of stepping.
    static constexpr double kMaxAdvance = 86400.0;
    // Slices stepped between two calls of an advance's interruption check.
    static constexpr long long kSlicesPerCheck = 1000;

    // Moves the clock on by `seconds` (finite, 0 to kMaxAdvance; std::invalid_argument
    // otherwise) in equal slices of at most kMaxSlice. While the mock state uses this
    // clock, every slice steps its simulator; otherwise only the time moves, at once.
    // `checkInterrupt`, when given, is called every kSlicesPerCheck slices; an exception
    // from it ends the advance there, the clock keeping the time of the last slice.
    void advance(double seconds, const std::function<void()>& checkInterrupt = {});

    // Whether the mock state's time source is this clock.
    bool inUse() const { return users.load() > 0; }

    // Seconds each read the mock state answers through this clock's time source moves it
    // on (0 to kMaxReadCost; std::invalid_argument otherwise), so a program that polls a
    // device without sleeping still sees time pass. A read right after the clock moved (an
    // advance's slice, an attach) is covered by that move and costs nothing. 0 by default:
    // reads then never move the clock.
    double readCost() const { return cost.load(); }
    void setReadCost(double seconds);

    // Reads move the clock no further than this (seconds; infinity by default, NaN is
    // refused with std::invalid_argument), so a run that polls past its time limit stays
    // exactly at the limit; advance is not bound by it.
    double readLimit() const { return limit.load(); }
    void setReadLimit(double seconds);

    // A time source for MockHardwareState::setTimeSource that reads this clock. The
    // clock counts as in use for as long as the state keeps the source.
    std::function<double()> timeSource();

private:
    VirtualClock() = default;

    // The time for a read through the time source, `lastRead` the time its previous read
    // returned (NaN before the first); moves the clock by the read cost where that applies.
    double chargedRead(double& lastRead);

    std::atomic<double> time{0.0};  // s; read by the state under its simulator mutex
    std::atomic<int> users{0};
    std::atomic<double> cost{0.0};
    std::atomic<double> limit{std::numeric_limits<double>::infinity()};
};

}  // namespace tessik::sim
