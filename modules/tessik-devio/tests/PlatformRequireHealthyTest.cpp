/*
 * Checks Platform::require_healthy by forcing mock components to fail and comparing what it logs
 * and throws. A failing optional part leaves the outcome healthy, while a failing IMU logs the
 * summary and then throws it. LogCapture must exist before the call under test, since it records
 * only what is logged while it lives.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LogCapture.hpp"
#include "tessik/devio/platform/Platform.hpp"
#include "tessik/devio/platform/ProbeFailedError.hpp"
#include "tessik/logging/Log.hpp"

namespace {

using namespace tessik::devio::platform;
using tessik::testing::LogCapture;
using tessik::testing::LogLine;

constexpr const char* kSource = "modules/tessik-devio/src/Platform.cpp";

// Forced failures are process-wide: each test starts and ends with none.
class RequireHealthy : public ::testing::Test {
protected:
    void SetUp() override { Platform::clear_mock_probe_failures(); }
    void TearDown() override { Platform::clear_mock_probe_failures(); }
};

TEST_F(RequireHealthy, LogsTheComponentCountAtInfoWhenOnlyOptionalPartsFail) {
    LogCapture log;
    Platform::require_healthy({});
    Platform::set_mock_probe_failure(Component::MOTORS, true);
    Platform::require_healthy({});

    // The forced motors failure neither throws nor changes the count, so both calls log the same
    // line.
    const LogLine ok{logging::info, "[Platform] probe ok (3 components)"};
    EXPECT_EQ(log.from(kSource), (std::vector<LogLine>{ok, ok}));
}

TEST_F(RequireHealthy, LogsTheSummaryAtErrorThenThrowsTheFailedResult) {
    Platform::set_mock_probe_failure(Component::IMU, true);
    const std::string summary =
        "Platform probe: FAILED\n"
        "  - stm32_bridge: ok (mock: ok)\n"
        "  - imu: FAIL (mock: forced failure)\n"
        "  - motors: ok (mock: ok)\n";

    LogCapture log;
    try {
        Platform::require_healthy({});
        // FAIL() returns from the test, so the log check at the end runs only after a throw.
        FAIL() << "expected ProbeFailedError";
    } catch (const ProbeFailedError& e) {
        EXPECT_EQ(e.what(), summary);
        EXPECT_FALSE(e.result().ok);
        EXPECT_EQ(e.result().summary(), summary);
    }
    EXPECT_EQ(log.from(kSource), (std::vector<LogLine>{{logging::error, "[Platform] probe failed:\n" + summary}}));
}

}  // namespace
