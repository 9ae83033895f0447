// Pictures of any run: a robot of any name and size in any world, with a trail, a pose
// and wall contacts of any numbers (huge, infinite, not a number), drawn and written as
// SVG.
//
// Invariants: the picture is made with bounded work (libFuzzer's timeout catches a loop
// that does not end) and a bounded number of marks; every mark and the frame are finite;
// the SVG is well-formed UTF-8 with no character XML forbids, and apart from the caption
// (which reports the pose as it is) it holds no number a reader cannot parse.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "Require.hpp"
#include "sim/services/Picture.hpp"
#include "sim/services/SvgWriter.hpp"

using namespace tessik::sim;
using tessik::fuzz::require;

namespace {

// Any float, with the special values as likely as any other.
float anyFloat(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0: return std::numeric_limits<float>::infinity();
        case 1: return -std::numeric_limits<float>::infinity();
        case 2: return std::numeric_limits<float>::quiet_NaN();
        case 3: return in.ConsumeFloatingPoint<float>();  // anywhere in the float range
        default: return in.ConsumeFloatingPointInRange(-500.0f, 500.0f);
    }
}

SimPose anyPose(FuzzedDataProvider& in) { return {anyFloat(in), anyFloat(in), anyFloat(in)}; }

DriveConfig anyRobot(FuzzedDataProvider& in) {
    DriveConfig config;
    config.name = in.ConsumeRandomLengthString(64);
    config.footprintWidth = anyFloat(in);
    config.footprintLength = anyFloat(in);
    config.pivotX = anyFloat(in);
    config.pivotY = anyFloat(in);
    config.world.width = anyFloat(in);
    config.world.height = anyFloat(in);
    for (int shapes = in.ConsumeIntegralInRange(0, 8); shapes > 0; --shapes) {
        config.world.shapes.push_back({static_cast<ShapeKind>(in.ConsumeIntegralInRange<std::uint8_t>(0, 2)),
                                       anyFloat(in), anyFloat(in), anyFloat(in), anyFloat(in), anyFloat(in)});
    }
    for (int mounts = in.ConsumeIntegralInRange(0, 4); mounts > 0; --mounts) {
        SensorMount mount;
        mount.kind = static_cast<SensorKind>(in.ConsumeIntegralInRange<std::uint8_t>(0, 2));
        mount.mountX = anyFloat(in);
        mount.mountY = anyFloat(in);
        mount.mountAngle = anyFloat(in);
        mount.range = in.ConsumeFloatingPointInRange(0.0f, 500.0f);
        config.sensors[in.ConsumeIntegralInRange<std::uint8_t>(0, 5)] = mount;
    }
    if (in.ConsumeBool()) {
        config.startPoses.push_back({"start", anyPose(in)});
    }
    return config;
}

bool isFinite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Well-formed UTF-8 of characters XML allows.
bool wellFormedXmlText(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') {
                return false;
            }
            ++at;
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || at + length > text.size()) {
            return false;
        }
        std::uint32_t code = lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
            code == 0xFFFF) {
            return false;
        }
        at += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const DriveConfig config = anyRobot(in);
    PictureRun run;
    run.pose = anyPose(in);
    run.seconds = in.ConsumeBool() ? -1.0 : static_cast<double>(anyFloat(in));
    const bool manyContacts = in.ConsumeBool();
    // Long trails as repeats of a few poses, so that thinning is reached on small inputs.
    const auto repeat = in.ConsumeIntegralInRange<std::size_t>(1, 3000);
    for (int poses = in.ConsumeIntegralInRange(0, 16); poses > 0; --poses) {
        run.trail.insert(run.trail.end(), repeat, anyPose(in));
        if (manyContacts) {
            run.contacts.insert(run.contacts.end(), repeat / 4, Point{anyFloat(in), anyFloat(in)});
        }
    }

    const Picture picture = buildPicture(config, run);
    require(std::isfinite(picture.minX) && std::isfinite(picture.maxX) && std::isfinite(picture.minY) &&
                std::isfinite(picture.maxY) && picture.minX < picture.maxX && picture.minY < picture.maxY,
            "the frame is finite and not empty");
    require(picture.marks.size() < kTrailBands + kMaxContactMarks + 400, "the number of marks is bounded");
    std::size_t points = 0;
    for (const Mark& mark : picture.marks) {
        require(!mark.points.empty(), "every mark has a place");
        for (const Point& p : mark.points) {
            require(isFinite(p), "every point is finite");
        }
        require(std::isfinite(mark.radius) && std::isfinite(mark.strokeWidth) && std::isfinite(mark.fontSize),
                "every size is finite");
        points += mark.points.size();
    }
    require(points < kMaxTrailPoints + 2 * kTrailBands + 4 * kMaxContactMarks + 2000, "the points are bounded");

    const std::string svg = toSvg(picture);
    require(wellFormedXmlText(svg), "the SVG is UTF-8 of characters XML allows");
    const auto caption = svg.find("<text class=\"caption\"");
    const auto captionEnd = svg.find("</text>", caption);
    require(caption != std::string::npos && captionEnd != std::string::npos, "the caption is one text");
    for (const std::string_view word : {"inf", "nan"}) {
        const std::string_view before(svg.data(), caption);
        const std::string_view after(svg.data() + captionEnd, svg.size() - captionEnd);
        require(before.find(word) == std::string_view::npos && after.find(word) == std::string_view::npos,
                "no number a reader cannot parse");
    }
    return 0;
}
