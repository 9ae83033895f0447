#include "sim/physics/WallGeometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "sim/physics/RayHit.hpp"

namespace tessik::sim {

namespace {

// Bounds are grown by this much, so rounding never leaves a wall out of a cell that a
// point on it falls into.
constexpr float kBoundsPad = 0.01f;
// Cells per wall at most (and a few more for tiny worlds), so a grid stays small.
constexpr std::size_t kCellsPerWall = 4;
constexpr double kEntriesPerWall = 8.0;
constexpr std::size_t kSpareCells = 64;

WallSegment prepared(const WorldShape& shape) {
    WallSegment segment{shape};
    const float dx = shape.x2 - shape.x1;
    const float dy = shape.y2 - shape.y1;
    segment.length = std::hypot(dx, dy);
    if (segment.length > 1e-6f) {
        segment.tangentX = dx / segment.length;
        segment.tangentY = dy / segment.length;
    }
    return segment;
}

// The solid of a wall from its centre line; its bounds from the segments drawn round it.
WallBox solid(const WorldShape& centreLine, float thickness, int shape, const std::vector<WallSegment>& segments,
              std::size_t first) {
    const float dx = centreLine.x2 - centreLine.x1;
    const float dy = centreLine.y2 - centreLine.y1;
    const float length = std::hypot(dx, dy);
    WallBox box;
    box.centerX = (centreLine.x1 + centreLine.x2) * 0.5f;
    box.centerY = (centreLine.y1 + centreLine.y2) * 0.5f;
    box.axisX = dx / length;
    box.axisY = dy / length;
    box.halfLength = length * 0.5f;
    box.halfThickness = thickness * 0.5f;
    box.shape = shape;
    box.firstSegment = static_cast<std::uint32_t>(first);
    box.segmentCount = static_cast<std::uint32_t>(segments.size() - first);
    box.minX = box.minY = std::numeric_limits<float>::max();
    box.maxX = box.maxY = std::numeric_limits<float>::lowest();
    for (std::size_t i = first; i < segments.size(); ++i) {
        for (const auto& [x, y] : {std::pair{segments[i].shape.x1, segments[i].shape.y1},
                                   std::pair{segments[i].shape.x2, segments[i].shape.y2}}) {
            box.minX = std::min(box.minX, x - kBoundsPad);
            box.minY = std::min(box.minY, y - kBoundsPad);
            box.maxX = std::max(box.maxX, x + kBoundsPad);
            box.maxY = std::max(box.maxY, y + kBoundsPad);
        }
    }
    return box;
}

}  // namespace

WallGeometry::WallGeometry(const SimWorld& world) {
    // The segments come from collisionSegments itself, one wall at a time, so they are
    // the same figures that it lists, in its order.
    for (std::size_t index = 0; index < world.shapes.size(); ++index) {
        const WorldShape& shape = world.shapes[index];
        if (shape.kind != ShapeKind::Wall) {
            continue;
        }
        const std::size_t first = segmentList.size();
        for (const WorldShape& segment : collisionSegments(SimWorld{0.0f, 0.0f, {shape}})) {
            segmentList.push_back(prepared(segment));
        }
        // A wall of no length has no extent: it stops nothing and no ray sees it.
        if (std::hypot(shape.x2 - shape.x1, shape.y2 - shape.y1) > 1e-6f) {
            const float thickness = segmentList.size() - first > 1 ? std::max(shape.thickness, 0.0f) : 0.0f;
            wallList.push_back(solid(shape, thickness, static_cast<int>(index), segmentList, first));
        }
    }
    const std::vector<WorldShape> border = collisionSegments(SimWorld{world.width, world.height, {}});
    for (std::size_t side = 0; side < border.size(); ++side) {
        const std::size_t first = segmentList.size();
        segmentList.push_back(prepared(border[side]));
        wallList.push_back(solid(border[side], 0.0f, static_cast<int>(world.shapes.size() + side), segmentList, first));
    }
    buildGrid();
}

WallGeometry WallGeometry::fromSegments(const std::vector<WorldShape>& segments) {
    WallGeometry geometry;
    for (std::size_t index = 0; index < segments.size(); ++index) {
        const std::size_t first = geometry.segmentList.size();
        geometry.segmentList.push_back(prepared(segments[index]));
        if (geometry.segmentList.back().length > 1e-6f) {
            geometry.wallList.push_back(
                solid(segments[index], 0.0f, static_cast<int>(index), geometry.segmentList, first));
        }
    }
    geometry.buildGrid();
    return geometry;
}

void WallGeometry::buildGrid() {
    visited.assign(wallList.size(), 0);
    if (wallList.empty()) {
        return;
    }
    Bounds all{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
               std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    // What the walls' cell entries come to in cells of size c, about: the cells a wall
    // passes along its length, those its thickness covers, and one more.
    double spans = 0.0;
    double areas = 0.0;
    for (const WallBox& wall : wallList) {
        all = {std::min(all.minX, wall.minX), std::min(all.minY, wall.minY), std::max(all.maxX, wall.maxX),
               std::max(all.maxY, wall.maxY)};
        spans += static_cast<double>(wall.maxX - wall.minX) + static_cast<double>(wall.maxY - wall.minY);
        areas += 4.0 * static_cast<double>(wall.halfLength) * static_cast<double>(wall.halfThickness);
    }
    const double walls = static_cast<double>(wallList.size());
    auto entriesAt = [&](double size) { return spans / size + areas / (size * size) + walls; };
    const float width = all.maxX - all.minX;
    const float height = all.maxY - all.minY;
    // About one wall per cell, with no more cells than a few per wall and no more entries
    // than a few per wall: walls that cross the whole arena share coarser cells instead of
    // each filling a row of fine ones.
    const double cellLimit = static_cast<double>(kCellsPerWall) * walls + static_cast<double>(kSpareCells);
    const double entryLimit = kEntriesPerWall * walls + static_cast<double>(kSpareCells);
    cellSize = std::max(std::sqrt(width * height / static_cast<float>(wallList.size())), 1.0f);
    auto cellsAcross = [this](float extent) { return std::max(1.0, std::ceil(static_cast<double>(extent / cellSize))); };
    while (cellsAcross(width) * cellsAcross(height) > cellLimit || entriesAt(cellSize) > entryLimit) {
        cellSize *= 1.5f;
    }
    columns = static_cast<int>(cellsAcross(width));
    rows = static_cast<int>(cellsAcross(height));
    originX = all.minX;
    originY = all.minY;

    // Count, then fill: each wall goes into the cells its solid passes through. The counts
    // are added up in 64 bits and checked before they index anything.
    std::vector<std::size_t> counts(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) + 1, 0);
    for (const WallBox& wall : wallList) {
        forCellsOf(wall, [&counts](std::size_t cell) { ++counts[cell + 1]; });
    }
    for (std::size_t cell = 1; cell < counts.size(); ++cell) {
        counts[cell] += counts[cell - 1];
    }
    if (counts.back() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error(fmt::format("the wall grid would hold {} entries, more than it can index", counts.back()));
    }
    cellStart.assign(counts.begin(), counts.end());
    cellWalls.resize(cellStart.back());
    std::vector<std::uint32_t> filled(cellStart.begin(), cellStart.end() - 1);
    for (std::uint32_t index = 0; index < wallList.size(); ++index) {
        forCellsOf(wallList[index], [&](std::size_t cell) { cellWalls[filled[cell]++] = index; });
    }
}

template <class Visit>
void WallGeometry::forCellsOf(const WallBox& wall, Visit&& visit) const {
    // The wall's solid grown by the pad, as a convex outline in double precision.
    const double along = static_cast<double>(wall.halfLength) + kBoundsPad;
    const double across = static_cast<double>(wall.halfThickness) + kBoundsPad;
    const double ax = wall.axisX;
    const double ay = wall.axisY;
    const double cx = wall.centerX;
    const double cy = wall.centerY;
    const std::array<std::array<double, 2>, 4> corners{{
        {cx + ax * along - ay * across, cy + ay * along + ax * across},
        {cx - ax * along - ay * across, cy - ay * along + ax * across},
        {cx - ax * along + ay * across, cy - ay * along - ax * across},
        {cx + ax * along + ay * across, cy + ay * along - ax * across},
    }};
    // A query finds its cell by float arithmetic; each row is taken a little wider than
    // its cells, so a point the query puts in the row lies in the band looked at here.
    const double slack = kBoundsPad + 4.0 * std::numeric_limits<float>::epsilon() *
                                          (std::fabs(static_cast<double>(originY)) +
                                           static_cast<double>(cellSize) * static_cast<double>(rows));
    for (int iy = cellY(wall.minY), last = cellY(wall.maxY); iy <= last; ++iy) {
        // The outer rows take everything beyond the grid, as cellY does.
        const double low = iy == 0 ? -std::numeric_limits<double>::infinity()
                                   : static_cast<double>(originY) + static_cast<double>(cellSize) * iy - slack;
        const double high = iy == rows - 1 ? std::numeric_limits<double>::infinity()
                                           : static_cast<double>(originY) + static_cast<double>(cellSize) * (iy + 1) + slack;
        // The x-extent of the outline inside the band: its corners in the band and the
        // points where its sides cross the band's edges.
        double minX = std::numeric_limits<double>::infinity();
        double maxX = -minX;
        auto take = [&minX, &maxX](double x) {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
        };
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const auto& [x1, y1] = corners[i];
            const auto& [x2, y2] = corners[(i + 1) % corners.size()];
            if (y1 >= low && y1 <= high) {
                take(x1);
            }
            for (const double edge : {low, high}) {
                if ((y1 < edge) != (y2 < edge) && std::isfinite(edge)) {
                    take(x1 + (x2 - x1) * (edge - y1) / (y2 - y1));
                }
            }
        }
        if (minX > maxX) {
            continue;
        }
        const std::size_t row = static_cast<std::size_t>(iy) * static_cast<std::size_t>(columns);
        const int to = cellX(static_cast<float>(std::min(maxX, static_cast<double>(wall.maxX))));
        for (int ix = cellX(static_cast<float>(std::max(minX, static_cast<double>(wall.minX)))); ix <= to; ++ix) {
            visit(row + static_cast<std::size_t>(ix));
        }
    }
}

