#include "tessik/logging/ThresholdTable.hpp"

#include "tessik/logging/SourcePath.hpp"

namespace logging {

void ThresholdTable::setFileLevel(std::string baseName, Level level) {
    std::lock_guard lock(mutex_);
    fileLevels_.insert_or_assign(std::move(baseName), level);
}

void ThresholdTable::addPatternLevel(std::string pattern, Level level) {
    std::lock_guard lock(mutex_);
    patternLevels_.emplace_back(std::move(pattern), level);
}

void ThresholdTable::setDefaultLevel(Level level) {
    std::lock_guard lock(mutex_);
    defaultLevel_ = level;
}

void ThresholdTable::clear() {
    std::lock_guard lock(mutex_);
    fileLevels_.clear();
    patternLevels_.clear();
    defaultLevel_ = info;
}

Level ThresholdTable::thresholdFor(std::string_view sourcePath) const {
    std::lock_guard lock(mutex_);
    if (const auto exact = fileLevels_.find(baseName(sourcePath)); exact != fileLevels_.end()) {
        return exact->second;
    }
    for (const auto& [pattern, level] : patternLevels_) {
        if (sourcePath.find(pattern) != std::string_view::npos) {
            return level;
        }
    }
    return defaultLevel_;
}

}  // namespace logging
