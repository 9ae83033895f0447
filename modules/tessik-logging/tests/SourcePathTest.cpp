/*
 * Pins how source paths are turned into the names a log shows and how the checkout root is found.
 * Two tables drive the pure string functions, shortenSourcePath and stripRoot, one row per test.
 * The tests of findRepoRootFrom build real directory trees in a ScratchDirectory, because the
 * search looks at the file system. relativeToRoot is checked partly against the checkout the test
 * was compiled in, and that test skips itself when there is none.
 */
#include "tessik/logging/SourcePath.hpp"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "ScratchDirectory.hpp"

namespace {

// shortenSourcePath appends to a caller's buffer; this wrapper gives it an empty one per call, so
// the result holds nothing but the short form.
std::string shortened(const char* path) {
    spdlog::memory_buf_t out;
    logging::shortenSourcePath(path, out);
    return fmt::to_string(out);
}

struct ShortenCase {
    const char* path;
    const char* expected;
    // GoogleTest finds this friend through argument-dependent lookup and shows the path in the
    // parameter's description.
    friend void PrintTo(const ShortenCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }
};

class ShortenSourcePath : public testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenSourcePath, WritesTheShortForm) {
    EXPECT_EQ(shortened(GetParam().path), GetParam().expected) << GetParam().path;
}

// Two rows worth tracing: "../src/file.cpp" reads as the initial "." of "..", a separating ".",
// then "s." and "file.cpp", while "dir/" yields "d." followed by an empty file name.
INSTANTIATE_TEST_SUITE_P(
    Paths, ShortenSourcePath,
    testing::Values(
        // Below "tessik/": directory initials, then the file name.
        ShortenCase{"tessik/devio/motor/Motor", "d.m.Motor"},
        ShortenCase{"x/tessik/Motor.cpp", "Motor.cpp"},
        ShortenCase{"tessik//devio//Motor.cpp", "d.Motor.cpp"},
        // "tessik/" decides even when "tessik-" comes first.
        ShortenCase{"modules/tessik-logging/include/tessik/logging/Log.hpp", "l.Log.hpp"},
        // "tessik-<name>": the initial of the name and the base name, nothing in between.
        ShortenCase{"modules/tessik-devio/src/Analog", "d.Analog"},
        ShortenCase{"modules/tessik-platforms/mock/imu/src/MPU9250", "p.MPU9250"},
        ShortenCase{"modules\\tessik-devio\\src\\Analog.cpp", "d.Analog.cpp"},
        // "tessik-" with nothing after it falls back to the generic form.
        ShortenCase{"a/tessik-/b/file.cpp", "a.t.b.file.cpp"},
        ShortenCase{"src/tessik-", "s.tessik-"},
        // Generic form: "." and empty components vanish, ".." stays.
        ShortenCase{"src/x/./y/file", "s.x.y.file"},
        ShortenCase{"src//x/file.cpp", "s.x.file.cpp"},
        ShortenCase{"../src/file.cpp", "..s.file.cpp"},
        ShortenCase{"dir/", "d."},
        ShortenCase{"file.cpp", "file.cpp"},
        ShortenCase{"", ""}));

struct StripCase {
    const char* path;
    const char* root;
    const char* expected;
    friend void PrintTo(const StripCase& c, std::ostream* os) {
        *os << '"' << c.path << "\" under \"" << c.root << '"';
    }
};

class StripRoot : public testing::TestWithParam<StripCase> {};

TEST_P(StripRoot, RemovesOnlyAWholeRootDirectory) {
    const auto& [path, root, expected] = GetParam();
    EXPECT_EQ(logging::stripRoot(path, root), expected) << path << " under " << root;
}

// "/r/xy/b.cpp" begins with the characters of "/r/x", but the next one is "y" and not a separator,
// so the path must come back whole. A path equal to the root becomes "." and an empty root strips
// nothing.
INSTANTIATE_TEST_SUITE_P(Paths, StripRoot,
                         testing::Values(StripCase{"/r/tessik-x/a/b.cpp", "/r/tessik-x", "a/b.cpp"},
                                         StripCase{"/r/x", "/r/x", "."},
                                         StripCase{"/r/xy/b.cpp", "/r/x", "/r/xy/b.cpp"},
                                         StripCase{"/other/b.cpp", "/r", "/other/b.cpp"},
                                         StripCase{"/r/b.cpp", "", "/r/b.cpp"}));

