#include "sim/services/VirtualClock.hpp"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "state/MockHardwareState.hpp"

namespace tessik::sim {

namespace {

// Held by the time source; the clock is in use exactly as long as a lease lives.
class Lease {
public:
    explicit Lease(std::shared_ptr<VirtualClock> clock, std::atomic<int>& users) : clock(std::move(clock)), users(users) {
        ++users;
    }
    ~Lease() { --users; }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    double now() const { return clock->now(); }

private:
    std::shared_ptr<VirtualClock> clock;
    std::atomic<int>& users;  // the clock's counter, kept alive by `clock`
};

}  // namespace

std::shared_ptr<VirtualClock> VirtualClock::create() { return std::shared_ptr<VirtualClock>(new VirtualClock()); }

void VirtualClock::advance(double seconds, const std::function<void()>& checkInterrupt) {
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > kMaxAdvance) {
        throw std::invalid_argument(
            fmt::format("seconds must be a finite number from 0 to {} (got {})", kMaxAdvance, seconds));
    }
    const double start = time.load();
    if (!inUse()) {
        time.store(start + seconds);
        return;
    }
    // Equal slices, each time computed from the start, so no rounding drift builds up.
    const auto slices = static_cast<long long>(std::ceil(seconds / kMaxSlice - 1e-9));
    auto& state = mock::MockHardwareState::instance();
    for (long long i = 1; i <= slices; ++i) {
        if (checkInterrupt && i % kSlicesPerCheck == 0) {
            checkInterrupt();
        }
        time.store(start + seconds * static_cast<double>(i) / static_cast<double>(slices));
        state.advanceSimulation();
    }
    time.store(start + seconds);
}

std::function<double()> VirtualClock::timeSource() {
    auto lease = std::make_shared<Lease>(shared_from_this(), users);
    return [lease] { return lease->now(); };
}

}  // namespace tessik::sim
