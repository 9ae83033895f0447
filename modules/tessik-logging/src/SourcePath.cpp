/*
 * Turns a source path into the short form shown in a log line's source column, and supplies the
 * bare file name for threshold lookups. shortenSourcePath first makes the path relative to the
 * repository root, then picks a form: the part below "tessik/", a "tessik-<name>" package, or
 * every directory cut to its initial. The root is found by walking up from the working directory,
 * once per process. Output is appended to the caller's buffer, after whatever it already holds.
 */
#include "tessik/logging/SourcePath.hpp"

#include <algorithm>
#include <system_error>

namespace logging {
namespace {

constexpr bool isSeparator(char c) { return c == '/' || c == '\\'; }

void append(spdlog::memory_buf_t& out, std::string_view text) {
    out.append(text.data(), text.data() + text.size());
}

void append(spdlog::memory_buf_t& out, char c) { out.push_back(c); }

}  // namespace

std::string_view baseName(std::string_view path) {
    const auto last = path.find_last_of("/\\");
    return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::optional<std::string> findRepoRootFrom(const std::filesystem::path& start) {
    for (auto dir = start.lexically_normal();; dir = dir.parent_path()) {
        std::error_code error;  // a directory that cannot be inspected just counts as "no .git here"
        // The link itself is inspected, not its target, so a plain file or a dangling link named
        // .git marks the root too.
        if (std::filesystem::exists(std::filesystem::symlink_status(dir / ".git", error))) {
            auto root = dir.string();
            std::replace(root.begin(), root.end(), '\\', '/');
            return root;
        }
        // The top directory is its own parent, and so is an empty path; without this test the walk
        // would not end there.
        if (dir == dir.parent_path()) {
            return std::nullopt;
        }
    }
}

// The working directory of the first call decides; changing it later does not move the root.
const std::optional<std::string>& findRepoRoot() {
    // Never destroyed: log lines written while the process exits still need it.
    static const auto* const root = [] {
        std::error_code error;
        const auto cwd = std::filesystem::current_path(error);
        return new std::optional<std::string>(error ? std::nullopt : findRepoRootFrom(cwd));
    }();
    return *root;
}

std::string stripRoot(std::string path, std::string_view root) {
    if (root.empty()) {
        return path;
    }
    // The separator check keeps siblings whole: root "/a/repo" must not cut "/a/repo-old/x.cpp".
    if (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/') {
        return path.substr(root.size() + 1);
    }
    if (path == root) {
        return ".";
    }
    return path;
}

std::string relativeToRoot(const char* path) {
    std::string copy = path ? path : "";
    std::replace(copy.begin(), copy.end(), '\\', '/');
    // Only absolute paths can sit under the root; the root is looked up on first need.
    if (copy.empty() || copy.front() != '/') {
        return copy;
    }
    const auto& root = findRepoRoot();
    return root ? stripRoot(std::move(copy), *root) : copy;
}

void abbreviatePath(std::string_view path, spdlog::memory_buf_t& out) {
    const auto last = path.find_last_of("/\\");
    if (last == std::string_view::npos) {
        append(out, path);
        return;
    }
    std::size_t begin = 0;
    while (begin < last) {
        const auto end = std::min(path.find_first_of("/\\", begin), last);
        const auto component = path.substr(begin, end - begin);
        if (!component.empty() && component != ".") {
            append(out, component.front());
            append(out, '.');
        }
        begin = end + 1;
    }
    append(out, path.substr(last + 1));
}

void shortenSourcePath(const char* path, spdlog::memory_buf_t& out) {
    const std::string relative = relativeToRoot(path);
    const std::string_view s = relative;

    // Tested before the package form, so "modules/tessik-logging/include/tessik/logging/Log.hpp"
    // becomes "l.Log.hpp".
    if (const auto at = s.find("tessik/"); at != std::string_view::npos) {
        // Below "tessik/": every directory by its initial, the file name whole.
        const auto rest = s.substr(at + 7);
        bool first = true;
        std::size_t begin = 0;
        while (begin <= rest.size()) {
            auto end = begin;
            while (end < rest.size() && !isSeparator(rest[end])) {
                ++end;
            }
            const auto component = rest.substr(begin, end - begin);
            if (!component.empty()) {
                if (!first) {
                    append(out, '.');
                }
                first = false;
                const bool isDirectory = end < rest.size();
                append(out, isDirectory ? component.substr(0, 1) : component);
            }
            begin = end + 1;
        }
        return;
    }

    if (const auto at = s.find("tessik-"); at != std::string_view::npos) {
        // A package directory "tessik-<name>": its initial and the file name.
        const auto next = at + 7;
        // Without a name after the dash, s[next] below would be a separator or lie past the end.
        if (next == s.size() || isSeparator(s[next])) {
            abbreviatePath(s, out);
            return;
        }
        // Directories between package and file are dropped: "modules/tessik-devio/src/Analog.cpp"
        // becomes "d.Analog.cpp".
        append(out, s[next]);
        append(out, '.');
        append(out, baseName(s));
        return;
    }

    abbreviatePath(s, out);
}

}  // namespace logging
