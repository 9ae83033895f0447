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
#include <limits>
#include <optional>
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
template <class Call>
double nanosecondsPerCall(int calls, Call call) {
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

// The best time per call of ours and of plain spdlog for one case.
struct Best {
    const char* name;
    double ours = std::numeric_limits<double>::infinity();
    double plain = std::numeric_limits<double>::infinity();

    void keep(double oursNow, double plainNow) {
        ours = std::min(ours, oursNow);
        plain = std::min(plain, plainNow);
    }
};

// One result row; `ratio` is ours over plain spdlog.
std::string row(std::string_view name, double nanoseconds, std::optional<double> ratio = std::nullopt) {
    auto text = fmt::format(R"({{"benchmark": "logging", "case": "{}", "value": {:.2f}, "unit": "ns/call")", name,
                            nanoseconds);
    if (ratio) {
        text += fmt::format(R"(, "ratio": {:.3f}, "against": "plain spdlog, same sinks and pattern")", *ratio);
    }
    return text + "}";
}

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

    Best filtered{"filtered trace call"};
    Best emitted{"emitted info line"};
    const int filteredCalls = quick ? 200'000 : 2'000'000;
    const int emittedCalls = quick ? 20'000 : 200'000;

    // Alternating rounds, so drift in the machine's speed hits both sides alike.
    for (int round = 0, rounds = quick ? 3 : 7; round < rounds; ++round) {
        filtered.keep(nanosecondsPerCall(filteredCalls, [](int i) { TESSIK_LOG(trace, "value {} of {}", i, 42); }),
                      nanosecondsPerCall(filteredCalls, [&](int i) { plain->trace("value {} of {}", i, 42); }));
        emitted.keep(nanosecondsPerCall(emittedCalls, [](int i) { TESSIK_LOG(info, "value {} of {}", i, 42); }),
                     nanosecondsPerCall(emittedCalls, [&](int i) { plain->info("value {} of {}", i, 42); }));
    }

    std::fflush(stdout);
    dup2(rowsOut, STDOUT_FILENO);
    std::filesystem::current_path(std::filesystem::temp_directory_path());

    std::vector<std::string> rows;
    for (const auto& best : {filtered, emitted}) {
        rows.push_back(row(fmt::format("{} (plain spdlog)", best.name), best.plain));
        rows.push_back(row(best.name, best.ours, best.ours / best.plain));
    }
    std::puts(fmt::format("[{}]", fmt::join(rows, ",\n ")).c_str());

    spdlog::shutdown();
    std::filesystem::remove_all(scratch);
    return 0;
}
