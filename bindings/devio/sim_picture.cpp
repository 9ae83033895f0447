// Pictures of a simulation: SVG from the native writer, PNG by drawing the same marks
// with matplotlib when it is importable (its object API, so no pyplot state is touched).

#include <algorithm>
#include <string>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "SimRegistration.hpp"
#include "sim/services/Picture.hpp"
#include "sim/services/Simulation.hpp"
#include "sim/services/SvgWriter.hpp"

namespace py = pybind11;
namespace sim = tessik::sim;
using namespace pybind11::literals;

namespace tessik::bindings::devio {

namespace {

// Draws a simulation's picture as SVG text or as a PNG and adds both to the Python Simulator
// class. registerSimPicture reopens that class, so Simulator must be bound on the module first.
// savePicture chooses the writer by the path's suffix; both writers start from the same
// simulation.picture(), so the two formats show the same marks. drawPng scales cm to inches,
// reserves a strip for the caption and replays the marks in order.
constexpr double kPngInches = 8.0;     // longer side of the drawing
constexpr double kCaptionInches = 0.35;

// Imports one matplotlib module at the time of the call, so the bindings load and SVG works
// without matplotlib. Errors other than ImportError pass through unchanged, which keeps a broken
// installation from being reported as a missing one.
py::module_ importForPng(const char* name) {
    try {
        return py::module_::import(name);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ImportError)) {
            throw;
        }
        // Sets the new ImportError with the first one as its cause; the throw below then picks up
        // the error that Python now holds.
        py::raise_from(e, PyExc_ImportError, "a PNG picture needs matplotlib; save it as .svg instead");
        throw py::error_already_set();
    }
}

void drawPng(const sim::Picture& picture, const py::object& path) {
    const py::module_ figures = importForPng("matplotlib.figure");
    const py::module_ agg = importForPng("matplotlib.backends.backend_agg");
    const py::module_ patches = importForPng("matplotlib.patches");

    // The floor of 1e-3 cm keeps the scale below from dividing by zero when the picture has no
    // extent.
    const double width = std::max(picture.maxX - picture.minX, 1e-3f);
    const double height = std::max(picture.maxY - picture.minY, 1e-3f);
    // One scale serves both directions. A picture of 200 x 100 cm gets 8 / 200 = 0.04 inches per
    // cm, so the drawing is 8 x 4 inches and the figure 4.35 high with the caption strip.
    const double inchesPerCm = kPngInches / std::max(width, height);
    const double drawWide = width * inchesPerCm;
    const double drawHigh = height * inchesPerCm;
    const double figureHigh = drawHigh + kCaptionInches;
    // matplotlib takes line widths and font sizes in points, 72 to the inch; at 0.04 inches per cm
    // that makes 2.88 points per cm.
    const double pointsPerCm = inchesPerCm * 72.0;

    py::object figure = figures.attr("Figure")("figsize"_a = py::make_tuple(drawWide, figureHigh), "dpi"_a = 100);
    // Creating the canvas attaches it to the figure, so the returned object need not be kept.
    agg.attr("FigureCanvasAgg")(figure);
    // The axes fill the figure from the bottom up to the caption strip: 4 / 4.35, about 0.92 of
    // the height, in the example above.
    py::object axes = figure.attr("add_axes")(py::make_tuple(0.0, 0.0, 1.0, drawHigh / figureHigh));
    axes.attr("set_xlim")(picture.minX, picture.maxX);
    axes.attr("set_ylim")(picture.minY, picture.maxY);
    axes.attr("set_aspect")("equal");
    axes.attr("set_axis_off")();
    // Names are plain text: a robot called "$x$" is not mathtext.
    figure.attr("text")(0.01, 1.0 - kCaptionInches * 0.5 / figureHigh, picture.caption, "fontsize"_a = 10,
                        "va"_a = "center", "color"_a = "#333333", "parse_math"_a = false);

    for (std::size_t order = 0; order < picture.marks.size(); ++order) {
        const sim::Mark& mark = picture.marks[order];
        // Circle and Text read the first point, which an empty list does not have.
        if (mark.points.empty()) {
            continue;
        }
        // matplotlib would put every line above every patch; the marks' own order decides.
        py::dict style("alpha"_a = mark.opacity, "linewidth"_a = mark.strokeWidth * pointsPerCm,
                       "linestyle"_a = mark.dashed ? "--" : "-", "zorder"_a = order);
        std::vector<py::tuple> points;
        for (const sim::Point& p : mark.points) {
            points.push_back(py::make_tuple(p.x, p.y));
        }
        switch (mark.kind) {
        case sim::MarkKind::Polygon:
            axes.attr("add_patch")(patches.attr("Polygon")(points, "closed"_a = true, "facecolor"_a = mark.fill,
                                                           "edgecolor"_a = mark.stroke, **style));
            break;
        // The radius stays in cm because a patch lives in data coordinates; only widths and font
        // sizes go through pointsPerCm.
        case sim::MarkKind::Circle:
            axes.attr("add_patch")(patches.attr("Circle")(points.front(), mark.radius, "facecolor"_a = mark.fill,
                                                          "edgecolor"_a = mark.stroke, **style));
            break;
        // Text takes its colour from the fill and does not use the style dict, so opacity, stroke
        // and dashes have no effect on it; zorder has to be passed again.
        case sim::MarkKind::Text: {
            // Indexed by the anchor's enum value, so the strings must stay in the enum's order and
            // cover each of its values.
            static constexpr const char* kAlign[] = {"left", "center", "right"};
            axes.attr("text")(mark.points.front().x, mark.points.front().y, mark.text,
                              "fontsize"_a = mark.fontSize * pointsPerCm, "color"_a = mark.fill,
                              "ha"_a = kAlign[static_cast<std::size_t>(mark.anchor)], "va"_a = "baseline",
                              "zorder"_a = order, "parse_math"_a = false);
            break;
        }
        case sim::MarkKind::Polyline: {
            py::list xs;
            py::list ys;
            for (const sim::Point& p : mark.points) {
                xs.append(p.x);
                ys.append(p.y);
            }
            // The cap applies to solid lines; a dashed one keeps matplotlib's own dash caps.
            const char* ends = mark.rounded ? "round" : "butt";
            axes.attr("plot")(xs, ys, "color"_a = mark.stroke, "solid_capstyle"_a = ends, "solid_joinstyle"_a = "round",
                              **style);
            break;
        }
        }
    }
    figure.attr("savefig")(path, "facecolor"_a = "white");
}

