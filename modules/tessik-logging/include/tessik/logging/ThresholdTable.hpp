#pragma once
// Per-source thresholds: the lowest level a source file emits. An exact base name wins,
// then the first pattern found anywhere in the path, then the default. Every change bumps
// thresholdGeneration (the cached thresholds of every table's call sites go stale).

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tessik/logging/Log.hpp"

namespace logging {

class ThresholdTable {
public:
    // Every method takes the table's mutex, so entries may change while others look up.
    void setFileLevel(std::string baseName, Level level);
    void addPatternLevel(std::string pattern, Level level);
    void setDefaultLevel(Level level);
    // Back to the state at load: no entries, default info.
    void clear();

    Level thresholdFor(std::string_view sourcePath) const;
    // The threshold with the generation it belongs to, read together under the mutex.
    std::pair<Level, std::uint64_t> thresholdAndGeneration(std::string_view sourcePath) const;
    // Compares the raw value, so levels outside 0..6 are not clamped.
    bool passes(int level, std::string_view sourcePath) const { return level >= thresholdFor(sourcePath); }

private:
    Level lookUp(std::string_view sourcePath) const;  // with the mutex held
    // Every change makes the thresholds that call sites cached stale.
    static void changed() { thresholdGeneration.fetch_add(1, std::memory_order_release); }

    // Lets a string_view find a std::string key without building one.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    mutable std::mutex mutex_;
    std::unordered_map<std::string, Level, Hash, std::equal_to<>> fileLevels_;
    std::vector<std::pair<std::string, Level>> patternLevels_;
    Level defaultLevel_ = info;
};

// The process-wide table that shouldLog applies.
ThresholdTable& thresholds();

}  // namespace logging
