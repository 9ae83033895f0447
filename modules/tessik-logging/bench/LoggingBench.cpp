// The cost of a log call that the threshold filters out and of one that is written, each
// next to plain spdlog with the same sinks and line pattern, measured in the same run.
// Prints its rows as a JSON list.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "tessik/logging/LinePattern.hpp"
#include "tessik/logging/Log.hpp"
#include "tessik/logging/Setup.hpp"

namespace {

// The mean time of `calls` calls, in nanoseconds per call.
double nanosecondsPerCall(const std::function<void(int)>& call, int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        call(i);
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / calls;
}

std::shared_ptr<spdlog::logger> plainLogger() {
    auto console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic);
    auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        ".ostrel/logs/plain.log", logging::maxLogFileSize, logging::rotatedLogFiles, false);
    auto formatter = logging::makeLineFormatter();
    console->set_formatter(formatter->clone());
    file->set_formatter(std::move(formatter));
    auto logger = std::make_shared<spdlog::logger>("plain", spdlog::sinks_init_list{console, file});
    logger->set_level(spdlog::level::info);  // what our default threshold does
    logger->flush_on(spdlog::level::warn);
    return logger;
}

struct Pair {
    const char* name;
    int calls;
    std::function<void(int)> ours;
    std::function<void(int)> plain;
    double oursBest = 1e300;
    double plainBest = 1e300;
};

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::string_view(argv[1]) == "--quick";

    std::string scratch = (std::filesystem::temp_directory_path() / "tessik-bench-logging-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr || chdir(scratch.c_str()) != 0) {
        std::perror("scratch directory");
        return 1;
    }
    // The console sinks write to /dev/null; the rows go to the real standard output.
    std::fflush(stdout);
    const int rowsOut = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);

    TESSIK_LOG(info, "benchmark set-up");
    const auto plain = plainLogger();

    std::vector<Pair> pairs;
    pairs.push_back({"filtered trace call", quick ? 200'000 : 2'000'000,
                     [](int i) { TESSIK_LOG(trace, "value {} of {}", i, 42); },
                     [&](int i) { plain->trace("value {} of {}", i, 42); }});
    pairs.push_back({"emitted info line", quick ? 20'000 : 200'000,
                     [](int i) { TESSIK_LOG(info, "value {} of {}", i, 42); },
                     [&](int i) { plain->info("value {} of {}", i, 42); }});

    // Alternating rounds, so drift in the machine's speed hits both sides alike.
    const int rounds = quick ? 3 : 7;
    for (int round = 0; round < rounds; ++round) {
        for (auto& pair : pairs) {
            pair.oursBest = std::min(pair.oursBest, nanosecondsPerCall(pair.ours, pair.calls));
            pair.plainBest = std::min(pair.plainBest, nanosecondsPerCall(pair.plain, pair.calls));
        }
    }

    std::fflush(stdout);
    dup2(rowsOut, STDOUT_FILENO);
    std::filesystem::current_path(std::filesystem::temp_directory_path());

    std::vector<std::string> rows;
    for (const auto& pair : pairs) {
        rows.push_back(fmt::format(R"json({{"benchmark": "logging", "case": "{} (plain spdlog)", "value": {:.2f}, "unit": "ns/call"}})json",
                                   pair.name, pair.plainBest));
        rows.push_back(fmt::format(
            R"json({{"benchmark": "logging", "case": "{}", "value": {:.2f}, "unit": "ns/call", "ratio": {:.3f}, "against": "plain spdlog, same sinks and pattern"}})json",
            pair.name, pair.oursBest, pair.oursBest / pair.plainBest));
    }
    std::puts(fmt::format("[{}]", fmt::join(rows, ",\n ")).c_str());

    spdlog::shutdown();
    std::filesystem::remove_all(scratch);
    return 0;
}