void savePicture(const sim::Simulation& simulation, const py::object& path) {
    const py::module_ os = py::module_::import("os");
    // Lower-cased, so "map.v2.PNG" gives ".png". A name without an extension gives an empty suffix
    // and ends in the ValueError below.
    const std::string suffix =
        py::str(os.attr("path").attr("splitext")(os.attr("fspath")(path))[py::int_(1)]).attr("lower")().cast<std::string>();
    if (suffix == ".svg") {
        // UTF-8 is named because write_text would otherwise use the locale's encoding, which may
        // not hold every robot name. An existing file is replaced.
        py::module_::import("pathlib").attr("Path")(path).attr("write_text")(sim::toSvg(simulation.picture()),
                                                                          "encoding"_a = "utf-8");
    } else if (suffix == ".png") {
        drawPng(simulation.picture(), path);
    } else {
        throw py::value_error("a picture is saved as .svg or .png, not '" + suffix + "'");
    }
}

}  // namespace

void registerSimPicture(py::module_& m) {
    py::class_<sim::Simulation>(m.attr("Simulator"))
        .def(
            "svg", [](const sim::Simulation& s) { return sim::toSvg(s.picture()); },
            "The picture as SVG text: the arena with axes in cm and a scale bar, the floor lines, the walls, the "
            "trail coloured by time, the wall contacts, the robot's footprint and sensors at its pose, and the "
            "start marker.")
        .def(
            "save_picture",
            [](const sim::Simulation& s, const py::object& path) {
                savePicture(s, path);
                return path;
            },
            py::arg("path"),
            "Writes the picture to `path`: SVG for a .svg path, PNG for .png (needs matplotlib). Returns `path`.");
}

}  // namespace tessik::bindings::devio
