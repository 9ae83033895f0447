/*
 * Checks the version test against a fixed compiled version of 3.13, one generated test per table
 * row, so the verdicts do not depend on the interpreter installed.
 */
#include "InterpreterVersion.hpp"

#include <gtest/gtest.h>

namespace {

struct VersionCase {
    const char* runtime;
    bool accepted;
};

class InterpreterVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(InterpreterVersionTest, AcceptsOnlyTheCompiledMinorVersion) {
    // The runtime text is streamed into the failure message because a bare true or false would not
    // tell which row failed.
    EXPECT_EQ(tessik::bindings::interpreterVersionCompatible("3.13", GetParam().runtime), GetParam().accepted)
        << GetParam().runtime;
}

// "3.13" alone passes because the character after the prefix is the terminating null, not a digit;
// "3.130" fails on its last 0, while "3.1" and the empty text already fail the prefix comparison.
INSTANTIATE_TEST_SUITE_P(Versions, InterpreterVersionTest,
                         ::testing::Values(VersionCase{"3.13.0 (main, Jun 2025)", true},
                                           VersionCase{"3.13.5", true},
                                           VersionCase{"3.13 ", true},
                                           VersionCase{"3.13", true},
                                           VersionCase{"3.12.4 (main)", false},
                                           VersionCase{"3.14.0", false},
                                           VersionCase{"3.130", false},
                                           VersionCase{"3.1", false},
                                           VersionCase{"", false}));

}  // namespace
