#pragma once
// The objects' outlines as walls (see appendOutline), for contacts, bump and distance
// sensors.
//
// Kept in two indexes so that a pushed object does not make every step outline all the
// others anew: one of the objects that rest, made again only when one of them moves or
// another comes to rest, and one of the objects on the move, small, made again after
// every step that moved them. Queries look in both; what they answer is what one index
// of every outline would.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/physics/BumpMount.hpp"
#include "sim/physics/Contact.hpp"
#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/ObjectState.hpp"
#include "sim/physics/SimPose.hpp"
#include "sim/physics/WallGeometry.hpp"
#include "sim/physics/World.hpp"
#include "sim/physics/WorldObject.hpp"

namespace tessik::sim {

class ObjectOutlines {
public:
    // Outlines the objects where `states` has them, whatever was outlined before.
    void reset(const std::vector<WorldObject>& objects, const std::vector<ObjectState>& states);
    // Follows the objects after a step moved some of them: those in `changed` (in any
    // order), the others' states being as at the last call.
    void refresh(const std::vector<WorldObject>& objects, const std::vector<ObjectState>& states,
                 const std::vector<std::size_t>& changed);

    bool empty() const { return resting.walls.empty() && moving.walls.empty(); }

    // Adds to `contacts` the objects the footprint at `pose` touches (wall -1, object its
    // index; its deepest touch each), in the order of the objects, while `contacts` holds
    // fewer than kMaxContacts. `near` is scratch space.
    void addContacts(const SimPose& pose, const DriveConfig& robot, std::vector<std::uint32_t>& near,
                     std::vector<WallContact>& contacts);
    // How far the distance sensor `mount` sees before an object, up to `reach` (cm).
    float distanceReach(const DriveConfig& robot, const SimPose& pose, const SensorMount& mount, float reach) const;
    // Whether the bump sensor `mount` touches an object (see bumperTouches).
    bool bumps(const DriveConfig& robot, const BumpMount& mount, const SimPose& pose,
               const std::vector<WallContact>& contacts, std::vector<std::uint32_t>& near) const;

private:
    struct Index {
        WallGeometry walls;
        std::vector<int> objectOfWall;  // the object of each wall
    };
    // Outlines into `index` the objects `which`, ascending, where `states` has them.
    void outline(Index& index, const std::vector<std::size_t>& which, const std::vector<WorldObject>& objects,
                 const std::vector<ObjectState>& states);
    // Sorts the objects between the indexes as `states` has them resting or not, and
    // outlines both.
    void outlineAll(const std::vector<WorldObject>& objects, const std::vector<ObjectState>& states);

    Index resting;
    Index moving;
    std::vector<char> inResting;   // by object: whether `resting` outlines it
    std::vector<std::size_t> restingObjects;  // those `resting` outlines, ascending
    std::vector<std::size_t> movingObjects;   // the others, ascending
    std::vector<SimPose> outlinedAt;  // by object: the pose its outline was made at
    std::vector<WallContact> found;   // scratch
};

}  // namespace tessik::sim
