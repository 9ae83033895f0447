/*
 * Gives the same raw level to ThresholdTable::passes and to toLibraryLevel, and pins how the two
 * differ on values outside the known levels. The table compares plain numbers, while the
 * conversion turns an unknown value into info.
 */
#include <ostream>

#include <gtest/gtest.h>

#include "tessik/logging/LibraryLevel.hpp"
#include "tessik/logging/ThresholdTable.hpp"

namespace {

struct LevelCase {
    int level;
    bool passesDefaultThreshold;  // the delivered table: info for every file
    spdlog::level::level_enum libraryLevel;
    friend void PrintTo(const LevelCase& c, std::ostream* os) { *os << "level " << c.level; }
};

class Levels : public testing::TestWithParam<LevelCase> {};

TEST_P(Levels, ThresholdComparesTheRawValueWhileTheLibraryLevelFallsBackToInfo) {
    // A fresh table rather than the shared thresholds(), so levels set elsewhere in the process
    // cannot change the answers.
    const logging::ThresholdTable delivered;
    EXPECT_EQ(delivered.passes(GetParam().level, "/r/src/Motor.cpp"), GetParam().passesDefaultThreshold);
    EXPECT_EQ(logging::toLibraryLevel(GetParam().level), GetParam().libraryLevel);
}

// 1000 passes because it is above info, though it would be written as info; -1 maps to info as
// well but is held back as a number below it.
INSTANTIATE_TEST_SUITE_P(Values, Levels,
                         testing::Values(LevelCase{logging::trace, false, spdlog::level::trace},
                                         LevelCase{logging::debug, false, spdlog::level::debug},
                                         LevelCase{logging::info, true, spdlog::level::info},
                                         LevelCase{logging::warn, true, spdlog::level::warn},
                                         LevelCase{logging::error, true, spdlog::level::err},
                                         LevelCase{logging::critical, true, spdlog::level::critical},
                                         LevelCase{logging::off, true, spdlog::level::off},
                                         LevelCase{7, true, spdlog::level::info},
                                         LevelCase{1000, true, spdlog::level::info},
                                         LevelCase{-1, false, spdlog::level::info}));

}  // namespace
