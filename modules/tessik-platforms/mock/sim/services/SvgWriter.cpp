#include "sim/services/SvgWriter.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

namespace tessik::sim {

namespace {

constexpr float kCaptionHeight = 28.0f;  // px above the drawing

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

void writeStyle(std::string& out, const Mark& mark) {
    auto it = std::back_inserter(out);
    fmt::format_to(it, R"( fill="{}" stroke="{}")", escaped(mark.fill), escaped(mark.stroke));
    if (mark.stroke != "none") {
        fmt::format_to(it, R"( stroke-width="{:.3g}")", mark.strokeWidth);
    }
    if (mark.opacity < 1.0f) {
        fmt::format_to(it, R"( opacity="{:.3g}")", mark.opacity);
    }
    if (mark.dashed) {
        fmt::format_to(it, R"( stroke-dasharray="{:.3g} {:.3g}")", mark.strokeWidth * 4, mark.strokeWidth * 3);
    }
    if (mark.rounded) {
        out += R"( stroke-linecap="round" stroke-linejoin="round")";
    }
}

void writeMark(std::string& out, const Mark& mark) {
    auto it = std::back_inserter(out);
    if (mark.kind == MarkKind::Circle) {
        if (mark.points.empty()) {
            return;
        }
        fmt::format_to(it, R"(<circle class="{}" cx="{:.2f}" cy="{:.2f}" r="{:.3g}")", escaped(mark.role),
                       mark.points.front().x, mark.points.front().y, mark.radius);
    } else {
        fmt::format_to(it, R"(<{} class="{}" points=")", mark.kind == MarkKind::Polygon ? "polygon" : "polyline",
                       escaped(mark.role));
        for (std::size_t i = 0; i < mark.points.size(); ++i) {
            fmt::format_to(it, "{}{:.2f},{:.2f}", i == 0 ? "" : " ", mark.points[i].x, mark.points[i].y);
        }
        out += '"';
    }
    writeStyle(out, mark);
    out += "/>\n";
}

}  // namespace

std::string toSvg(const Picture& picture) {
    const float width = std::max(picture.maxX - picture.minX, 1e-3f);
    const float height = std::max(picture.maxY - picture.minY, 1e-3f);
    const float scale = kSvgSize / std::max(width, height);  // px per cm
    const float pixelsWide = width * scale;
    const float pixelsHigh = height * scale + kCaptionHeight;

    std::string out;
    auto it = std::back_inserter(out);
    fmt::format_to(it,
                   R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0:.0f}" height="{1:.0f}" viewBox="0 0 {0:.2f} {1:.2f}">)"
                   "\n",
                   pixelsWide, pixelsHigh);
    out += R"(<rect width="100%" height="100%" fill="#ffffff"/>)" "\n";
    fmt::format_to(it, R"(<text x="8" y="19" font-family="sans-serif" font-size="14" fill="#333333">{}</text>)" "\n",
                   escaped(picture.caption));
    // World cm in, pixels out, y pointing up.
    fmt::format_to(it, R"svg(<g transform="translate(0 {:.2f}) scale({:.5g} {:.5g}) translate({:.3f} {:.3f})">)svg" "\n",
                   kCaptionHeight, scale, -scale, -picture.minX, -picture.maxY);
    for (const Mark& mark : picture.marks) {
        writeMark(out, mark);
    }
    out += "</g>\n</svg>\n";
    return out;
}

}  // namespace tessik::sim
