// Set-up, the log file and exit, each observed in a forked child: the set-up happens once
// per process, and the parent never logs, so every child starts from the state at load.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "ScratchDirectory.hpp"
#include "tessik/logging/Log.hpp"
#include "tessik/logging/Setup.hpp"
#include "tessik/logging/ThresholdTable.hpp"

namespace {

namespace fs = std::filesystem;

// Relative to the working directory, which the fixture sets before the fork, so parent and child
// mean the same file.
const std::string logFile = ".ostrel/logs/tessik.log";
const std::string noSource(30, ' ');
// What __FILE__ shortens to: the initial of "logging" from the package directory, then the file
// name, padded from 17 to 30 characters.
const std::string thisSource = "l.ProcessTest.cpp             ";

// Set only in the children of the LogAtExit tests. While it is false the at-exit function stays
// silent, so the exit of the parent or of another child adds no line and starts no set-up.
std::atomic<bool> logAtExit = false;

// Like the signal watchdog: a default-priority initialiser registers an at-exit function that logs.
[[maybe_unused]] const bool atExitRegistered = std::atexit([] {
    if (logAtExit) {
        TESSIK_LOG(info, "logged at exit");
    }
}) == 0;

// A file that cannot be opened reads as empty text, so a missing log fails the caller's
// expectations instead of throwing here.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> readLines(const std::string& path) {
    std::istringstream text(readFile(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Keeps the child's console lines out of the test output, and readable.
void consoleToFile() { std::freopen("console.txt", "a", stdout); }

// The elapsed part covers nine characters, four blanks or digits before the last whole digit, and
// so fits times up to 99999.999 s. The source column may be longer than 30 characters but not
// shorter.
void expectLayout(const std::vector<std::string>& lines) {
    const std::regex layout(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| [ \d]{4}\d\.\d{3}s \| )"
                            R"((trace   |debug   |info    |warning |error   |critical) \| .{30,} \| .*$)");
    for (const auto& line : lines) {
        EXPECT_TRUE(std::regex_match(line, layout)) << line;
    }
}

// Compares only the end of the line, since date, time and elapsed seconds differ from run to run.
void expectEnd(const std::string& line, const std::string& end) {
    EXPECT_TRUE(line.ends_with(end)) << "line:     " << line << "\nexpected: ..." << end;
}

// Runs each test in a scratch directory, so the relative log paths of one test do not meet those
// of another. TearDown runs before the members are destroyed, which means the process has left the
// directory by the time scratch_ goes.
class LogProcess : public testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(scratch_.path());
    }
    void TearDown() override { fs::current_path(previous_); }

private:
    tessik::test::ScratchDirectory scratch_;
    fs::path previous_;
};

