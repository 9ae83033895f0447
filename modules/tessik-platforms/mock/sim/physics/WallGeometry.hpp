#pragma once
// The world's walls prepared once per world for motion, contacts and distance sensors:
// the wall segments with their directions and lengths, every wall as a solid box for
// the full overlap test, and a uniform grid that finds the walls near a place without
// looking at the far ones. Queries allocate nothing.
//
// Not thread-safe, like the simulator that owns it: a query marks the walls it has
// visited in a scratch table.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/physics/World.hpp"

namespace tessik::sim {

// One zero-thickness segment of collisionSegments, in its order, with what every test needs.
struct WallSegment {
    WorldShape shape;
    float tangentX = 1.0f;  // unit direction from the first to the second point (when length > 1e-6)
    float tangentY = 0.0f;
    float length = 0.0f;
};

// A wall as a solid: a thin wall is a box of no thickness, a thick one the rectangle
// around its centre line, each arena side a thin wall.
struct WallBox {
    float centerX = 0.0f;  // cm
    float centerY = 0.0f;
    float axisX = 1.0f;  // unit, along the wall
    float axisY = 0.0f;
    float halfLength = 0.0f;     // along the axis
    float halfThickness = 0.0f;  // across it; 0 for a thin wall
    float minX = 0.0f;           // bounds, cm
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    int shape = 0;  // index in world.shapes; the arena sides are shapes.size() + 0..3 (bottom, right, top, left)
    std::uint32_t firstSegment = 0;  // its segments in WallGeometry::segments()
    std::uint32_t segmentCount = 0;
};

// An axis-aligned rectangle, cm.
struct Bounds {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;

    Bounds grown(float by) const { return {minX - by, minY - by, maxX + by, maxY + by}; }
    bool meets(const Bounds& other) const {
        return minX <= other.maxX && other.minX <= maxX && minY <= other.maxY && other.minY <= maxY;
    }
};

class WallGeometry {
public:
    // The most walls a world may hold (checkWorld refuses more). The grid keeps a few
    // entries per wall, however long the walls, so this bounds its memory too.
    static constexpr std::size_t kWallLimit = 1'000'000;

    WallGeometry() = default;
    explicit WallGeometry(const SimWorld& world);
    // Each segment a thin wall of its own (shape = its index), for callers that hold segments.
    static WallGeometry fromSegments(const std::vector<WorldShape>& segments);

    const std::vector<WallSegment>& segments() const { return segmentList; }
    const std::vector<WallBox>& walls() const { return wallList; }
    bool empty() const { return segmentList.empty(); }
    // How many (cell, wall) entries the grid holds: a few per wall.
    std::size_t gridEntries() const { return cellWalls.size(); }

    // Puts into `near` (cleared first), each once and in order, the index of every wall whose solid
    // meets `area`, and of no wall whose bounds miss it; some listed walls may pass near
    // the area without meeting it. `near` keeps its capacity, so a reused list stops allocating.
    void wallsNear(const Bounds& area, std::vector<std::uint32_t>& near) const;

    // Distance from (x, y) along the unit direction (c, s) to the nearest segment, or
    // `range` when none is nearer; the same figure as castRay over segments(), found by
    // walking the grid cells the ray passes.
    float castRay(float x, float y, float c, float s, float range) const;

private:
    void addWall(const WallBox& box);
    void buildGrid();
    // Calls visit(cell) for each grid cell the wall's solid (grown by a little) passes through.
    template <class Visit>
    void forCellsOf(const WallBox& wall, Visit&& visit) const;
    int cellX(float x) const;
    int cellY(float y) const;
    std::uint32_t nextMark() const;
    // Calls visit(index) for each wall of the cell that query `current` has not visited yet.
    template <class Visit>
    void forNewWalls(std::size_t cell, std::uint32_t current, Visit&& visit) const {
        for (std::uint32_t at = cellStart[cell]; at < cellStart[cell + 1]; ++at) {
            const std::uint32_t index = cellWalls[at];
            if (visited[index] != current) {
                visited[index] = current;
                visit(index);
            }
        }
    }

    std::vector<WallSegment> segmentList;
    std::vector<WallBox> wallList;

    // Uniform grid over the walls' bounds: the walls of cell (ix, iy) are
    // cellWalls[cellStart[iy * columns + ix] .. cellStart[iy * columns + ix + 1]).
    float originX = 0.0f;
    float originY = 0.0f;
    float cellSize = 1.0f;
    int columns = 0;
    int rows = 0;
    std::vector<std::uint32_t> cellStart;
    std::vector<std::uint32_t> cellWalls;
    // Which query last visited each wall, so a wall in several cells is seen once.
    mutable std::vector<std::uint32_t> visited;
    mutable std::uint32_t mark = 0;
};

}  // namespace tessik::sim
