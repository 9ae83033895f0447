#include "tessik/logging/Setup.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include <pthread.h>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "tessik/logging/ElapsedTimeFormatter.hpp"
#include "tessik/logging/LibraryLevel.hpp"
#include "tessik/logging/LinePattern.hpp"
#include "tessik/logging/Log.hpp"

namespace logging {
namespace {

// Trivially destructible, so log calls made while the process exits can still use them.
static_assert(std::is_trivially_destructible_v<std::mutex>);
std::mutex setupMutex;
bool firstUse = false;              // guarded by setupMutex; set before anything can fail
std::atomic<bool> settled = false;  // initialize() has returned or thrown

// The console's threshold, and the console sink once made (owned by the default logger,
// which lives until the library's own shutdown; a raw pointer keeps this trivially destructible).
std::atomic<int> consoleLevel = trace;
std::atomic<spdlog::sinks::sink*> consoleSink = nullptr;

constexpr auto kFlushPeriod = std::chrono::seconds(3);

// A forked child inherits the flusher object but not its thread; destroying it at exit
// would join a thread that does not exist there and never return. The child lets the
// stale object go and starts a flusher of its own.
void restartFlusherInChild() {
    auto& registry = spdlog::details::registry::instance();
    [[maybe_unused]] auto* stale = registry.get_flusher().release();
    registry.flush_every(kFlushPeriod);
}

}  // namespace

void initialize() {
    firstUse = true;
    startTime = std::chrono::steady_clock::now();

    const std::filesystem::path directory = logDirectory;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        throw std::filesystem::filesystem_error("create_directories", directory, error);
    }

    auto console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic);
    console->set_level(toLibraryLevel(consoleLevel.load()));
    consoleSink.store(console.get());
    // The file is opened for appending; unbuffered, each line reaches it in one write, so
    // the lines of processes that log into one directory interleave but never tear.
    spdlog::file_event_handlers wholeLines;
    wholeLines.after_open = [](const spdlog::filename_t&, std::FILE* stream) {
        std::setvbuf(stream, nullptr, _IONBF, 0);
    };
    auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>((directory / logFileName).string(),
                                                                       maxLogFileSize, rotatedLogFiles,
                                                                       /*rotate_on_open=*/false, wholeLines);
    file->set_level(spdlog::level::trace);

    auto formatter = makeLineFormatter();
    console->set_formatter(formatter->clone());
    file->set_formatter(std::move(formatter));

    auto logger = std::make_shared<spdlog::logger>("core", spdlog::sinks_init_list{console, file});
    // Filtering per source happens in shouldLog; the logger itself passes everything.
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::warn);
    spdlog::set_default_logger(logger);
    spdlog::flush_every(kFlushPeriod);
    pthread_atfork(nullptr, nullptr, restartFlusherInChild);

    logger->info("Logging to directory: {}", std::filesystem::absolute(directory).string());
}

void setUpOnce() {
    if (settled.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard lock(setupMutex);
    if (firstUse) {
        return;
    }
    struct Settle {
        ~Settle() { settled.store(true, std::memory_order_release); }
    } settle;
    initialize();
}

void setConsoleLevel(int level) {
    std::lock_guard lock(setupMutex);
    consoleLevel.store(level);
    if (auto* console = consoleSink.load()) {
        console->set_level(toLibraryLevel(level));
    }
}

}  // namespace logging
