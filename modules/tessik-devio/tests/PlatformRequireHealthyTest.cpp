#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "tessik/devio/platform/Platform.hpp"
#include "tessik/devio/platform/ProbeFailedError.hpp"
#include "tessik/logging/Log.hpp"

namespace {

using namespace tessik::devio::platform;
using Line = std::pair<spdlog::level::level_enum, std::string>;

// Captures what require_healthy logs, next to the real sinks, with failures cleared
// before and after.
class RequireHealthy : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::clear_mock_probe_failures();
        logging::shouldLog(logging::info, __FILE__);  // sets the logger up, so it can be tapped
        spdlog::default_logger()->sinks().push_back(capture_);
    }

    void TearDown() override {
        auto& sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), capture_), sinks.end());
        Platform::clear_mock_probe_failures();
    }

    std::vector<Line> lines() const {
        std::vector<Line> out;
        for (const auto& msg : capture_->last_raw()) {
            out.emplace_back(msg.level, std::string(msg.payload.data(), msg.payload.size()));
        }
        return out;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> capture_ =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
};

TEST_F(RequireHealthy, LogsTheComponentCountAtInfoWhenOnlyOptionalPartsFail) {
    Platform::require_healthy({});
    Platform::set_mock_probe_failure(Component::MOTORS, true);
    Platform::require_healthy({});

    const Line ok{spdlog::level::info, "[Platform] probe ok (3 components)"};
    EXPECT_EQ(lines(), (std::vector<Line>{ok, ok}));
}

TEST_F(RequireHealthy, LogsTheSummaryAtErrorThenThrowsTheFailedResult) {
    Platform::set_mock_probe_failure(Component::IMU, true);
    const std::string summary =
        "Platform probe: FAILED\n"
        "  - stm32_bridge: ok (mock: ok)\n"
        "  - imu: FAIL (mock: forced failure)\n"
        "  - motors: ok (mock: ok)\n";

    try {
        Platform::require_healthy({});
        FAIL() << "expected ProbeFailedError";
    } catch (const ProbeFailedError& e) {
        EXPECT_EQ(e.what(), summary);
        EXPECT_FALSE(e.result().ok);
        EXPECT_EQ(e.result().summary(), summary);
    }
    EXPECT_EQ(lines(), (std::vector<Line>{{spdlog::level::err, "[Platform] probe failed:\n" + summary}}));
}

}  // namespace
