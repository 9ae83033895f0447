#pragma once
// The layout of every log line: date, elapsed time, level, source file, message.

#include <memory>

#include <spdlog/pattern_formatter.h>

namespace logging {

inline constexpr const char* linePattern = "%Y-%m-%d %H:%M:%S | %E | %^%-8l%$ | %* | %v";

// A local-time formatter with the elapsed-time (E) and source-file (*) flags and linePattern.
std::unique_ptr<spdlog::pattern_formatter> makeLineFormatter();

}  // namespace logging
