/*
 * Writes a picture as one SVG string in a single pass over its marks. Shapes go out in world
 * centimetres inside a group whose transform scales and flips them, while text marks gather in a
 * second string that is appended once the group is closed. Marks are painted in their given order,
 * but texts come after all shapes and so lie on top. Every string taken from the picture passes
 * through xmlEscaped(), which decodes UTF-8 one code point at a time and replaces what XML can't
 * hold.
 */
#include "sim/services/SvgWriter.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include <fmt/format.h>

namespace tessik::sim {

namespace {

constexpr double kCaptionHeight = 28.0;  // px above the drawing
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The first byte tells the length and each further byte carries six bits. U+2407 takes three
// bytes: 0xE0 | 2, 0x80 | 0x10 and 0x80 | 0x07, which is E2 90 87. The code must be a valid code
// point, as nothing is checked here.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The code point starting at text[at] and its length in bytes; 0 bytes when the sequence
// is malformed (a stray continuation byte, a short or overlong sequence, a surrogate).
std::pair<std::uint32_t, std::size_t> decode(std::string_view text, std::size_t at) {
    // Unsigned, because a plain char may be signed and a byte of 0x80 or more would then be
    // negative and pass as ASCII below. `at` must lie inside the text.
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // The smallest code that needs this many bytes, which is how overlong forms are found: C0 AF
    // decodes to 0x2F, below the 0x80 that two bytes must reach, and is refused.
    std::uint32_t least = 0;
    if (lead < 0x80) {
        return {lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return {0, 0};
    }
    // Checked before the loop, so a sequence cut off by the end of the text is never read past it.
    if (at + length > text.size()) {
        return {0, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return {0, 0};
        }
        code = (code << 6) | (next & 0x3F);
    }
    // The lead bytes F5 to F7 pass the length test above but give codes beyond 0x10FFFF, so they
    // are refused only here.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {0, 0};
    }
    return {code, length};
}

// XML 1.0's Char production.
bool allowedInXml(std::uint32_t code) {
    // The last range needs no upper end, as decode() has already refused codes above 0x10FFFF.
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
}

// Adds attributes to a tag that the caller has opened and will close. Opacity is left out from 1
// up, where SVG's default already holds.
void writeStyle(std::string& out, const Mark& mark) {
    auto it = std::back_inserter(out);
    fmt::format_to(it, R"( fill="{}" stroke="{}")", xmlEscaped(mark.fill), xmlEscaped(mark.stroke));
    if (mark.stroke != "none") {
        fmt::format_to(it, R"( stroke-width="{:.3g}")", mark.strokeWidth);
    }
    if (mark.opacity < 1.0f) {
        fmt::format_to(it, R"( opacity="{:.3g}")", mark.opacity);
    }
    if (mark.dashed) {
        // Dashes follow the line's width, so they keep their look at any thickness: a width of 0.5
        // gives dashes of 2 and gaps of 1.5.
        fmt::format_to(it, R"( stroke-dasharray="{:.3g} {:.3g}")", mark.strokeWidth * 4, mark.strokeWidth * 3);
    }
    if (mark.rounded) {
        out += R"( stroke-linecap="round" stroke-linejoin="round")";
    }
}

// Needs at least one point, since a circle takes its centre from the first; toSvg() skips marks
// without points and handles texts itself. Any kind but circle and polygon comes out as an open
// polyline.
void writeShape(std::string& out, const Mark& mark) {
    auto it = std::back_inserter(out);
    if (mark.kind == MarkKind::Circle) {
        fmt::format_to(it, R"(<circle class="{}" cx="{:.2f}" cy="{:.2f}" r="{:.3g}")", xmlEscaped(mark.role),
                       mark.points.front().x, mark.points.front().y, mark.radius);
    } else {
        fmt::format_to(it, R"(<{} class="{}" points=")", mark.kind == MarkKind::Polygon ? "polygon" : "polyline",
                       xmlEscaped(mark.role));
        for (std::size_t i = 0; i < mark.points.size(); ++i) {
            fmt::format_to(it, "{}{:.2f},{:.2f}", i == 0 ? "" : " ", mark.points[i].x, mark.points[i].y);
        }
        out += '"';
    }
    writeStyle(out, mark);
    out += "/>\n";
}

}  // namespace

