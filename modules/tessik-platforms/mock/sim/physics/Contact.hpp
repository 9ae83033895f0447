#pragma once
// Where the robot touches walls: the contacts of the footprint at a pose, the starts of
// contact over a run, and the question a bump sensor asks of them (does this part of
// the outline touch a wall).
//
// A wall touches the footprint when some part of the footprint lies within
// kContactTolerance of it, the wall taken as its outline grown by that much along its
// length and across it (so at a wall's corner the reach is up to 1.4 times as far).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/SimPose.hpp"
#include "sim/physics/WallGeometry.hpp"

namespace tessik::sim {

inline constexpr float kContactTolerance = 0.05f;     // cm
inline constexpr std::size_t kMaxContacts = 16;       // walls touched at once that are listed
inline constexpr std::size_t kMaxContactEvents = 1000;  // starts of contact kept, the newest

struct WallContact {
    // Index of the wall in world.shapes; the arena's sides follow the shapes, as
    // shapes.size() + 0, 1, 2, 3 for the bottom (y = 0), right, top and left side.
    int wall = 0;
    float x = 0.0f;  // world cm: the middle of the part of the footprint's outline that touches
    float y = 0.0f;
    // The same point, and the two ends of the touching part of the outline, in the robot's
    // frame: cm forward of and to the left of the pose point.
    float robotX = 0.0f;
    float robotY = 0.0f;
    float fromX = 0.0f;
    float fromY = 0.0f;
    float toX = 0.0f;
    float toY = 0.0f;
    float depth = 0.0f;  // cm the footprint reaches into the wall; 0 or less when it only touches
    // The object touched (its index in world.objects), with `wall` -1; -1 for a wall.
    int object = -1;
};

struct ContactEvent {
    double time = 0.0;  // simulated s since the simulator was made
    float x = 0.0f;     // world cm, as WallContact
    float y = 0.0f;
    int wall = 0;  // as WallContact
    int object = -1;  // as WallContact
};

// The walls the footprint at `pose` touches, by wall index (at most kMaxContacts), into
// `contacts`; `near` is scratch space. Neither allocates once it has room.
void findContacts(const SimPose& pose, const DriveConfig& robot, const WallGeometry& walls,
                  std::vector<std::uint32_t>& near, std::vector<WallContact>& contacts);

// The part [enter, leave] (0 <= enter <= leave <= 1) of the segment from p to q (world cm)
// within kContactTolerance of `wall`, as above; false when no part is.
bool clipToContact(const WallBox& wall, float px, float py, float qx, float qy, float& enter, float& leave);

// Whether the part of the footprint's outline between the robot-frame points a and b
// (cm forward and left of the pose point) touches a wall, given the contacts of now.
bool touchesBetween(const std::vector<WallContact>& contacts, float ax, float ay, float bx, float by);

// The starts of contact of one run: how many there were, and the newest kMaxContactEvents.
class ContactLog {
public:
    ContactLog() { ring.reserve(kMaxContactEvents); }

    void record(const ContactEvent& event);
    std::uint64_t count() const { return total; }
    std::vector<ContactEvent> events() const;  // oldest first

private:
    std::vector<ContactEvent> ring;
    std::size_t oldest = 0;  // once the ring is full
    std::uint64_t total = 0;
};

}  // namespace tessik::sim
