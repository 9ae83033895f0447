#pragma once
// A picture as a standalone SVG document: world coordinates go in unchanged under one
// transform that flips y, so the file reads like the world it shows.

#include <string>

#include "sim/services/Picture.hpp"

namespace tessik::sim {

// Longer side of the drawing, in pixels.
inline constexpr float kSvgSize = 800.0f;

std::string toSvg(const Picture& picture);

}  // namespace tessik::sim
