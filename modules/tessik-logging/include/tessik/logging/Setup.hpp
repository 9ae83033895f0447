#pragma once
// The logger behind logging::write: console and rotating file sinks sharing one line
// pattern, flushed at warn and every 3 seconds.

#include <cstddef>

namespace logging {

inline constexpr const char* logDirectory = ".ostrel/logs";  // under the working directory
inline constexpr const char* logFileName = "tessik.log";
inline constexpr std::size_t maxLogFileSize = 5 * 1024 * 1024;
inline constexpr std::size_t rotatedLogFiles = 3;

// Creates the log directory, the sinks and the default logger "core", then logs where
// the files go. Throws when the directory or the file cannot be made.
void initialize();

// Runs initialize() the first time any thread gets here; threads arriving meanwhile wait
// for it. A set-up that threw is not retried: later calls use the library's own logger.
void setUpOnce();

// The lowest level the console shows (a logging::Level; trace, everything, by default).
// Takes effect at once, before or after set-up; the file keeps every line either way.
void setConsoleLevel(int level);

}  // namespace logging
