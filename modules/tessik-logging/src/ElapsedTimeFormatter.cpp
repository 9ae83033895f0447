/*
 * Writes the elapsed-time column of a log line: the seconds since startTime, which initialize()
 * sets, cut to whole milliseconds.
 */
#include "tessik/logging/ElapsedTimeFormatter.hpp"

#include <iterator>

#include <fmt/format.h>

namespace logging {

std::optional<std::chrono::steady_clock::time_point> startTime;

void appendElapsed(std::chrono::nanoseconds elapsed, spdlog::memory_buf_t& out) {
    // The cast truncates, so 999'999 ns prints as 0.000; formatting the exact seconds would round
    // it up to 0.001.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    fmt::format_to(std::back_inserter(out), "{:>9.3f}s", static_cast<double>(milliseconds) / 1000.0);
}

void ElapsedTimeFormatter::format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& out) {
    const auto now = std::chrono::steady_clock::now();
    // Without a set-up (a formatter used on its own) the column counts from now.
    appendElapsed(now - startTime.value_or(now), out);
}

std::unique_ptr<spdlog::custom_flag_formatter> ElapsedTimeFormatter::clone() const {
    return std::make_unique<ElapsedTimeFormatter>();
}

}  // namespace logging
