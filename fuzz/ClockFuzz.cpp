// The virtual clock in a user's hands: any numbers handed to advance, with a simulator
// attached or not, and an interruption check that gives up after a few calls.
//
// Invariants: a number outside 0 to a day (NaN, infinities, negatives, huge values) is
// refused and moves nothing; an accepted advance moves the clock by exactly that much,
// or, when interrupted, to the end of a slice within it; with a simulator attached every
// slice appends one trail pose and no more; the clock's time stays finite.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <fuzzer/FuzzedDataProvider.h>

#include "Require.hpp"
#include "sim/services/MockReset.hpp"
#include "sim/services/Simulation.hpp"
#include "sim/services/VirtualClock.hpp"

using namespace tessik::sim;
using tessik::fuzz::require;

namespace {

struct Interrupted {};

// The number of slices an uninterrupted advance of `seconds` steps.
std::size_t slicesOf(double seconds) {
    return static_cast<std::size_t>(std::ceil(seconds / VirtualClock::kMaxSlice - 1e-9));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    resetMockPlatform();
    auto clock = VirtualClock::create();
    Simulation simulation{DriveConfig{}};

    for (int call = 0; call < 8 && in.remaining_bytes() > 0; ++call) {
        if (in.ConsumeBool()) {
            simulation.attach(clock);
        } else if (in.ConsumeBool()) {
            simulation.detach();
        }
        const double seconds = in.ConsumeFloatingPoint<double>();
        // Gives up at the check it names, so that no input steps more than a few thousand slices.
        const int lastCheck = in.ConsumeIntegralInRange(0, 3);
        int checks = 0;
        const auto check = [&] {
            if (++checks > lastCheck) {
                throw Interrupted{};
            }
        };

        const double before = clock->now();
        const std::size_t trailBefore = simulation.trail().size();
        const bool inUse = clock->inUse();
        bool refused = false;
        bool interrupted = false;
        try {
            clock->advance(seconds, check);
        } catch (const std::invalid_argument&) {
            refused = true;
        } catch (const Interrupted&) {
            interrupted = true;
        }

        const bool acceptable = std::isfinite(seconds) && seconds >= 0.0 && seconds <= VirtualClock::kMaxAdvance;
        require(refused != acceptable, "exactly the numbers from 0 to a day are accepted");
        require(std::isfinite(clock->now()), "the time stays finite");
        const std::size_t stepped = simulation.trail().size() - trailBefore;
        if (refused) {
            require(clock->now() == before && stepped == 0, "a refused advance moves nothing");
        } else if (interrupted) {
            require(inUse, "only stepping checks for an interruption");
            require(stepped == static_cast<std::size_t>(lastCheck + 1) * VirtualClock::kSlicesPerCheck - 1,
                    "an interruption ends the advance before the slice it checks at");
            require(clock->now() >= before && clock->now() <= before + seconds, "an interrupted advance stays within it");
        } else {
            require(clock->now() == before + seconds, "an advance moves the clock by exactly its length");
            require(stepped == (inUse ? slicesOf(seconds) : 0), "one trail pose per slice while in use");
        }
    }
    simulation.detach();
    return 0;
}
