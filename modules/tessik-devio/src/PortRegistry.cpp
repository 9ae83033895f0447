/*
 * Keeps a mutex-guarded set of the ports in use. checkRange reads only a constant and takes no
 * lock; claim, release and isClaimed each lock for one set operation. claim does not check the
 * range, so a caller wanting that calls checkRange first.
 */
#include "tessik/devio/PortRegistry.hpp"

#include <stdexcept>

#include <fmt/format.h>

#include "tessik/logging/Log.hpp"

namespace tessik::devio {

PortRegistry::PortRegistry(std::int32_t highestPort, const char* inUseWarning, const char* sourcePath)
    : highestPort(static_cast<std::uint32_t>(highestPort)), inUseWarning(inUseWarning), sourcePath(sourcePath) {}

void PortRegistry::checkRange(std::int32_t port) const {
    // With a highest port of 5, -1 becomes 4294967295 and fails just as 6 does.
    if (static_cast<std::uint32_t>(port) > highestPort) {
        throw std::out_of_range("Port number out of range");
    }
}

void PortRegistry::claim(std::int32_t port) {
    bool alreadyClaimed = false;
    {
        std::lock_guard guard(lock);
        alreadyClaimed = !claimed.insert(port).second;
    }
    // Logged after unlocking: a failing logger set-up then leaves the registry usable.
    if (alreadyClaimed) {
        logging::log(logging::warn, sourcePath, fmt::runtime(inUseWarning), port);
    }
}

void PortRegistry::release(std::int32_t port) {
    std::lock_guard guard(lock);
    claimed.erase(port);
}

bool PortRegistry::isClaimed(std::int32_t port) {
    std::lock_guard guard(lock);
    return claimed.contains(port);
}

}  // namespace tessik::devio
