#include "tessik/logging/SourceFileFormatter.hpp"

#include "tessik/logging/SourcePath.hpp"

namespace logging {

thread_local constinit const char* currentSourceFile = "";

void SourceFileFormatter::format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& out) {
    const auto start = out.size();
    if (currentSourceFile != nullptr && *currentSourceFile != '\0') {
        shortenSourcePath(currentSourceFile, out);
    }
    // Padded, never cut: a long name pushes the rest of the line to the right.
    for (auto written = out.size() - start; written < sourceColumnWidth; ++written) {
        out.push_back(' ');
    }
}

std::unique_ptr<spdlog::custom_flag_formatter> SourceFileFormatter::clone() const {
    return std::make_unique<SourceFileFormatter>();
}

}  // namespace logging
