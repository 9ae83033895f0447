#pragma once
// The "%E" column: seconds since logging was set up, e.g. "    1.234s".

#include <chrono>
#include <memory>
#include <optional>

#include <spdlog/pattern_formatter.h>

namespace logging {

// The zero of the column; set once by initialize() before the formatters exist.
extern std::optional<std::chrono::steady_clock::time_point> startTime;

// Appends `elapsed` truncated to whole milliseconds as "{:>9.3f}s" (wider past 99999.999 s).
void appendElapsed(std::chrono::nanoseconds elapsed, spdlog::memory_buf_t& out);

class ElapsedTimeFormatter final : public spdlog::custom_flag_formatter {
public:
    // Reads the clock now: the message's own timestamp is not used.
    void format(const spdlog::details::log_msg& msg, const std::tm& time, spdlog::memory_buf_t& out) override;
    std::unique_ptr<spdlog::custom_flag_formatter> clone() const override;
};

}  // namespace logging
