/*
 * Ties a uniquely named directory to an object's lifetime, so a test can build real file trees
 * that go away when the object leaves scope.
 */
#pragma once
// A fresh directory under the test temp dir, removed with everything in it.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace tessik::test {

class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = testing::TempDir() + "tessik-logging-XXXXXX";
        // mkdtemp replaces the six X characters in place, so the pattern must be writable and is
        // copied to path_ only afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~ScratchDirectory() {
        // With an error_code, a failed removal is dropped instead of being thrown out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace tessik::test
