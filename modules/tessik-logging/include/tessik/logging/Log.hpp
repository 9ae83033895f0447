#pragma once
// The one way native code logs: a level, the caller's compile-time source path and a
// format string. The text is formatted only when the per-source threshold lets it through.

#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace logging {

enum Level : int { trace = 0, debug = 1, info = 2, warn = 3, error = 4, critical = 5, off = 6 };

// Sets the logger up on first use (throws if that fails), then applies the thresholds.
bool shouldLog(int level, const char* sourcePath);

// Emits an already formatted message through the default logger; consults no threshold.
void write(int level, const char* sourcePath, std::string_view message);

// Writes out what the default logger's sinks hold. Lines below warn otherwise wait for the
// periodic flush, so code about to end the process without a normal exit calls this first.
void flush();

inline void log(int level, const char* sourcePath, std::string_view message) {
    if (shouldLog(level, sourcePath)) {
        write(level, sourcePath, message);
    }
}

template <class... Args>
    requires(sizeof...(Args) > 0)
void log(int level, const char* sourcePath, fmt::format_string<Args...> format, Args&&... args) {
    if (shouldLog(level, sourcePath)) {
        const auto text = fmt::format(format, std::forward<Args>(args)...);
        write(level, sourcePath, text);
    }
}

}  // namespace logging

// Logs with the calling file's compile-time path, e.g. TESSIK_LOG(info, "port={}", port).
#define TESSIK_LOG(level, ...) ::logging::log(::logging::level, __FILE__, __VA_ARGS__)
