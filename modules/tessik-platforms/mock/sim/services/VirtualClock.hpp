#pragma once
// A clock for the mock state's simulator stepping that moves only when the program
// says so: advance(seconds) moves it in slices no longer than the state's step cap and
// steps the attached simulator once per slice, so a long manoeuvre is simulated in
// milliseconds and a run repeats exactly.

#include <atomic>
#include <functional>
#include <memory>

namespace tessik::sim {

class VirtualClock : public std::enable_shared_from_this<VirtualClock> {
public:
    // The mock state's default largest step; a longer slice would lose time.
    static constexpr double kMaxSlice = 0.05;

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

    // A time source for MockHardwareState::setTimeSource that reads this clock. The
    // clock counts as in use for as long as the state keeps the source.
    std::function<double()> timeSource();

private:
    VirtualClock() = default;

    std::atomic<double> time{0.0};  // s; read by the state under its simulator mutex
    std::atomic<int> users{0};
};

}  // namespace tessik::sim
