/*
 * Finds the level a source file's messages must reach: by exact file name, then by pattern, then
 * the default. The public methods here take the mutex and lookUp relies on it being held. The
 * setters call changed() before releasing it, so none can slip between the threshold and the
 * generation that thresholdAndGeneration returns as a pair.
 */
#include "tessik/logging/ThresholdTable.hpp"

#include "tessik/logging/SourcePath.hpp"

namespace logging {

void ThresholdTable::setFileLevel(std::string baseName, Level level) {
    std::lock_guard lock(mutex_);
    fileLevels_.insert_or_assign(std::move(baseName), level);
    changed();
}

void ThresholdTable::addPatternLevel(std::string pattern, Level level) {
    std::lock_guard lock(mutex_);
    patternLevels_.emplace_back(std::move(pattern), level);
    changed();
}

void ThresholdTable::setDefaultLevel(Level level) {
    std::lock_guard lock(mutex_);
    defaultLevel_ = level;
    changed();
}

void ThresholdTable::clear() {
    std::lock_guard lock(mutex_);
    fileLevels_.clear();
    patternLevels_.clear();
    defaultLevel_ = info;
    changed();
}

Level ThresholdTable::thresholdFor(std::string_view sourcePath) const {
    std::lock_guard lock(mutex_);
    return lookUp(sourcePath);
}

std::pair<Level, std::uint64_t> ThresholdTable::thresholdAndGeneration(std::string_view sourcePath) const {
    std::lock_guard lock(mutex_);
    return {lookUp(sourcePath), thresholdGeneration.load(std::memory_order_relaxed)};
}

Level ThresholdTable::lookUp(std::string_view sourcePath) const {
    if (const auto exact = fileLevels_.find(baseName(sourcePath)); exact != fileLevels_.end()) {
        return exact->second;
    }
    // Patterns are plain substrings tried in the order they were added; the first match wins, even
    // if a later one is longer.
    for (const auto& [pattern, level] : patternLevels_) {
        if (sourcePath.find(pattern) != std::string_view::npos) {
            return level;
        }
    }
    return defaultLevel_;
}

}  // namespace logging