int WallGeometry::cellX(float x) const {
    const float at = std::floor((x - originX) / cellSize);
    return at <= 0.0f ? 0 : at >= static_cast<float>(columns - 1) ? columns - 1 : static_cast<int>(at);
}

int WallGeometry::cellY(float y) const {
    const float at = std::floor((y - originY) / cellSize);
    return at <= 0.0f ? 0 : at >= static_cast<float>(rows - 1) ? rows - 1 : static_cast<int>(at);
}

std::uint32_t WallGeometry::nextMark() const {
    if (++mark == 0) {
        std::fill(visited.begin(), visited.end(), 0);
        mark = 1;
    }
    return mark;
}

void WallGeometry::wallsNear(const Bounds& area, std::vector<std::uint32_t>& near) const {
    near.clear();
    if (wallList.empty() || !(area.maxX >= originX && area.maxY >= originY &&
                              area.minX <= originX + cellSize * static_cast<float>(columns) &&
                              area.minY <= originY + cellSize * static_cast<float>(rows))) {
        return;
    }
    const std::uint32_t current = nextMark();
    const int x0 = cellX(area.minX);
    const int x1 = cellX(area.maxX);
    for (int iy = cellY(area.minY), y1 = cellY(area.maxY); iy <= y1; ++iy) {
        const std::size_t row = static_cast<std::size_t>(iy) * static_cast<std::size_t>(columns);
        for (std::size_t cell = row + static_cast<std::size_t>(x0); cell <= row + static_cast<std::size_t>(x1); ++cell) {
            forNewWalls(cell, current, [&](std::uint32_t index) {
                const WallBox& wall = wallList[index];
                if (area.meets({wall.minX, wall.minY, wall.maxX, wall.maxY})) {
                    near.push_back(index);
                }
            });
        }
    }
    // In index order, so nothing a caller does with them depends on the grid's cells.
    std::sort(near.begin(), near.end());
}

