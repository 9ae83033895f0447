/*
 * Checks how a turn-axis text becomes an axis and a sign, and how those pick one number out of
 * three rates. parseTurnAxisMode yields both values; turnAxisModeName takes only the axis, and
 * turnRate takes axis and sign together with the rates.
 */
#include "tessik/devio/imu/TurnAxis.hpp"

#include <array>
#include <ostream>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using tessik::devio::imu::parseTurnAxisMode;
using tessik::devio::imu::TurnAxis;
using tessik::devio::imu::turnAxisModeName;
using tessik::devio::imu::turnRate;

struct AcceptedMode {
    const char* text;
    TurnAxis axis;
    float sign;
};

// The quotes keep the empty text visible in failure messages.
void PrintTo(const AcceptedMode& mode, std::ostream* os) { *os << '\'' << mode.text << '\''; }

class AcceptedModeTest : public ::testing::TestWithParam<AcceptedMode> {};

TEST_P(AcceptedModeTest, SelectsAxisAndSign) {
    const auto mode = parseTurnAxisMode(GetParam().text);
    EXPECT_EQ(mode.axis, GetParam().axis);
    EXPECT_EQ(mode.sign, GetParam().sign);
}

// An empty name means world z, so a lone '-' is world z reversed. In "-world-Z" the first '-'
// gives the sign -1, the second counts as '_' and case is ignored, leaving world_z. A bare "z" is
// body z, not world z.
INSTANTIATE_TEST_SUITE_P(
    Grammar, AcceptedModeTest,
    ::testing::Values(AcceptedMode{"", TurnAxis::WorldZ, 1.0f}, AcceptedMode{"-", TurnAxis::WorldZ, -1.0f},
                      AcceptedMode{"world_z", TurnAxis::WorldZ, 1.0f}, AcceptedMode{"world z", TurnAxis::WorldZ, 1.0f},
                      AcceptedMode{"YAW", TurnAxis::WorldZ, 1.0f}, AcceptedMode{"Heading", TurnAxis::WorldZ, 1.0f},
                      AcceptedMode{"-world-Z", TurnAxis::WorldZ, -1.0f}, AcceptedMode{"X", TurnAxis::BodyX, 1.0f},
                      AcceptedMode{"-body_x", TurnAxis::BodyX, -1.0f}, AcceptedMode{"Body-Y", TurnAxis::BodyY, 1.0f},
                      AcceptedMode{"-y", TurnAxis::BodyY, -1.0f}, AcceptedMode{"body_z", TurnAxis::BodyZ, 1.0f},
                      AcceptedMode{"z", TurnAxis::BodyZ, 1.0f}));

class RefusedModeTest : public ::testing::TestWithParam<const char*> {};

// The message must hold the input before any normalising: "--z" appears as typed, not as "_z".
TEST_P(RefusedModeTest, QuotesTheTextAsGiven) {
    const std::string text = GetParam();
    EXPECT_THAT([&] { parseTurnAxisMode(text); },
                ::testing::ThrowsMessage<std::invalid_argument>(::testing::StrEq(
                    "Invalid turn axis mode '" + text +
                    "'. Expected one of: [-]world_z, [-]body_x, [-]body_y, [-]body_z")));
}

// Only one '-' is a sign (the second becomes '_'); blanks are not trimmed.
INSTANTIATE_TEST_SUITE_P(Grammar, RefusedModeTest,
                         ::testing::Values("--z", " body_x", "body_x ", "+z", "bodyx", "world_zz", "w"));

TEST(TurnAxisNameTest, NamesCarryNoSignAndUnknownAxesReadAsWorldZ) {
    // The sign is lost here, so a name alone cannot restore a reversed mode.
    EXPECT_STREQ(turnAxisModeName(parseTurnAxisMode("-body_x").axis), "body_x");
    EXPECT_STREQ(turnAxisModeName(TurnAxis::BodyY), "body_y");
    EXPECT_STREQ(turnAxisModeName(TurnAxis::BodyZ), "body_z");
    EXPECT_STREQ(turnAxisModeName(TurnAxis::WorldZ), "world_z");
    EXPECT_STREQ(turnAxisModeName(static_cast<TurnAxis>(7)), "world_z");
}

TEST(TurnRateTest, PicksTheAxisComponentTimesTheSign) {
    // These values are exact in binary and the sign is 1 or -1, so exact comparison holds.
    const std::array<float, 3> rates{0.25f, -0.5f, 1.5f};
    EXPECT_EQ(turnRate(rates, TurnAxis::BodyX, -1.0f), -0.25f);
    EXPECT_EQ(turnRate(rates, TurnAxis::BodyY, 1.0f), -0.5f);
    // World z and body z read the same component: no frame rotation.
    EXPECT_EQ(turnRate(rates, TurnAxis::WorldZ, 1.0f), 1.5f);
    EXPECT_EQ(turnRate(rates, TurnAxis::BodyZ, -1.0f), -1.5f);
    // An axis value outside the enumerators falls back to component 2, in line with its name
    // world_z.
    EXPECT_EQ(turnRate(rates, static_cast<TurnAxis>(7), 1.0f), 1.5f);
}

}  // namespace
