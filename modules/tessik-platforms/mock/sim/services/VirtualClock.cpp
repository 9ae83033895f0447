#include "sim/services/VirtualClock.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "state/MockHardwareState.hpp"

namespace tessik::sim {

namespace {

// Held by the time source; the clock is in use exactly as long as a lease lives.
class Lease {
public:
    explicit Lease(std::shared_ptr<VirtualClock> clock, std::atomic<int>& users) : owner(std::move(clock)), users(users) {
        ++users;
    }
    ~Lease() { --users; }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    VirtualClock& clock() const { return *owner; }

    double lastRead = std::numeric_limits<double>::quiet_NaN();  // under the state's simulator mutex

private:
    std::shared_ptr<VirtualClock> owner;
    std::atomic<int>& users;  // the clock's counter, kept alive by `owner`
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

void VirtualClock::setReadCost(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > kMaxReadCost) {
        throw std::invalid_argument(
            fmt::format("read_cost must be a finite number from 0 to {} seconds (got {})", kMaxReadCost, seconds));
    }
    cost.store(seconds);
}

void VirtualClock::setReadLimit(double seconds) {
    if (std::isnan(seconds)) {
        throw std::invalid_argument("read_limit must be a number of seconds, not NaN");
    }
    limit.store(seconds);
}

double VirtualClock::chargedRead(double& lastRead) {
    const double seen = time.load();
    const double charge = cost.load();
    // Only a clock that has not moved since the last read charges: the reads of an
    // advance's slices come right after it moved, so an advance moves exactly its seconds.
    if (charge == 0.0 || seen != lastRead || seen >= limit.load()) {
        lastRead = seen;
        return seen;
    }
    const double moved = std::min(seen + charge, limit.load());
    time.store(moved);
    lastRead = moved;
    return moved;
}

std::function<double()> VirtualClock::timeSource() {
    auto lease = std::make_shared<Lease>(shared_from_this(), users);
    // The state calls its source under its simulator mutex, which guards lastRead; the
    // state's own step then covers what the read cost.
    return [lease] { return lease->clock().chargedRead(lease->lastRead); };
}

}  // namespace tessik::sim
