// Inputs played from outside the robot, on the simulator's own time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>
#include <stdexcept>
#include <string>

#include "sim/services/ScriptedInputs.hpp"

namespace {

using tessik::sim::ScriptedInputs;

void run(ScriptedInputs& inputs, float seconds, float dt) {
    for (float t = 0; t < seconds - dt / 2; t += dt) {
        inputs.advance(dt);
    }
}

TEST(ScriptedInputsTest, NothingScriptedLeavesEveryPortToTheState) {
    ScriptedInputs inputs;
    EXPECT_EQ(inputs.digital(0), std::nullopt);
    EXPECT_EQ(inputs.analog(5), std::nullopt);
}

TEST(ScriptedInputsTest, APressScriptedAtTwoSecondsIsSeenFromTheStepThatReachesIt) {
    for (const float dt : {0.05f, 0.02f, 0.01f, 0.001f}) {
        ScriptedInputs inputs;
        inputs.press(4, 2.0, 0.5);
        run(inputs, 2.0f - dt, dt);
        EXPECT_NE(inputs.digital(4), std::optional<bool>(true)) << dt;
        inputs.advance(dt);
        EXPECT_EQ(inputs.digital(4), std::optional<bool>(true)) << "at 2 s in steps of " << dt;
        run(inputs, 0.5f, dt);
        EXPECT_EQ(inputs.digital(4), std::optional<bool>(false)) << "released 0.5 s later";
        EXPECT_EQ(inputs.digital(3), std::nullopt);
    }
}

TEST(ScriptedInputsTest, NowMeansTheCurrentTimeAndLaterScriptsWinTies) {
    ScriptedInputs inputs;
    run(inputs, 1.0f, 0.05f);
    inputs.setAnalog(2, 700, std::nullopt);
    EXPECT_EQ(inputs.analog(2), 700);
    inputs.setAnalog(2, 100, 0.5);  // already past: in force at once, and later in the script
    EXPECT_EQ(inputs.analog(2), 100);
    inputs.setAnalog(2, 900, 3.0);
    inputs.setDigital(15, true, std::nullopt);
    EXPECT_EQ(inputs.analog(2), 100);
    run(inputs, 2.0f, 0.05f);
    EXPECT_EQ(inputs.analog(2), 900);
    EXPECT_EQ(inputs.digital(15), std::optional<bool>(true));
    EXPECT_NEAR(inputs.now(), 3.0, 1e-5);
}

struct BadScript {
    std::string name;
    void (*script)(ScriptedInputs&);
    std::string message;
};

class BadScriptTest : public ::testing::TestWithParam<BadScript> {};

// The rule in its plainest form: of every value scripted for the port whose time is due,
// the latest; of those due at the same time, the one scripted last.
struct Scripted {
    double time;
    int port;
    int value;
};

std::optional<std::uint16_t> latestDue(const std::vector<Scripted>& script, int port, double now) {
    const Scripted* latest = nullptr;
    for (const Scripted& s : script) {
        if (s.port == port && s.time <= now + 1e-6 && (latest == nullptr || s.time >= latest->time)) {
            latest = &s;
        }
    }
    return latest ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(latest->value)) : std::nullopt;
}

// Values that have played are let go, so a read costs the same after 10 values and after
// 100,000; what each read returns is what the plain rule gives, for scripts made in any
// order, in the past, now, at equal times, and between steps.
TEST(ScriptedInputsTest, ReadsGiveTheLatestDueValueOfAnyScript) {
    std::mt19937 engine(17);
    ScriptedInputs inputs;
    std::vector<Scripted> script;
    for (int step = 0; step < 2000; ++step) {
        for (int n = std::uniform_int_distribution<int>(0, 3)(engine); n > 0; --n) {
            const int port = std::uniform_int_distribution<int>(0, 2)(engine);
            const int value = std::uniform_int_distribution<int>(0, 1023)(engine);
            // Now, a time already past, a coarse future time that others share, or none.
            const int kind = std::uniform_int_distribution<int>(0, 3)(engine);
            const std::optional<double> at = kind == 0 ? std::nullopt
                                           : kind == 1 ? std::optional<double>(inputs.now() / 2)
                                                       : std::optional<double>(inputs.now() + std::uniform_int_distribution<int>(0, 20)(engine) * 0.05);
            inputs.setAnalog(port, value, at);
            script.push_back({at ? std::max(*at, inputs.now()) : inputs.now(), port, value});
        }
        inputs.advance(0.02f);
        for (int port = 0; port < 3; ++port) {
            ASSERT_EQ(inputs.analog(static_cast<std::uint8_t>(port)), latestDue(script, port, inputs.now()))
                << "port " << port << " at step " << step;
        }
    }
}

TEST_P(BadScriptTest, IsRefusedNamingTheArgumentAndItsRange) {
    ScriptedInputs inputs;
    try {
        GetParam().script(inputs);
        FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
    EXPECT_EQ(inputs.digital(0), std::nullopt) << "nothing was scheduled";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadScriptTest,
    ::testing::Values(
        BadScript{"DigitalPort", [](ScriptedInputs& i) { i.setDigital(16, true, std::nullopt); },
                  "port must be a digital port from 0 to 15 (got 16)"},
        BadScript{"AnalogPort", [](ScriptedInputs& i) { i.setAnalog(-1, 5, std::nullopt); },
                  "port must be an analog port from 0 to 5 (got -1)"},
        BadScript{"AnalogValue", [](ScriptedInputs& i) { i.setAnalog(0, 1024, std::nullopt); },
                  "value must be an analog reading from 0 to 1023 (got 1024)"},
        BadScript{"NegativeTime", [](ScriptedInputs& i) { i.setDigital(0, true, -1.0); },
                  "at must be a finite number of seconds, 0 or more (got -1)"},
        BadScript{"NanTime", [](ScriptedInputs& i) { i.press(0, std::numeric_limits<double>::quiet_NaN(), 1); },
                  "at must be a finite number of seconds, 0 or more (got nan)"},
        BadScript{"ZeroDuration", [](ScriptedInputs& i) { i.press(0, 1.0, 0); },
                  "duration must be a finite number of seconds above 0 (got 0)"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
