#pragma once

#include <spdlog/common.h>

namespace logging {

// The library level of a logging::Level; values outside 0..6, and info (2), give info.
spdlog::level::level_enum toLibraryLevel(int level);

}  // namespace logging
