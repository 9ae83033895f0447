#include "tessik/logging/Log.hpp"

#include <spdlog/spdlog.h>

#include "tessik/logging/LibraryLevel.hpp"
#include "tessik/logging/Setup.hpp"
#include "tessik/logging/SourceFileFormatter.hpp"
#include "tessik/logging/ThresholdTable.hpp"

namespace logging {
namespace {

// At-exit functions registered by default-priority initialisers (the signal watchdog's
// motor stop) log. Building the table and the library's registry (which owns the logger,
// its sinks and the flusher) ahead of those initialisers destroys them after that work.
struct ExitSafeState {
    ExitSafeState() { spdlog::details::registry::instance(); }
    ThresholdTable table;
};
[[gnu::init_priority(101)]] ExitSafeState exitSafeState;

// Points the source column at the message's file while the logger formats it.
class SourceFileScope {
public:
    explicit SourceFileScope(const char* sourcePath) { currentSourceFile = sourcePath ? sourcePath : ""; }
    ~SourceFileScope() { currentSourceFile = ""; }
    SourceFileScope(const SourceFileScope&) = delete;
    SourceFileScope& operator=(const SourceFileScope&) = delete;
};

}  // namespace

ThresholdTable& thresholds() { return exitSafeState.table; }

spdlog::level::level_enum toLibraryLevel(int level) {
    switch (level) {
        case trace:
        case debug:
        case warn:
        case error:
        case critical:
        case off:
            return static_cast<spdlog::level::level_enum>(level);
        default:
            return spdlog::level::info;
    }
}

bool shouldLog(int level, const char* sourcePath) {
    setUpOnce();
    if (spdlog::default_logger_raw() == nullptr) {
        return false;
    }
    return thresholds().passes(level, sourcePath ? sourcePath : "");
}

bool shouldLogLookingUp(CallSite& site, int level) {
    setUpOnce();
    if (spdlog::default_logger_raw() == nullptr) {
        return false;
    }
    const auto [threshold, generation] = thresholds().thresholdAndGeneration(site.sourcePath ? site.sourcePath : "");
    site.remember(threshold, generation);
    return level >= threshold;
}

void write(int level, const char* sourcePath, std::string_view message) {
    setUpOnce();
    auto* logger = spdlog::default_logger_raw();
    if (logger == nullptr) {
        return;
    }
    const SourceFileScope scope(sourcePath);
    logger->log(toLibraryLevel(level), message);
}

void flush() {
    if (auto* logger = spdlog::default_logger_raw()) {
        logger->flush();
    }
}

}  // namespace logging