std::string xmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [code, length] = decode(text, at);
        // Only one byte is skipped, so good text right after a broken sequence survives: E2 90 41
        // gives two U+FFFD and then the letter A.
        if (length == 0) {
            out += kReplacement;
            ++at;
            continue;
        }
        at += length;
        switch (code) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (allowedInXml(code)) {
                appendUtf8(out, code);
            } else if (code < 0x20) {
                appendUtf8(out, 0x2400 + code);  // the control picture: NUL as U+2400, BEL as U+2407
            } else {
                // Reached by U+FFFE and U+FFFF, which are well-formed UTF-8 but not XML
                // characters.
                out += kReplacement;
            }
        }
    }
    return out;
}

std::string toSvg(const Picture& picture) {
    // In double, so that the frame of a far-flung picture neither overflows nor rounds away.
    const double width = std::max(static_cast<double>(picture.maxX) - picture.minX, 1e-3);
    // The floor of 0.001 cm keeps the scale below finite when the picture is a single point or has
    // no extent.
    const double height = std::max(static_cast<double>(picture.maxY) - picture.minY, 1e-3);
    // One scale for both axes keeps the proportions: 200 by 100 cm gives 4 px per cm, so 800 by
    // 400 px and, with the caption, 428 px high.
    const double scale = kSvgSize / std::max(width, height);  // px per cm
    const double pixelsWide = width * scale;
    const double pixelsHigh = height * scale + kCaptionHeight;

    std::string out;
    auto it = std::back_inserter(out);
    fmt::format_to(it,
                   R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0:.0f}" height="{1:.0f}" viewBox="0 0 {0:.2f} {1:.2f}">)"
                   "\n",
                   pixelsWide, pixelsHigh);
    out += R"(<rect width="100%" height="100%" fill="#ffffff"/>)" "\n";
    fmt::format_to(it,
                   R"(<text class="caption" x="8" y="19" font-family="sans-serif" font-size="14" fill="#333333">{}</text>)"
                   "\n",
                   xmlEscaped(picture.caption));
    // World cm in, pixels out, y pointing up.
    fmt::format_to(it,
                   R"svg(<g class="world" transform="translate(0 {:.2f}) scale({:.5g} {:.5g}) translate({:.2f} {:.2f})">)svg"
                   "\n",
                   kCaptionHeight, scale, -scale, -static_cast<double>(picture.minX), -static_cast<double>(picture.maxY));
    std::string texts;
    for (const Mark& mark : picture.marks) {
        if (mark.points.empty()) {
            continue;
        }
        if (mark.kind != MarkKind::Text) {
            writeShape(out, mark);
            continue;
        }
        // Texts stay upright, so they go outside the flipped group, in pixels.
        static constexpr const char* kAnchors[] = {"start", "middle", "end"};
        // Repeats the group's transform by hand. With minX -10, maxY 50 and 4 px per cm, a text at
        // (0, 40) lands at x = 10 * 4 = 40 and y = 28 + 10 * 4 = 68. The anchor's number picks the
        // word from kAnchors, so that list must keep the order of the enum.
        fmt::format_to(std::back_inserter(texts),
                       R"(<text class="{}" x="{:.1f}" y="{:.1f}" font-family="sans-serif" font-size="{:.3g}" )"
                       R"(text-anchor="{}" fill="{}">{}</text>)"
                       "\n",
                       xmlEscaped(mark.role), (mark.points.front().x - picture.minX) * scale,
                       kCaptionHeight + (picture.maxY - mark.points.front().y) * scale, mark.fontSize * scale,
                       kAnchors[static_cast<std::size_t>(mark.anchor)], xmlEscaped(mark.fill), xmlEscaped(mark.text));
    }
    out += "</g>\n";
    out += texts;
    out += "</svg>\n";
    return out;
}

}  // namespace tessik::sim
