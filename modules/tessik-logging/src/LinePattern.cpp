#include "tessik/logging/LinePattern.hpp"

#include "tessik/logging/ElapsedTimeFormatter.hpp"
#include "tessik/logging/SourceFileFormatter.hpp"

namespace logging {

std::unique_ptr<spdlog::pattern_formatter> makeLineFormatter() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local);
    // Flags are registered before the pattern is compiled; ours take precedence over the built-in E.
    formatter->add_flag<ElapsedTimeFormatter>('E').add_flag<SourceFileFormatter>('*').set_pattern(linePattern);
    return formatter;
}

}  // namespace logging
