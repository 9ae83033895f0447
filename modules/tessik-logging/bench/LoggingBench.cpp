// The cost of a log call that the threshold filters out (also with per-source rules set)
// and of one that is written, each next to plain spdlog with the same sinks and line
// pattern (its own level check, for the filtered call), measured in alternating rounds.
// Prints its rows as a JSON list.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
#include "tessik/logging/ThresholdTable.hpp"

namespace {

// The mean time of `calls` calls, in nanoseconds per call.
template <class Call>
[[gnu::noinline]] double nanosecondsPerCall(int calls, Call call) {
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

// The median time per call of ours and of plain spdlog for one case, over the rounds.
struct Best {
    const char* name;
    const char* baseline = nullptr;  // the name of the baseline's row; by default plain spdlog's same call
    std::vector<double> oursRounds = {}, plainRounds = {};

    void keep(double oursNow, double plainNow) {
        oursRounds.push_back(oursNow);
        plainRounds.push_back(plainNow);
    }
    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
    double ours() const { return median(oursRounds); }
    double plain() const { return median(plainRounds); }
};

// A warm-up round, then `rounds` rounds alternating between ours and plain spdlog, so
// that drift in the machine's speed hits both sides alike.
template <class Ours, class Plain>
void measure(Best& best, int rounds, int calls, Ours ours, Plain plain) {
    nanosecondsPerCall(calls, ours);
    nanosecondsPerCall(calls, plain);
    for (int round = 0; round < rounds; ++round) {
        best.keep(nanosecondsPerCall(calls, ours), nanosecondsPerCall(calls, plain));
    }
}

// One result row; `ratio` is ours over plain spdlog.
std::string row(std::string_view name, double nanoseconds, std::optional<double> ratio = std::nullopt,
                std::string_view against = "") {
    auto text = fmt::format(R"({{"benchmark": "logging", "case": "{}", "value": {:.2f}, "unit": "ns/call")", name,
                            nanoseconds);
    if (ratio) {
        text += fmt::format(R"(, "ratio": {:.3f}, "against": "{}")", *ratio, against);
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
    Best filteredWithRules{"filtered trace call, 8 file and 8 pattern rules set"};
    Best emitted{"emitted info line"};
    Best checked{"filtered trace call, beside the level check", "spdlog's level check, should_log() before the call"};
    const int filteredCalls = quick ? 200'000 : 2'000'000;
    const int emittedCalls = quick ? 20'000 : 200'000;

    const int rounds = quick ? 5 : 9;
    const auto filteredOurs = [](int i) { TESSIK_LOG(trace, "value {} of {}", i, 42); };
    const auto filteredPlain = [&](int i) { plain->trace("value {} of {}", i, 42); };
    // spdlog's level check alone, written out as a caller would, for the filtered call's baseline.
    const auto levelCheck = [&](int i) {
        if (plain->should_log(spdlog::level::trace)) plain->trace("value {} of {}", i, 42);
    };
    measure(filtered, rounds, filteredCalls, filteredOurs, filteredPlain);
    measure(checked, rounds, filteredCalls, filteredOurs, levelCheck);
    measure(emitted, rounds, emittedCalls, [](int i) { TESSIK_LOG(info, "value {} of {}", i, 42); },
            [&](int i) { plain->info("value {} of {}", i, 42); });
    // Rules that do not match this file: looked up once per call site, then cached.
    for (int rule = 0; rule < 8; ++rule) {
        logging::thresholds().setFileLevel(fmt::format("Other{}.cpp", rule), logging::trace);
        logging::thresholds().addPatternLevel(fmt::format("elsewhere{}/", rule), logging::trace);
    }
    measure(filteredWithRules, rounds, filteredCalls, filteredOurs, filteredPlain);

    std::fflush(stdout);
    dup2(rowsOut, STDOUT_FILENO);
    std::filesystem::current_path(std::filesystem::temp_directory_path());

    std::vector<std::string> rows;
    for (const auto& best : {filtered, checked, filteredWithRules, emitted}) {
        const std::string baseline =
            best.baseline ? best.baseline : fmt::format("{} (plain spdlog, same sinks and pattern)", best.name);
        rows.push_back(row(baseline, best.plain()));
        rows.push_back(row(best.name, best.ours(), best.ours() / best.plain(), baseline));
    }
    std::puts(fmt::format("[{}]", fmt::join(rows, ",\n ")).c_str());

    spdlog::shutdown();
    std::filesystem::remove_all(scratch);
    return 0;
}
