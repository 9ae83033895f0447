/*
 * Checks the custom log columns as finished text. Durations go straight to appendElapsed, while
 * whole lines go through the formatter from makeLineFormatter and through its clone. formatLine
 * sets the two globals the custom flags read, startTime and currentSourceFile, before each line.
 * The expected strings include their padding, so they pin the column widths as well as the
 * contents.
 */
#include <chrono>
#include <ostream>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tessik/logging/ElapsedTimeFormatter.hpp"
#include "tessik/logging/LinePattern.hpp"
#include "tessik/logging/SourceFileFormatter.hpp"

namespace {

using namespace std::chrono_literals;

struct ElapsedCase {
    std::chrono::nanoseconds elapsed;
    const char* expected;
    friend void PrintTo(const ElapsedCase& c, std::ostream* os) { *os << c.elapsed.count() << " ns"; }
};

class ElapsedColumn : public testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedColumn, TruncatesToWholeMillisecondsRightAligned) {
    spdlog::memory_buf_t out;
    logging::appendElapsed(GetParam().elapsed, out);
    EXPECT_EQ(fmt::to_string(out), GetParam().expected);
}

// 3s - 500us is 2999.5 ms and must show 2.999, not 3.000. The last case needs ten characters where
// the column has nine, and so widens it.
INSTANTIATE_TEST_SUITE_P(Durations, ElapsedColumn,
                         testing::Values(ElapsedCase{0ns, "    0.000s"},
                                         ElapsedCase{999'999ns, "    0.000s"},
                                         ElapsedCase{1ms, "    0.001s"},
                                         ElapsedCase{1234ms, "    1.234s"},
                                         ElapsedCase{3s - 500us, "    2.999s"},
                                         ElapsedCase{99'999'999ms, "99999.999s"},
                                         // Wider, never cut.
                                         ElapsedCase{100'000s, "100000.000s"}));

struct LineCase {
    spdlog::level::level_enum level;
    const char* sourceFile;
    const char* levelColumn;
    const char* sourceColumn;
    friend void PrintTo(const LineCase& c, std::ostream* os) {
        *os << c.levelColumn << " from \"" << c.sourceFile << '"';
    }
};

// Formats one message with the given file as the current source.
std::string formatLine(spdlog::formatter& formatter, const LineCase& line) {
    // Reset for each line, because the layout in the test accepts only elapsed times below 10 ms.
    logging::startTime = std::chrono::steady_clock::now();
    logging::currentSourceFile = line.sourceFile;
    const spdlog::details::log_msg message(spdlog::source_loc{}, "core", line.level, "the message");
    spdlog::memory_buf_t out;
    formatter.format(message, out);
    // Cleared again so that a line formatted later on this thread does not show this file.
    logging::currentSourceFile = "";
    return fmt::to_string(out);
}

class LineLayout : public testing::TestWithParam<LineCase> {};

// The regex pins date, time and elapsed column by shape, since their values vary, and captures the
// rest of the line for an exact comparison.
TEST_P(LineLayout, HasFixedWidthColumnsBetweenBars) {
    // The elapsed column is ours, not the library's epoch seconds for E.
    const std::regex layout(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \|     0\.00\ds \| (.*)\n$)");
    const auto expected = std::string(GetParam().levelColumn) + " | " + GetParam().sourceColumn + " | the message";
    const auto formatter = logging::makeLineFormatter();
    // The console sink gets a clone: the custom flags must survive the copy.
    for (const auto& line : {formatLine(*formatter, GetParam()), formatLine(*formatter->clone(), GetParam())}) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, layout)) << line;
        EXPECT_EQ(match[1].str(), expected);
    }
}

// The level column is eight characters wide, the length of "critical", and the source column 30:
// "d.Analog.cpp" takes 12 and gets 18 blanks. The paths are relative, so shortening them does not
// look up the repository root and the results do not depend on the working directory.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineLayout,
    testing::Values(
        LineCase{spdlog::level::info, "", "info    ", "                              "},
        LineCase{spdlog::level::trace, "src/Log.cpp", "trace   ", "s.Log.cpp                     "},
        LineCase{spdlog::level::warn, "modules/tessik-devio/src/Analog.cpp", "warning ",
                 "d.Analog.cpp                  "},
        LineCase{spdlog::level::err, "modules/tessik-devio/src/Analog.cpp", "error   ",
                 "d.Analog.cpp                  "},
        // A name past 30 characters is kept whole and pushes the message right.
        LineCase{spdlog::level::critical, "tessik/an_unusually_long_source_file_name.cpp", "critical",
                 "an_unusually_long_source_file_name.cpp"}));

}  // namespace
