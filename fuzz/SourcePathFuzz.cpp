// The source column of the log: any path a build may record, shortened and padded.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include <spdlog/details/log_msg.h>

#include "Require.hpp"
#include "tessik/logging/SourceFileFormatter.hpp"
#include "tessik/logging/SourcePath.hpp"

using tessik::fuzz::require;

namespace {

std::string_view text(const spdlog::memory_buf_t& buffer) { return {buffer.data(), buffer.size()}; }

bool hasSeparator(std::string_view s) { return s.find_first_of("/\\") != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Source paths are C strings: everything after a NUL is not part of them.
    const std::string path(reinterpret_cast<const char*>(data), size);
    const char* cPath = path.c_str();
    const std::string relative = logging::relativeToRoot(cPath);

    spdlog::memory_buf_t shortened;
    logging::shortenSourcePath(cPath, shortened);
    require(!hasSeparator(text(shortened)), "a short form has no directory separators");
    // Every rule writes at most the path's own characters, bar the letter and dot of "tessik-".
    require(shortened.size() <= relative.size() + 2, "a short form is never longer than its path");

    spdlog::memory_buf_t again;
    logging::shortenSourcePath(cPath, again);
    require(text(again) == text(shortened), "shortening depends on the path alone");

    spdlog::memory_buf_t abbreviated;
    logging::abbreviatePath(path, abbreviated);
    require(!hasSeparator(text(abbreviated)) && abbreviated.size() <= path.size(),
            "an abbreviation keeps initials and the base name");

    // The whole column: the short form, padded to at least 30 characters.
    logging::currentSourceFile = cPath;
    spdlog::memory_buf_t column;
    const spdlog::details::log_msg message;
    std::tm time{};
    logging::SourceFileFormatter().format(message, time, column);
    logging::currentSourceFile = "";
    const std::string_view written = text(column);
    const std::string_view expectedStart = *cPath != '\0' ? text(shortened) : std::string_view();
    require(written.starts_with(expectedStart), "the column starts with the short form");
    require(written.size() == std::max<std::size_t>(expectedStart.size(), logging::sourceColumnWidth) &&
                written.substr(expectedStart.size()).find_first_not_of(' ') == std::string_view::npos,
            "the column is padded with spaces to 30, never cut");
    return 0;
}