TEST_F(LogProcess, FirstCallCreatesTheDirectoryAndNamesItFirst) {
    // The child's exit status reports what only the child can see, that "core" is the default
    // logger; the parent then checks the files left behind.
    EXPECT_EXIT(
        {
            consoleToFile();
            TESSIK_LOG(info, "first message {}", 1);
            spdlog::info("straight through the library");
            std::exit(spdlog::get("core") == spdlog::default_logger() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");

    const auto lines = readLines(logFile);
    // The line written by initialize() itself comes first, then the two messages.
    ASSERT_EQ(lines.size(), 3u);
    const auto directory = fs::absolute(".ostrel/logs").string();
    expectEnd(lines[0], " | info     | " + noSource + " | Logging to directory: " + directory);
    expectEnd(lines[1], " | info     | " + thisSource + " | first message 1");
    // Outside logging::write the source column is empty.
    expectEnd(lines[2], " | info     | " + noSource + " | straight through the library");
    expectLayout(lines);

    // The console has the same lines; only the elapsed column is taken per sink.
    const std::regex elapsed(R"( \| [ \d]{4}\d\.\d{3}s \| )");
    // The console sink picks its colour mode when it is made. consoleToFile() has to run before
    // the first log call, so that the sink finds a file instead of a terminal and adds no colour
    // codes to the lines compared here.
    auto console = readLines("console.txt");
    ASSERT_EQ(console.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(std::regex_replace(console[i], elapsed, " | E | "),
                  std::regex_replace(lines[i], elapsed, " | E | "));
    }
}

TEST_F(LogProcess, ASecondProcessAppendsToTheFile) {
    // EXPECT_EXIT waits for its child, so the second process starts after the first has ended.
    for (const int run : {1, 2}) {
        EXPECT_EXIT(
            {
                consoleToFile();
                TESSIK_LOG(info, "run {}", run);
                std::exit(0);
            },
            testing::ExitedWithCode(0), "");
    }

    const auto lines = readLines(logFile);
    // Two lines per process: each runs its own set-up and so names the directory again.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("Logging to directory: "), std::string::npos);
    expectEnd(lines[1], " | run 1");
    EXPECT_NE(lines[2].find("Logging to directory: "), std::string::npos);
    expectEnd(lines[3], " | run 2");
    // Opening an existing log must not rotate it; a rotated file would carry this name.
    EXPECT_FALSE(fs::exists(".ostrel/logs/tessik.1.log"));
}

// The console threshold set before the first line and changed after it; the file keeps all.
TEST_F(LogProcess, ConsoleLevelFiltersOnlyTheConsole) {
    // The first setConsoleLevel call comes before there is a sink: the level is only stored, and
    // initialize() applies it when it makes the console sink. The later calls reach the sink
    // directly.
    EXPECT_EXIT(
        {
            consoleToFile();
            logging::setConsoleLevel(logging::warn);
            TESSIK_LOG(info, "quiet info");
            TESSIK_LOG(warn, "loud warning");
            logging::setConsoleLevel(logging::trace);
            TESSIK_LOG(info, "info again");
            logging::setConsoleLevel(logging::off);
            TESSIK_LOG(critical, "silenced");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");

    const auto file = readFile(logFile);
    const auto console = readFile("console.txt");
    // The file sink stays at trace whatever the console level is, so all four messages must be
    // there.
    for (const char* message : {"quiet info", "loud warning", "info again", "silenced"}) {
        EXPECT_NE(file.find(message), std::string::npos) << message;
    }
    // The set-up's own line is an info line, so the warn level chosen beforehand already keeps it
    // off the console.
    EXPECT_EQ(console.find("Logging to directory"), std::string::npos);
    EXPECT_EQ(console.find("quiet info"), std::string::npos);
    EXPECT_NE(console.find("loud warning"), std::string::npos);
    EXPECT_NE(console.find("info again"), std::string::npos);
    EXPECT_EQ(console.find("silenced"), std::string::npos);
}

// Opens the file anew, so it sees only what has left the logger's stream. The leading bar ties the
// match to the start of the message column.
bool fileHas(const std::string& message) { return readFile(logFile).find("| " + message) != std::string::npos; }

// The checks run inside the child, right after each call, because a look from the parent could not
// tell when the line arrived.
TEST_F(LogProcess, WarnAndErrorLinesAreInTheFileWhenTheCallReturns) {
    EXPECT_EXIT(
        {
            consoleToFile();
            TESSIK_LOG(warn, "warned");
            const bool warned = fileHas("warned");
            TESSIK_LOG(error, "failed");
            const bool failed = fileHas("failed");
            std::_Exit(warned && failed ? 0 : 1);  // no flush at exit
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(LogProcess, InfoLinesReachTheFileThroughThePeriodicFlush) {
    EXPECT_EXIT(
        {
            consoleToFile();
            TESSIK_LOG(info, "informed");
            // The flusher runs every 3 seconds; 10 leave room for a busy machine.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!fileHas("informed") && std::chrono::steady_clock::now() < deadline) {
                // The poll ends with the first read that finds the line, so the deadline only
                // limits how long a failing run takes.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            std::_Exit(fileHas("informed") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(LogProcess, InfoLinesAreInTheFileWhenTheCallReturns) {
    // The file is written without a buffer, one write per line: an abrupt end loses nothing.
    EXPECT_EXIT(
        {
            consoleToFile();
            TESSIK_LOG(info, "informed");
            std::_Exit(fileHas("informed") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// write() does not ask the threshold table; that is left to shouldLog, which the macro consults
// for the last message.
TEST_F(LogProcess, WriteIgnoresThresholdsAndWritesUnknownLevelsAsInfo) {
    EXPECT_EXIT(
        {
            consoleToFile();
            logging::thresholds().setDefaultLevel(logging::error);
            const bool filtered = !logging::shouldLog(logging::info, __FILE__);
            // The logger and its sinks pass everything, trace included.
            logging::write(logging::trace, __FILE__, "written anyway");
            logging::write(9, nullptr, "unknown level");
            TESSIK_LOG(warn, "below the threshold");
            std::exit(filtered ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");

    const auto lines = readLines(logFile);
    // The directory line goes straight to the logger and is there despite the error threshold. The
    // two direct writes follow, and the warning is dropped.
    ASSERT_EQ(lines.size(), 3u);
    expectEnd(lines[1], " | trace    | " + thisSource + " | written anyway");
    // 9 is no known level and becomes info, and the null path leaves the source column blank.
    expectEnd(lines[2], " | info     | " + noSource + " | unknown level");
}

// One call site, asked again after each change of the thresholds: its cached threshold
// must never outlive a change, whichever setter made it.
bool siteAllows(int level) {
    // Static, so the cache survives from one call to the next. It holds the threshold and not a
    // verdict, which is why one site can be asked about different levels.
    static constinit logging::CallSite site{"/r/modules/tessik-devio/src/Motor.cpp"};
    return logging::shouldLog(site, level);
}

// The steps of the test below; returns the number of wrong answers.
int wrongAnswersAcrossThresholdChanges() {
    auto& table = logging::thresholds();
    // The change is applied first, then the level is asked about; an empty change repeats the
    // question on an unchanged table.
    struct Step {
        void (*change)(logging::ThresholdTable&);
        int level;
        bool allowed;
    };
    // The steps build on each other, so their order matters. After Motor.cpp is set to trace, the
    // error pattern for its directory leaves debug allowed, because an exact file name wins over a
    // pattern; only after clear() does a pattern decide.
    const Step steps[] = {
        {[](auto&) {}, logging::info, true},
        {[](auto&) {}, logging::debug, false},  // cached now
        {[](auto& t) { t.setFileLevel("Motor.cpp", logging::trace); }, logging::debug, true},
        {[](auto& t) { t.addPatternLevel("tessik-devio", logging::error); }, logging::debug, true},
        {[](auto& t) { t.setFileLevel("Motor.cpp", logging::warn); }, logging::info, false},
        {[](auto& t) { t.clear(); }, logging::info, true},
        {[](auto& t) { t.addPatternLevel("tessik-devio/src", logging::error); }, logging::warn, false},
        {[](auto&) {}, logging::error, true},
        {[](auto& t) { t.clear(); }, logging::warn, true},
        {[](auto& t) { t.setDefaultLevel(logging::critical); }, logging::error, false},
        {[](auto& t) { t.setDefaultLevel(static_cast<logging::Level>(1000)); }, 999, false},  // not cached
        {[](auto&) {}, 1000, true},
        {[](auto& t) { t.setDefaultLevel(static_cast<logging::Level>(-1000)); }, -999, true},
        {[](auto&) {}, -1001, false},
        {[](auto& t) { t.setDefaultLevel(logging::info); }, logging::debug, false},
        // Another table's change only makes the cache look stale.
        {[](auto&) { logging::ThresholdTable().setDefaultLevel(logging::trace); }, logging::debug, false},
    };
    int wrong = 0;
    for (const auto& step : steps) {
        step.change(table);
        for (int again = 0; again < 2; ++again) {  // the first from the table, the second from the cache
            // Each wrong answer adds one. With 16 steps asked twice the sum is at most 32, which
            // fits into an exit status.
            wrong += siteAllows(step.level) != step.allowed;
        }
    }
    return wrong;
}

TEST_F(LogProcess, CallSitesFollowEveryThresholdChange) {
    // The child exits with the number of wrong answers, so a failure report shows how many there
    // were.
    EXPECT_EXIT(
        {
            consoleToFile();
            std::_Exit(wrongAnswersAcrossThresholdChanges());
        },
        testing::ExitedWithCode(0), "");
}

// make runs in the parent, inside the scratch directory and before the fork; error is a regular
// expression matched against what the child prints to stderr.
struct Blocker {
    const char* name;
    void (*make)();   // puts something in the way of the log directory or file
    const char* error;  // what the first call's exception says
    friend void PrintTo(const Blocker& b, std::ostream* os) { *os << b.name; }
};

// Takes the parameter through WithParamInterface, because TestWithParam would bring in a second
// testing::Test base beside the one in LogProcess.
class FailedSetUp : public LogProcess, public testing::WithParamInterface<Blocker> {};

// The first call throws out of initialize(), yet the set-up counts as settled from then on, so the
// second call goes to the library's own default logger. Exit status 2 means that nothing was
// thrown, 3 that the set-up ran again.
TEST_P(FailedSetUp, ThrowsOnceAndLaterCallsUseTheLibraryLogger) {
    GetParam().make();
    EXPECT_EXIT(
        {
            consoleToFile();
            try {
                TESSIK_LOG(info, "never written");
                std::_Exit(2);
            } catch (const std::exception& failure) {
                // EXPECT_EXIT matches its pattern against stderr, so the message has to be printed
                // there.
                std::fprintf(stderr, "%s\n", failure.what());
            }
            fs::remove_all(".ostrel");
            TESSIK_LOG(info, "after the failure");
            std::fflush(stdout);
            // The set-up is not tried again, so nothing is created.
            std::_Exit(fs::exists(".ostrel") ? 3 : 0);
        },
        testing::ExitedWithCode(0), GetParam().error);
    // The library's default logger writes to stdout, which consoleToFile() has sent to this file.
    EXPECT_NE(readFile("console.txt").find("after the failure"), std::string::npos);
}

// In the first case create_directories fails; in the second the directories exist already and
// opening the log file fails, so the exception comes from the library.
INSTANTIATE_TEST_SUITE_P(
    Blockers, FailedSetUp,
    testing::Values(Blocker{"FileWhereTheDirectoryGoes", [] { std::ofstream(".ostrel") << "in the way\n"; },
                            "create_directories.*\\.ostrel/logs"},
                    Blocker{"DirectoryWhereTheFileGoes", [] { fs::create_directories(".ostrel/logs/tessik.log"); },
                            "Failed opening file .*tessik\\.log"}),
    [](const auto& info) { return std::string(info.param.name); });

// With the set-up already settled, no new logger is made: shouldLog answers false before it looks
// at the threshold, and write returns without touching the null pointer.
TEST_F(LogProcess, WithoutADefaultLoggerNothingIsLogged) {
    EXPECT_EXIT(
        {
            consoleToFile();
            TESSIK_LOG(info, "set up");
            spdlog::set_default_logger(nullptr);
            const bool dropped = !logging::shouldLog(logging::critical, __FILE__);
            logging::write(logging::critical, __FILE__, "nowhere to go");
            std::_Exit(dropped ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Runs `log(i)` on `count` threads released together; returns how many calls threw.
template <class Log>
int logTogether(int count, Log log) {
    // The count must equal the number of threads: each one waits until all have arrived, which
    // makes their first log calls overlap.
    std::latch start(count);
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        // i is copied because the loop goes on changing it; the rest is captured by reference and
        // outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            try {
                log(i);
            } catch (const std::exception&) {
                ++failures;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    return failures;
}

TEST_F(LogProcess, ThreadsLoggingFirstTogetherShareOneSetUp) {
    EXPECT_EXIT(
        {
            consoleToFile();
            const int failures = logTogether(8, [](int i) { TESSIK_LOG(info, "thread {}", i); });
            std::exit(failures);
        },
        testing::ExitedWithCode(0), "");

    const auto lines = readLines(logFile);
    // One directory line and eight messages; a second set-up would have added another directory
    // line.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_NE(lines[0].find("Logging to directory: "), std::string::npos);
    // The threads may write in any order, so only the message text is checked and not the number
    // behind it.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(" | thread "), std::string::npos) << lines[i];
    }
}

// The thread that gets the set-up mutex first throws. The others wait for it, find firstUse set
// and go on with the library's logger, so just one call fails.
TEST_F(LogProcess, ThreadsMeetingAFailingSetUpSeeOneFailure) {
    std::ofstream(".ostrel") << "blocks the log directory\n";
    EXPECT_EXIT(
        {
            consoleToFile();
            std::_Exit(logTogether(8, [](int i) { TESSIK_LOG(info, "thread {}", i); }));
        },
        testing::ExitedWithCode(1), "");  // the status is the number of calls that threw
}

// The parameter tells whether a line is logged before exit. If not, the at-exit function makes the
// first log call, and the whole set-up runs while the process is exiting.
class LogAtExit : public LogProcess, public testing::WithParamInterface<bool> {};

TEST_P(LogAtExit, KeepsTheLineOfAnAtExitFunctionRegisteredAtLoad) {
    const bool loggedBefore = GetParam();
    EXPECT_EXIT(
        {
            consoleToFile();
            logAtExit = true;
            if (loggedBefore) {
                TESSIK_LOG(info, "before exit");
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");

    const auto lines = readLines(logFile);
    // The directory line and the at-exit line are there in both cases; "before exit" is the third.
    ASSERT_EQ(lines.size(), loggedBefore ? 3u : 2u);
    // The at-exit line must be the last one, complete with its source column, although it is
    // written during process exit.
    expectEnd(lines.back(), " | info     | " + thisSource + " | logged at exit");
}

INSTANTIATE_TEST_SUITE_P(SetUp, LogAtExit, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "BeforeExit" : "DuringExit"; });

}  // namespace
