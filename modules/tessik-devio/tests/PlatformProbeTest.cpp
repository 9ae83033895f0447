/*
 * Checks the health probe's verdict, failed list and texts against a table of cases, then the
 * forced-failure table's own rules, the records' text and the exception. The fixture clears the
 * process-wide table around each test that touches it, force sets failures, and a probe reads them
 * back. The record and exception tests build their values by hand and need no fixture.
 */
#include <cstdint>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tessik/devio/platform/Platform.hpp"
#include "tessik/devio/platform/ProbeFailedError.hpp"

namespace {

using namespace tessik::devio::platform;

constexpr auto S = Component::STM32_BRIDGE;
constexpr auto I = Component::IMU;
constexpr auto M = Component::MOTORS;

// The forced-failure table is process-wide: every test starts and ends with it cleared.
class ForcedFailures : public ::testing::Test {
protected:
    void SetUp() override { Platform::clear_mock_probe_failures(); }
    void TearDown() override { Platform::clear_mock_probe_failures(); }

    // Only adds failures: a component forced by an earlier call stays forced until it is unset or
    // the table is cleared.
    static void force(const std::vector<Component>& components) {
        for (auto c : components) {
            Platform::set_mock_probe_failure(c, true);
        }
    }
};

// Reduces entries to their components, keeping order, so one comparison checks both which entries
// are present and their sequence.
std::vector<Component> componentsOf(const std::vector<ComponentStatus>& statuses) {
    std::vector<Component> out;
    for (const auto& s : statuses) {
        out.push_back(s.component);
    }
    return out;
}

// The time-outs keep their defaults.
ProbeOptions requiring(bool stm32, bool imu, bool motors) {
    ProbeOptions options;
    options.require_stm32 = stm32;
    options.require_imu = imu;
    options.require_motors = motors;
    return options;
}

// The required flags keep their defaults, so bridge and IMU count towards the verdict and motors
// do not.
ProbeOptions withTimeouts(std::int32_t stm32, std::int32_t imu, std::int32_t motor) {
    ProbeOptions options;
    options.stm32_timeout_ms = stm32;
    options.imu_timeout_ms = imu;
    options.motor_timeout_ms = motor;
    return options;
}

// The summary's lines, spelled out once; each case joins the ones it expects.
const std::string kOk = "Platform probe: OK\n";
const std::string kFailed = "Platform probe: FAILED\n";
const std::string kBridgeOk = "  - stm32_bridge: ok (mock: ok)\n";
const std::string kBridgeFail = "  - stm32_bridge: FAIL (mock: forced failure)\n";
const std::string kImuOk = "  - imu: ok (mock: ok)\n";
const std::string kImuFail = "  - imu: FAIL (mock: forced failure)\n";
const std::string kMotorsOk = "  - motors: ok (mock: ok)\n";
const std::string kMotorsFail = "  - motors: FAIL (mock: forced failure)\n";

// One row of the table: the failures to force, the options, and the expected outcome. Options
// written as {} take the defaults, where motors are optional. The failed list is in probe order
// whatever the order in forced, and it includes components that are not required.
struct ProbeCase {
    const char* name;
    std::vector<Component> forced;
    ProbeOptions options;
    bool ok;
    std::vector<Component> failed;
    std::string summary;
};

// Test listings show a case by its name rather than as raw bytes.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

// Deriving from the fixture gives each case a cleared table, so no row inherits failures from the
// one before.
class ProbeTable : public ForcedFailures, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTable, VerdictFailedComponentsAndSummary) {
    const auto& c = GetParam();
    force(c.forced);

    const auto result = Platform::probe(c.options);

    EXPECT_EQ(result.ok, c.ok);
    // All three entries are expected in every case, since a component that is not required is
    // still checked and listed. The extra parentheses keep the macro from splitting the braced
    // list at its commas.
    EXPECT_EQ(componentsOf(result.components), (std::vector<Component>{S, I, M}));
    EXPECT_EQ(componentsOf(result.failed_components()), c.failed);
    for (const auto& status : result.failed_components()) {
        EXPECT_FALSE(status.ok);
        EXPECT_EQ(status.detail, "mock: forced failure");
    }
    EXPECT_EQ(result.summary(), c.summary);
}

