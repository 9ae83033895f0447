#pragma once
// Captures what devices log while it lives: an extra sink on the default logger records
// each line's level, source path and message, without touching the log file.

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/callback_sink.h>
#include <spdlog/spdlog.h>

#include "tessik/logging/Log.hpp"
#include "tessik/logging/SourceFileFormatter.hpp"

namespace tessik::testing {

struct LogLine {
    int level = 0;
    std::string message;

    bool operator==(const LogLine&) const = default;
};

class LogCapture {
public:
    LogCapture() {
        logging::shouldLog(logging::info, "");  // the first log call sets the logger up
        sink = std::make_shared<spdlog::sinks::callback_sink_mt>([this](const spdlog::details::log_msg& msg) {
            // The sink runs inside logging::write, which names the caller's file.
            all.push_back({logging::currentSourceFile, {msg.level, std::string(msg.payload.begin(), msg.payload.end())}});
        });
        spdlog::default_logger()->sinks().push_back(sink);
    }

    ~LogCapture() { std::erase(spdlog::default_logger()->sinks(), sink); }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines logged from source files whose path ends with `sourceSuffix`, in order.
    std::vector<LogLine> from(std::string_view sourceSuffix) const {
        std::vector<LogLine> lines;
        for (const auto& [source, line] : all) {
            if (std::string_view(source).ends_with(sourceSuffix)) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    void clear() { all.clear(); }

private:
    std::vector<std::pair<std::string, LogLine>> all;
    std::shared_ptr<spdlog::sinks::sink> sink;
};

}  // namespace tessik::testing
