// This test program carries the watchdog like the devio module does: it started while
// the program loaded, so every test here runs with a live watch thread.

#include "watchdog/SignalWatchdog.hpp"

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

// Motor commands that take a quarter of a second each, so the program can send another
// signal while the watch thread is still stopping the motors.
struct SlowCommands : tessik::mock::testing::NullSimulator {
    void setMotorPercent(std::uint8_t, std::int32_t) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
};

TEST(SignalWatchdogTwoSignalsTest, TheSignalRecordedLastBeforeTheHandOverIsTheOneThatEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            MockHardwareState::instance().attachSimulator(std::make_unique<SlowCommands>());
            std::raise(SIGTERM);
            std::raise(SIGINT);
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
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
            const bool disabledAgain = SignalWatchdog::disableMotorsOnce();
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
