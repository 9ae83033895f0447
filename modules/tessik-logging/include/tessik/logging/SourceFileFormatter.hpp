#pragma once
// The "%*" column: the short name of the file that issued the message, at least 30 wide.

#include <memory>

#include <spdlog/pattern_formatter.h>

namespace logging {

// The source path of the message being written on this thread; "" outside logging::write.
extern thread_local constinit const char* currentSourceFile;

inline constexpr std::size_t sourceColumnWidth = 30;

class SourceFileFormatter final : public spdlog::custom_flag_formatter {
public:
    // Reads currentSourceFile, not the message's source location.
    void format(const spdlog::details::log_msg& msg, const std::tm& time, spdlog::memory_buf_t& out) override;
    std::unique_ptr<spdlog::custom_flag_formatter> clone() const override;
};

}  // namespace logging