TEST(SourcePath, RootStrippingKeepsACheckoutNamedTessikFromDecidingTheShortForm) {
    // Unstripped, the checkout's own "tessik-" comes first and would give "w.Analog.cpp".
    const auto relative =
        logging::stripRoot("/home/tessik-work/modules/tessik-devio/src/Analog.cpp", "/home/tessik-work");
    // Stripping leaves "modules/tessik-devio/src/Analog.cpp", so the first "tessik-" is now the
    // module's and supplies the "d".
    EXPECT_EQ(shortened(relative.c_str()), "d.Analog.cpp");
}

TEST(SourcePath, RelativeToRootTurnsBackslashesAndLeavesRelativePathsAlone) {
    EXPECT_EQ(logging::relativeToRoot("a\\b/c.cpp"), "a/b/c.cpp");
    EXPECT_EQ(logging::relativeToRoot("C:\\src\\x.cpp"), "C:/src/x.cpp");
    EXPECT_EQ(logging::relativeToRoot(nullptr), "");
}

TEST(SourcePath, RelativeToRootStripsTheCheckoutThisTestRunsIn) {
    const auto& root = logging::findRepoRoot();
    // __FILE__ is whatever path the compiler was given, possibly a relative one. The added "/"
    // keeps a sibling such as "/r/x2" from counting as inside "/r/x".
    if (!root || !std::string_view(__FILE__).starts_with(*root + "/")) {
        GTEST_SKIP() << "not run from inside the checkout";
    }
    EXPECT_EQ(logging::relativeToRoot(__FILE__), "modules/tessik-logging/tests/SourcePathTest.cpp");
    EXPECT_EQ(logging::relativeToRoot(root->c_str()), ".");
}

TEST(SourcePath, BaseNameEndsAtEitherSeparator) {
    EXPECT_EQ(logging::baseName("a/b\\c.cpp"), "c.cpp");
    EXPECT_EQ(logging::baseName("a\\b/c.cpp"), "c.cpp");
    EXPECT_EQ(logging::baseName("c.cpp"), "c.cpp");
    EXPECT_EQ(logging::baseName("a/"), "");
}

enum class GitEntry { directory, file, danglingLink };

void PrintTo(GitEntry entry, std::ostream* os) {
    *os << (entry == GitEntry::directory ? "directory" : entry == GitEntry::file ? "file" : "dangling link");
}

class FindRepoRoot : public testing::TestWithParam<GitEntry> {
protected:
    // GoogleTest builds a new fixture for every parameter, so a .git entry made for one kind
    // cannot be found by the next.
    tessik::test::ScratchDirectory scratch;
};

TEST_P(FindRepoRoot, FindsANearestGitEntryOfAnyKind) {
    namespace fs = std::filesystem;
    const auto top = scratch.path() / "repo";
    fs::create_directories(top / "a" / "b");
    const auto git = top / ".git";
    switch (GetParam()) {
        case GitEntry::directory:
            fs::create_directory(git);
            break;
        case GitEntry::file:
            // The temporary stream closes at the end of this statement, so the file is complete
            // before the search runs.
            std::ofstream(git) << "gitdir: elsewhere\n";
            break;
        case GitEntry::danglingLink:
            // The target is never created, so an existence test that follows links would miss this
            // entry.
            fs::create_symlink(top / "missing", git);
            break;
    }
    // The start is normalised first: "." and ".." do not count as directories to search.
    EXPECT_EQ(logging::findRepoRootFrom(top / "a" / "." / "b" / ".." / "b"), top.string());
    // The starting directory itself is searched, not just its parents.
    EXPECT_EQ(logging::findRepoRootFrom(top), top.string());
}

INSTANTIATE_TEST_SUITE_P(Kinds, FindRepoRoot,
                         testing::Values(GitEntry::directory, GitEntry::file, GitEntry::danglingLink));

TEST(FindRepoRootWithoutGit, FindsNothingInsideTheTree) {
    tessik::test::ScratchDirectory scratch;
    const auto nested = scratch.path() / "a" / "b";
    std::filesystem::create_directories(nested);
    const auto root = logging::findRepoRootFrom(nested);
    // The temp directory may itself lie below some repository, so a root found further up is
    // accepted; only one at or below the scratch directory fails the test.
    EXPECT_FALSE(root && root->starts_with(scratch.path().string()));
}

}  // namespace
