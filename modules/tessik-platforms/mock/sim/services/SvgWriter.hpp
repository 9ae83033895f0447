#pragma once
// A picture as a standalone SVG document: world coordinates go in unchanged under one
// transform that flips y (the group of class "world", which a replay draws into), so
// the file reads like the world it shows; texts are placed in pixels, upright.

#include <string>
#include <string_view>

#include "sim/services/Picture.hpp"

namespace tessik::sim {

// Longer side of the drawing, in pixels.
inline constexpr float kSvgSize = 800.0f;

std::string toSvg(const Picture& picture);

// `text` as XML character data or an attribute value: markup characters escaped, every
// character XML does not allow (control characters, malformed UTF-8) shown as a stand-in
// (U+2400 + code for a C0 control, U+FFFD otherwise), so the document stays well-formed.
std::string xmlEscaped(std::string_view text);

}  // namespace tessik::sim
