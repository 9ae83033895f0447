#pragma once
// Short, stable names for source files in the log's source column: the project root
// is stripped, then the path is abbreviated to initials plus the file name.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/common.h>

namespace logging {

// The text after the last '/' or '\' (the whole path when it has no separator).
std::string_view baseName(std::string_view path);

// The nearest directory at or above `start` (normalised lexically) that holds an entry
// named ".git"; empty when there is none up to the file-system root.
std::optional<std::string> findRepoRootFrom(const std::filesystem::path& start);

// findRepoRootFrom(current working directory), computed on the first call only.
const std::optional<std::string>& findRepoRoot();

// `path` without the prefix "root/", "." for the root itself, else unchanged.
std::string stripRoot(std::string path, std::string_view root);

// `path` with '\' turned into '/', relative to the project root when it is absolute.
std::string relativeToRoot(const char* path);

// Appends the short form of `path`, e.g. ".../modules/tessik-devio/src/Analog.cpp" -> "d.Analog.cpp".
void shortenSourcePath(const char* path, spdlog::memory_buf_t& out);

// Appends the initials of the directories and the whole base name: "src/x/./y/f" -> "s.x.y.f".
void abbreviatePath(std::string_view path, spdlog::memory_buf_t& out);

}  // namespace logging
