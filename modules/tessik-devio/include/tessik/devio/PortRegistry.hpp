#pragma once
// Which ports of one device kind are held by live device objects. A second object on a
// port in use is reported with a warning, not refused: it is built and works like the first.

#include <cstdint>
#include <mutex>
#include <set>

namespace tessik::devio {

class PortRegistry {
public:
    // `inUseWarning` is a format text with one {} for the port; `sourcePath` is the log
    // source of the device kind, so the warning names the kind's own file.
    PortRegistry(std::int32_t highestPort, const char* inUseWarning, const char* sourcePath);

    PortRegistry(const PortRegistry&) = delete;
    PortRegistry& operator=(const PortRegistry&) = delete;

    // Throws std::out_of_range "Port number out of range" unless the port, taken as
    // unsigned, is at most the highest port (so every negative port fails too).
    void checkRange(std::int32_t port) const;

    // The set records that a port is in use, not how many objects use it: a second
    // claim only warns, and one release frees the port.
    void claim(std::int32_t port);
    void release(std::int32_t port);
    bool isClaimed(std::int32_t port);

private:
    const std::uint32_t highestPort;
    const char* const inUseWarning;
    const char* const sourcePath;
    std::mutex lock;
    std::set<std::int32_t> claimed;
};

}  // namespace tessik::devio
