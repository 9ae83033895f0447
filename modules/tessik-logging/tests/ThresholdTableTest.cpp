/*
 * Checks which level a ThresholdTable applies to a source path and whether a message of a given
 * level gets through. The parameterised test fills a new table from a row's file and pattern
 * lists, then compares one lookup. An exact base name outranks patterns, patterns are tried in
 * insertion order, and the default applies last. Two separate tests cover the comparison at the
 * threshold and the effect of clear.
 */
#include "tessik/logging/ThresholdTable.hpp"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<std::pair<std::string, logging::Level>>;

struct ThresholdCase {
    const char* name;
    Entries files;
    Entries patterns;  // in insertion order
    const char* path;
    logging::Level expected;
    // Prints the row's name in place of a dump of its members.
    friend void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }
};

class Thresholds : public testing::TestWithParam<ThresholdCase> {};

TEST_P(Thresholds, PicksExactNameThenFirstPatternThenDefault) {
    logging::ThresholdTable table;
    for (const auto& [name, level] : GetParam().files) {
        table.setFileLevel(name, level);
    }
    // The list order is the insertion order, and that decides between two patterns that both
    // match.
    for (const auto& [pattern, level] : GetParam().patterns) {
        table.addPatternLevel(pattern, level);
    }
    EXPECT_EQ(table.thresholdFor(GetParam().path), GetParam().expected);
}

// The level differs from the default, info, so a row can tell a match from a fallback.
const Entries motorIsError{{"Motor.cpp", logging::error}};

// In FirstPatternWinsNotTheLongest both patterns occur in the path: "src" was added first and
// gives warn, although "tessik-devio/src" is longer and would give trace.
INSTANTIATE_TEST_SUITE_P(
    Lookups, Thresholds,
    testing::Values(
        ThresholdCase{"EmptyTableGivesInfo", {}, {}, "/r/modules/tessik-devio/src/Motor.cpp", logging::info},
        ThresholdCase{"BaseNameAfterSlash", motorIsError, {}, "/r/src/Motor.cpp", logging::error},
        ThresholdCase{"BaseNameAfterBackslash", motorIsError, {}, "C:\\r\\src\\Motor.cpp", logging::error},
        ThresholdCase{"BaseNameAfterMixedSeparators", motorIsError, {}, "C:\\r/src\\Motor.cpp", logging::error},
        ThresholdCase{"PathWithoutSeparatorIsItsBaseName", motorIsError, {}, "Motor.cpp", logging::error},
        ThresholdCase{"BaseNameIsCaseSensitive", motorIsError, {}, "/r/src/motor.cpp", logging::info},
        ThresholdCase{"BaseNameIsExact", motorIsError, {}, "/r/src/Motor.cpp.in", logging::info},
        ThresholdCase{"ExactNameBeatsAPatternListedFirst",
                      motorIsError,
                      {{"src", logging::trace}},
                      "/r/src/Motor.cpp",
                      logging::error},
        ThresholdCase{"FirstPatternWinsNotTheLongest",
                      {},
                      {{"src", logging::warn}, {"tessik-devio/src", logging::trace}},
                      "/r/tessik-devio/src/Motor.cpp",
                      logging::warn},
        ThresholdCase{"PatternMatchesADirectoryOfTheFullPath",
                      {},
                      {{"tessik-platforms/mock", logging::debug}},
                      "/r/modules/tessik-platforms/mock/imu/src/MPU9250.cpp",
                      logging::debug},
        ThresholdCase{"UnmatchedPatternFallsBackToDefault",
                      {},
                      {{"tessik-bimix", logging::trace}},
                      "/r/modules/tessik-devio/src/Motor.cpp",
                      logging::info}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThresholdTable, ALevelEqualToTheThresholdPasses) {
    logging::ThresholdTable table;
    table.setDefaultLevel(logging::warn);
    // With the threshold at warn, warn itself passes and info, one step less severe, does not.
    EXPECT_TRUE(table.passes(logging::warn, "/r/a.cpp"));
    EXPECT_FALSE(table.passes(logging::info, "/r/a.cpp"));
}

TEST(ThresholdTable, ClearRestoresTheDeliveredState) {
    logging::ThresholdTable table;
    // All three sources of a level are set to error, so a leftover shows up: "/r/a.cpp" would
    // still hit the file or pattern entry, and "/s/b.cpp" matches neither and exposes the default.
    table.setFileLevel("a.cpp", logging::error);
    table.addPatternLevel("/r", logging::error);
    table.setDefaultLevel(logging::error);
    table.clear();
    EXPECT_EQ(table.thresholdFor("/r/a.cpp"), logging::info);
    EXPECT_EQ(table.thresholdFor("/s/b.cpp"), logging::info);
}

}  // namespace
