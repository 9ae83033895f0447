#pragma once
// The one way native code logs: a level, the caller's compile-time source path and a
// format string. The text is formatted only when the per-source threshold lets it through.

#include <atomic>
#include <cstdint>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace logging {

enum Level : int { trace = 0, debug = 1, info = 2, warn = 3, error = 4, critical = 5, off = 6 };

// Sets the logger up on first use (throws if that fails), then applies the thresholds.
bool shouldLog(int level, const char* sourcePath);

// Bumped by every threshold setter, so a threshold cached with an older value is stale.
inline constinit std::atomic<std::uint64_t> thresholdGeneration{1};

// One log call in the source, with its file's threshold as last looked up and the
// generation it was looked up in. A message below a threshold that is still current costs
// two loads and a comparison: no lock, no scan of the path, no lookup.
class CallSite {
public:
    explicit constexpr CallSite(const char* sourcePath) : sourcePath(sourcePath) {}

    const char* const sourcePath;

    // The cached threshold if it is current.
    bool threshold(int& threshold) const {
        const std::uint64_t cached = cached_.load(std::memory_order_relaxed);
        if ((cached >> 8) != thresholdGeneration.load(std::memory_order_acquire)) return false;
        threshold = static_cast<std::int8_t>(cached & 0xff);
        return true;
    }
    // Thresholds outside the 8 bits kept here are looked up on every call.
    void remember(int threshold, std::uint64_t generation) {
        if (threshold >= INT8_MIN && threshold <= INT8_MAX) {
            cached_.store(generation << 8 | static_cast<std::uint8_t>(threshold), std::memory_order_relaxed);
        }
    }

private:
    std::atomic<std::uint64_t> cached_{0};  // generation << 8 | threshold; generation 0 never current
};

// shouldLog for a call site: the same answer, from the cached threshold while it is current.
bool shouldLogLookingUp(CallSite& site, int level);
inline bool shouldLog(CallSite& site, int level) {
    int threshold = 0;
    if (site.threshold(threshold) && level < threshold) return false;
    return shouldLogLookingUp(site, level);
}

// Emits an already formatted message through the default logger; consults no threshold.
void write(int level, const char* sourcePath, std::string_view message);

// Writes out what the default logger's sinks hold. Lines below warn otherwise wait for the
// periodic flush, so code about to end the process without a normal exit calls this first.
void flush();

inline void log(int level, const char* sourcePath, std::string_view message) {
    if (shouldLog(level, sourcePath)) {
        write(level, sourcePath, message);
    }
}

template <class... Args>
    requires(sizeof...(Args) > 0)
void log(int level, const char* sourcePath, fmt::format_string<Args...> format, Args&&... args) {
    if (shouldLog(level, sourcePath)) {
        const auto text = fmt::format(format, std::forward<Args>(args)...);
        write(level, sourcePath, text);
    }
}

inline void log(CallSite& site, int level, std::string_view message) {
    if (shouldLog(site, level)) {
        write(level, site.sourcePath, message);
    }
}

template <class... Args>
    requires(sizeof...(Args) > 0)
void log(CallSite& site, int level, fmt::format_string<Args...> format, Args&&... args) {
    if (shouldLog(site, level)) {
        const auto text = fmt::format(format, std::forward<Args>(args)...);
        write(level, site.sourcePath, text);
    }
}

}  // namespace logging

// Logs with the calling file's compile-time path, e.g. TESSIK_LOG(info, "port={}", port);
// each use is a call site of its own, with its own cached threshold.
#define TESSIK_LOG(level, ...)                                                \
    do {                                                                     \
        static constinit ::logging::CallSite tessikLogCallSite_{__FILE__};   \
        ::logging::log(tessikLogCallSite_, ::logging::level, __VA_ARGS__);   \
    } while (false)