INSTANTIATE_TEST_SUITE_P(
    Mock, ProbeTable,
    ::testing::Values(
        ProbeCase{"NothingForced", {}, {}, true, {}, kOk + kBridgeOk + kImuOk + kMotorsOk},
        ProbeCase{"NothingForcedAllRequired", {}, requiring(true, true, true), true, {},
                  kOk + kBridgeOk + kImuOk + kMotorsOk},
        ProbeCase{"ImuForced", {I}, {}, false, {I}, kFailed + kBridgeOk + kImuFail + kMotorsOk},
        ProbeCase{"ImuForcedNotRequired", {I}, requiring(true, false, false), true, {I},
                  kOk + kBridgeOk + kImuFail + kMotorsOk},
        ProbeCase{"BridgeForced", {S}, {}, false, {S}, kFailed + kBridgeFail + kImuOk + kMotorsOk},
        ProbeCase{"BridgeForcedNotRequired", {S}, requiring(false, true, false), true, {S},
                  kOk + kBridgeFail + kImuOk + kMotorsOk},
        ProbeCase{"MotorsForcedOptional", {M}, {}, true, {M}, kOk + kBridgeOk + kImuOk + kMotorsFail},
        ProbeCase{"MotorsForcedRequired", {M}, requiring(true, true, true), false, {M},
                  kFailed + kBridgeOk + kImuOk + kMotorsFail},
        ProbeCase{"AllForcedNoneRequired", {M, S, I}, requiring(false, false, false), true, {S, I, M},
                  kOk + kBridgeFail + kImuFail + kMotorsFail},
        // The time-outs are stored but play no part on the mock, whatever their values.
        ProbeCase{"ImuForcedZeroTimeouts", {I}, withTimeouts(0, 0, 0), false, {I},
                  kFailed + kBridgeOk + kImuFail + kMotorsOk},
        ProbeCase{"ImuForcedNegativeTimeouts", {I}, withTimeouts(-1, -1500, std::numeric_limits<std::int32_t>::min()),
                  false, {I}, kFailed + kBridgeOk + kImuFail + kMotorsOk}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole text for a forced IMU failure, as one literal.
TEST_F(ForcedFailures, ImuFailureSummaryIsTheFourLineReport) {
    force({I});
    EXPECT_EQ(Platform::probe({}).summary(),
              "Platform probe: FAILED\n"
              "  - stm32_bridge: ok (mock: ok)\n"
              "  - imu: FAIL (mock: forced failure)\n"
              "  - motors: ok (mock: ok)\n");
}

TEST_F(ForcedFailures, ClearingAndUnsettingRestoreHealth) {
    force({S, I});
    Platform::set_mock_probe_failure(S, false);
    EXPECT_EQ(componentsOf(Platform::probe({}).failed_components()), std::vector<Component>{I});

    force({S, M});
    Platform::clear_mock_probe_failures();
    const auto result = Platform::probe(requiring(true, true, true));
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.failed_components().empty());
}

TEST_F(ForcedFailures, ComponentOutsideTheTableIsRejectedAndChangesNothing) {
    // 3 is the first value past the table and 255 the largest the enumeration's 8-bit type holds.
    for (int value : {3, 7, 255}) {
        EXPECT_THROW(Platform::set_mock_probe_failure(static_cast<Component>(value), true), std::invalid_argument)
            << value;
    }
    // Everything is required here, so a flag set by a rejected call would turn the verdict and
    // appear in the failed list.
    const auto result = Platform::probe(requiring(true, true, true));
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.failed_components().empty());
}

// Built by hand because a probe yields only known components with a detail. It shows that an empty
// detail drops the parentheses too, and that the verdict line follows the ok field.
TEST(ProbeRecords, SummaryOfUnknownComponentWithoutDetail) {
    const ProbeResult result{false, {{static_cast<Component>(9), false, ""}, {I, true, ""}}};
    EXPECT_EQ(result.summary(), "Platform probe: FAILED\n  - unknown: FAIL\n  - imu: ok\n");
}

struct ReprCase {
    ComponentStatus status;
    std::string text;
};

class StatusRepr : public ::testing::TestWithParam<ReprCase> {};

TEST_P(StatusRepr, ShowsDetailOnlyWhenPresent) { EXPECT_EQ(repr(GetParam().status), GetParam().text); }

// The third case pins that quotes inside a detail are not escaped, and the last that 3, just past
// MOTORS, reads as unknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusRepr,
    ::testing::Values(ReprCase{{I, true, "mock: ok"}, "<ComponentStatus imu ok=True detail='mock: ok'>"},
                      ReprCase{{M, false, ""}, "<ComponentStatus motors ok=False>"},
                      ReprCase{{S, false, "it's 'quoted'"},
                               "<ComponentStatus stm32_bridge ok=False detail='it's 'quoted''>"},
                      ReprCase{{static_cast<Component>(3), true, ""}, "<ComponentStatus unknown ok=True>"}));

TEST(ProbeFailedErrorTest, IsARuntimeErrorWithTheSummaryAndKeepsTheResultWhenCopied) {
    const ProbeResult failed{false, {{I, false, "mock: forced failure"}}};
    const std::string summary = failed.summary();

    // The constructor takes its result by value, so it is handed a copy and failed stays intact.
    const ProbeFailedError original{ProbeResult{failed}};
    const ProbeFailedError copy = original;  // NOLINT(performance-unnecessary-copy-initialization)

    // Read through the base, as a handler catching std::runtime_error would see it.
    const std::runtime_error& base = copy;
    EXPECT_EQ(base.what(), summary);
    EXPECT_EQ(copy.result().summary(), summary);
    // Copying the exception must not empty the result held by the original.
    EXPECT_EQ(original.result().components.size(), 1u);
}

}  // namespace
