// This test program carries the watchdog like the devio module does: it started while
// the program loaded, so every test here runs with a live watch thread.

#include "watchdog/SignalWatchdog.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "state/MockHardwareState.hpp"
#include "state/testing/NullSimulator.hpp"

namespace {

using tessik::mock::MockHardwareState;
using tessik::mock::MotorDirection;
using tessik::mock::SignalWatchdog;

// Echoes every motor command to stderr as "[port:percent]", so a death test can see
// what reached the hardware before the signal ended the process.
struct CommandEcho : tessik::mock::testing::NullSimulator {
    void setMotorPercent(std::uint8_t port, std::int32_t percent) override {
        std::fprintf(stderr, "[%d:%d]", port, percent);
    }
};

void driveAllMotors(MockHardwareState& state) {
    for (std::uint8_t port = 0; port < MockHardwareState::kMotorPorts; ++port) {
        state.setMotorCommand(port, MotorDirection::Forward, 200);
    }
}

// The signal, and how the child process is made: "threadsafe" starts a fresh program,
// "fast" forks this one, whose child must start a watch thread of its own.
class SignalPathTest : public ::testing::TestWithParam<std::tuple<int, std::string>> {};

TEST_P(SignalPathTest, StopsEveryMotorThenEndsByTheSameSignal) {
    const auto [signal, style] = GetParam();
#if defined(__SANITIZE_THREAD__)
    if (style == "fast") {
        GTEST_SKIP() << "ThreadSanitizer does not start threads in a child forked from a threaded process";
    }
#endif
    GTEST_FLAG_SET(death_test_style, style);
    EXPECT_EXIT(
        {
            auto& state = MockHardwareState::instance();
            driveAllMotors(state);
            state.attachSimulator(std::make_unique<CommandEcho>());
            std::raise(signal);
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::exit(0);
        },
        ::testing::KilledBySignal(signal), "^\\[0:0\\]\\[1:0\\]\\[2:0\\]\\[3:0\\]$");
}

INSTANTIATE_TEST_SUITE_P(InterruptAndTerminate, SignalPathTest,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM),
                                            ::testing::Values(std::string("threadsafe"), std::string("fast"))));

// Handlers that a program sets natively, through the watchdog as the binding does;
// they only count what reached them (a handler may do little else).
std::atomic<int> handled[NSIG]{};
std::atomic<int> handledByEarlierHandler{0};

void countSignal(int signal) {
    handled[signal].fetch_add(1);
}

void countInEarlierHandler(int) {
    handledByEarlierHandler.fetch_add(1);
}

void setHandler(int signal, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Waits in short sleeps, for at most 30 s, until `done` holds; what it saw then is
// what the test prints.
template <class Done>
void waitFor(Done done) {
    for (int slept = 0; !done() && slept < 3000; ++slept) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

constexpr const char* kStop = "\\[0:0\\]\\[1:0\\]\\[2:0\\]\\[3:0\\]";

std::atomic<bool> stopStarted{false};
std::atomic<bool> stopReleased{false};

// Echoes the commands, and holds the first one until the test lets it go: the test can
// send another signal while the motors are stopping.
struct FirstCommandWaits : CommandEcho {
    void setMotorPercent(std::uint8_t port, std::int32_t percent) override {
        CommandEcho::setMotorPercent(port, percent);
        if (!stopStarted.exchange(true)) {
            waitFor([] { return stopReleased.load(); });
        }
    }
};

TEST(SignalWatchdogHandledSignalsTest, ASignalDuringAStopGetsAStopOfItsOwnAndEachSignalReachesTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SignalWatchdog::adoptHandler(SIGTERM, [] { setHandler(SIGTERM, countSignal); });
            SignalWatchdog::adoptHandler(SIGINT, [] { setHandler(SIGINT, countSignal); });
            MockHardwareState::instance().attachSimulator(std::make_unique<FirstCommandWaits>());
            std::raise(SIGTERM);
            waitFor([] { return stopStarted.load(); });
            std::raise(SIGINT);  // handled before raise returns: recorded while the first stop waits
            stopReleased.store(true);
            waitFor([] { return handled[SIGTERM] == 1 && handled[SIGINT] == 1; });
            std::fprintf(stderr, " term=%d int=%d ", handled[SIGTERM].load(), handled[SIGINT].load());
            std::exit(0);  // the exit's stop follows
        },
        ::testing::ExitedWithCode(0), std::string("^") + kStop + kStop + " term=1 int=1 " + kStop + "$");
}

TEST(SignalWatchdogHandledSignalsTest, AnAdoptionInsideAnotherDoesNotBlockAndTheHandlerSetLastFollowsTheStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            MockHardwareState::instance().attachSimulator(std::make_unique<CommandEcho>());
            // As the interpreter does when a pending handler of the program's sets one.
            SignalWatchdog::adoptHandler(SIGTERM, [] {
                SignalWatchdog::adoptHandler(SIGTERM, [] { setHandler(SIGTERM, countInEarlierHandler); });
                setHandler(SIGTERM, countSignal);
            });
            std::raise(SIGTERM);
            waitFor([] { return handled[SIGTERM] == 1; });
            std::fprintf(stderr, " term=%d earlier=%d ", handled[SIGTERM].load(), handledByEarlierHandler.load());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), std::string("^") + kStop + " term=1 earlier=0 " + kStop + "$");
}

bool allMotorsStopped(MockHardwareState& state) {
    for (std::uint8_t port = 0; port < MockHardwareState::kMotorPorts; ++port) {
        const auto record = state.motorRecord(port);
        if (record.direction != MotorDirection::Stopped || record.magnitude != 0u) {
            return false;
        }
    }
    return true;
}

// The stop is for good, so it runs in a child of its own: the tests that follow in this
// program still need a live watchdog to fork.
TEST(SignalWatchdogExitTest, StopDisablesOnceAndLaterSignalsChangeNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto& state = MockHardwareState::instance();
            driveAllMotors(state);
            SignalWatchdog::stop();
            const bool stopped = allMotorsStopped(state);

            // The final guard and a second stop find the motors already disabled.
            state.setMotorCommand(0, MotorDirection::Forward, 200);
            const bool disabledAgain = SignalWatchdog::disableMotorsForExit();
            SignalWatchdog::stop();

            // With the watch loop ended, a signal is only recorded: this process lives on.
            std::raise(SIGINT);
            std::this_thread::sleep_for(4 * SignalWatchdog::kPollPeriod);
            const bool stillDriving = state.motorRecord(0).direction == MotorDirection::Forward;
            std::fprintf(stderr, "stopped=%d disabled again=%d still driving=%d", stopped, disabledAgain, stillDriving);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "stopped=1 disabled again=0 still driving=1");
}

}  // namespace