float WallGeometry::castRay(float x, float y, float c, float s, float range) const {
    float best = range;
    if (wallList.empty() || !(range >= 0.0f)) {
        return best;
    }
    // The part of the ray inside the grid.
    const float gridMaxX = originX + cellSize * static_cast<float>(columns);
    const float gridMaxY = originY + cellSize * static_cast<float>(rows);
    float enter = 0.0f;
    float leave = range;
    auto clip = [&enter, &leave](float from, float direction, float lo, float hi) {
        if (direction == 0.0f) {
            return from >= lo && from <= hi;
        }
        float a = (lo - from) / direction;
        float b = (hi - from) / direction;
        if (a > b) {
            std::swap(a, b);
        }
        enter = std::max(enter, a);
        leave = std::min(leave, b);
        return enter <= leave;
    };
    if (!clip(x, c, originX, gridMaxX) || !clip(y, s, originY, gridMaxY)) {
        return best;
    }
    int ix = cellX(x + c * enter);
    int iy = cellY(y + s * enter);
    const int stepX = c >= 0.0f ? 1 : -1;
    const int stepY = s >= 0.0f ? 1 : -1;
    constexpr float kNever = std::numeric_limits<float>::infinity();
    const float deltaX = c != 0.0f ? cellSize / std::fabs(c) : kNever;
    const float deltaY = s != 0.0f ? cellSize / std::fabs(s) : kNever;
    float nextX = c != 0.0f ? (originX + cellSize * static_cast<float>(ix + (c >= 0.0f ? 1 : 0)) - x) / c : kNever;
    float nextY = s != 0.0f ? (originY + cellSize * static_cast<float>(iy + (s >= 0.0f ? 1 : 0)) - y) / s : kNever;

    const std::uint32_t current = nextMark();
    while (true) {
        const std::size_t cell = static_cast<std::size_t>(iy) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(ix);
        forNewWalls(cell, current, [&](std::uint32_t index) {
            const WallBox& wall = wallList[index];
            for (std::uint32_t i = wall.firstSegment; i < wall.firstSegment + wall.segmentCount; ++i) {
                best = rayHit(x, y, c, s, segmentList[i].shape, best);
            }
        });
        // A hit inside this cell is nearer than anything in the cells beyond it.
        const float exit = std::min(nextX, nextY);
        if (best <= exit || exit > leave) {
            break;
        }
        if (nextX < nextY) {
            ix += stepX;
            nextX += deltaX;
            if (ix < 0 || ix >= columns) {
                break;
            }
        } else {
            iy += stepY;
            nextY += deltaY;
            if (iy < 0 || iy >= rows) {
                break;
            }
        }
    }
    return best;
}

}  // namespace tessik::sim
