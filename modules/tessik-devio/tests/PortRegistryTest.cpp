/*
 * Checks that a port registry warns when a claimed port is claimed again, frees it on one release
 * and refuses numbers beyond its limit. The parameterized suite runs one claim, claim, release
 * sequence on the four shared device registries, while the fixture suite builds a private registry
 * for each test. LogCapture tells the kinds apart by the source path each registry logs under. The
 * shared registries outlive a test, so whatever it claims there it must release.
 */
#include "tessik/devio/PortRegistry.hpp"

#include <cstdint>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LogCapture.hpp"
#include "tessik/devio/PortRegistries.hpp"

namespace {

using tessik::devio::PortRegistry;
using tessik::testing::LogCapture;
using tessik::testing::LogLine;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Instance {
    const char* name;
    PortRegistry* registry;
    const char* warning;  // with the port 3 in place of the braces
    const char* source;   // the device layer's file of the kind
};

// GoogleTest finds this by argument type and prints the name in failure messages in place of raw
// bytes.
void PrintTo(const Instance& kind, std::ostream* os) { *os << kind.name; }

class PortRegistryInstanceTest : public ::testing::TestWithParam<Instance> {
protected:
    LogCapture log;
};

TEST_P(PortRegistryInstanceTest, SecondClaimWarnsOnceFromTheKindsFile) {
    const auto& kind = GetParam();
    kind.registry->claim(3);
    EXPECT_THAT(log.from(kind.source), IsEmpty());

    kind.registry->claim(3);
    // The capture still covers the first claim, so exactly one element shows that only the second
    // claim warned.
    EXPECT_THAT(log.from(kind.source), ElementsAre(LogLine{logging::warn, kind.warning}));

    // One release undoes both claims and leaves port 3 free for later users of the shared
    // registry.
    kind.registry->release(3);
    EXPECT_FALSE(kind.registry->isClaimed(3));
}

INSTANTIATE_TEST_SUITE_P(
    FourKinds, PortRegistryInstanceTest,
    ::testing::Values(
        Instance{"analog", &tessik::devio::analog::analogPorts, "Analog port 3 is already in use!",
                 "modules/tessik-devio/src/Analog.cpp"},
        Instance{"digital", &tessik::devio::digital::digitalPorts, "Digital port 3 is already in use!",
                 "modules/tessik-devio/src/Digital.cpp"},
        Instance{"motor", &tessik::devio::motor::motorPorts, "Motor port 3 is already in use!",
                 "modules/tessik-devio/src/Motor.cpp"},
        Instance{"servo", &tessik::devio::servo::servoPorts, "Servo port 3 is already in use!",
                 "modules/tessik-devio/src/Servo.cpp"}),
    [](const auto& info) { return std::string(info.param.name); });

class PortRegistryTest : public ::testing::Test {
protected:
    LogCapture log;
    PortRegistry registry{4, "Test port {} is already in use!", "/src/TestPorts.cpp"};
};

TEST_F(PortRegistryTest, OneReleaseFreesAPortClaimedTwice) {
    registry.claim(3);
    registry.claim(3);
    registry.release(3);
    EXPECT_FALSE(registry.isClaimed(3));

    // Drops the warning of the second claim, which would otherwise fail the emptiness check.
    log.clear();
    registry.claim(3);
    EXPECT_THAT(log.from("TestPorts.cpp"), IsEmpty());
}

TEST_F(PortRegistryTest, ReleasingAPortNeverClaimedChangesNothing) {
    registry.claim(1);
    registry.release(2);
    EXPECT_TRUE(registry.isClaimed(1));
    EXPECT_FALSE(registry.isClaimed(2));
}

TEST_F(PortRegistryTest, KindsAreIndependent) {
    tessik::devio::analog::analogPorts.claim(2);
    tessik::devio::digital::digitalPorts.claim(2);
    EXPECT_THAT(log.from("modules/tessik-devio/src/Analog.cpp"), IsEmpty());
    EXPECT_THAT(log.from("modules/tessik-devio/src/Digital.cpp"), IsEmpty());
    // The checks above are non-fatal, so these releases run even when one of them fails.
    tessik::devio::analog::analogPorts.release(2);
    tessik::devio::digital::digitalPorts.release(2);
}

struct RangeCase {
    std::int32_t port;
    bool accepted;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << "port " << c.port; }

class PortRangeTest : public ::testing::TestWithParam<RangeCase> {};

// Read as unsigned, -1 becomes 4294967295 and the int32 minimum becomes 2147483648, both above 4,
// so an upper bound alone refuses negatives.
TEST_P(PortRangeTest, ComparesThePortAsUnsigned) {
    const PortRegistry registry{4, "{}", "/src/TestPorts.cpp"};
    const auto [port, accepted] = GetParam();
    if (accepted) {
        EXPECT_NO_THROW(registry.checkRange(port));
    } else {
        EXPECT_THAT([&] { registry.checkRange(port); },
                    ::testing::ThrowsMessage<std::out_of_range>(::testing::StrEq("Port number out of range")));
    }
}

// The limit is inclusive: a registry built with 4 takes ports 0 to 4, and 5 is the first refused.
INSTANTIATE_TEST_SUITE_P(Ports, PortRangeTest,
                         ::testing::Values(RangeCase{0, true}, RangeCase{4, true}, RangeCase{5, false},
                                           RangeCase{-1, false},
                                           RangeCase{std::numeric_limits<std::int32_t>::min(), false},
                                           RangeCase{std::numeric_limits<std::int32_t>::max(), false}));

}  // namespace
