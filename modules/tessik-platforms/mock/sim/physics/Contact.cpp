/*
 * Works out which walls a robot's rectangular outline touches and where. findContacts takes nearby
 * walls from WallGeometry, keeps those the footprint reaches within the tolerance, and has
 * contactWith clip the four outline edges against each one through clipToContact. The ends of the
 * touching part are stored in the robot's frame, and touchesBetween measures against those, so its
 * list must belong to the current pose. ContactLog shares no state with this: it is a ring that
 * overwrites its oldest event once full.
 */
#include "sim/physics/Contact.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "sim/physics/Footprint.hpp"
#include "sim/physics/Separation.hpp"

namespace tessik::sim {

namespace {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

float distanceToSegment(Point p, Point a, Point b) {
    const float ex = b.x - a.x;
    const float ey = b.y - a.y;
    const float lengthSquared = ex * ex + ey * ey;
    // A zero-length segment, such as a contact at a single point, takes k = 0 and is measured as
    // the point a.
    const float k = lengthSquared > 0.0f ? std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / lengthSquared, 0.0f, 1.0f)
                                         : 0.0f;
    return std::hypot(p.x - (a.x + ex * k), p.y - (a.y + ey * k));
}

// Positive when b lies to the left of the line from o to a, negative to the right, zero on it.
float cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

float segmentDistance(Point a, Point b, Point c, Point d) {
    const float abc = cross(a, b, c);
    const float abd = cross(a, b, d);
    const float cda = cross(c, d, a);
    const float cdb = cross(c, d, b);
    // The signs are strict, so segments that merely meet at an end or lie in line fall through to
    // the end distances, which come to 0 there too.
    if (((abc > 0.0f && abd < 0.0f) || (abc < 0.0f && abd > 0.0f)) &&
        ((cda > 0.0f && cdb < 0.0f) || (cda < 0.0f && cdb > 0.0f))) {
        return 0.0f;  // they cross
    }
    // When two segments do not cross, their shortest gap has an end of one of them on it, so four
    // checks are enough.
    return std::min({distanceToSegment(a, c, d), distanceToSegment(b, c, d), distanceToSegment(c, a, b),
                     distanceToSegment(d, a, b)});
}

WallContact contactWith(const FootprintBox& box, const SimPose& pose, const WallBox& wall) {
    // Front left, rear left, rear right, front right: going round in order makes each neighbouring
    // pair an edge.
    const Point corners[4] = {
        {box.centerX + box.forwardX * box.halfLength + box.leftX * box.halfWidth,
         box.centerY + box.forwardY * box.halfLength + box.leftY * box.halfWidth},
        {box.centerX - box.forwardX * box.halfLength + box.leftX * box.halfWidth,
         box.centerY - box.forwardY * box.halfLength + box.leftY * box.halfWidth},
        {box.centerX - box.forwardX * box.halfLength - box.leftX * box.halfWidth,
         box.centerY - box.forwardY * box.halfLength - box.leftY * box.halfWidth},
        {box.centerX + box.forwardX * box.halfLength - box.leftX * box.halfWidth,
         box.centerY + box.forwardY * box.halfLength - box.leftY * box.halfWidth}};
    // The ends of the touching pieces of the outline's four edges.
    std::array<Point, 8> ends;
    std::size_t count = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const Point p = corners[i];
        const Point q = corners[(i + 1) % 4];
        float enter = 0.0f;
        float leave = 0.0f;
        if (clipToContact(wall, p.x, p.y, q.x, q.y, enter, leave)) {
            ends[count++] = {p.x + (q.x - p.x) * enter, p.y + (q.y - p.y) * enter};
            ends[count++] = {p.x + (q.x - p.x) * leave, p.y + (q.y - p.y) * leave};
        }
    }
    // A wall wholly inside the footprint touches no edge: it is where the wall is.
    Point from{wall.centerX, wall.centerY};
    Point to = from;
    // Below zero so that even a pair at distance 0 replaces the wall's centre.
    float widest = -1.0f;
    // The two ends farthest apart stand for the whole touching part. Round a corner that is a
    // chord: 3 cm on one edge and 4 cm on the next give ends 5 cm apart, with the middle inside
    // the outline.
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i; j < count; ++j) {
            const float apart = std::hypot(ends[i].x - ends[j].x, ends[i].y - ends[j].y);
            if (apart > widest) {
                widest = apart;
                from = ends[i];
                to = ends[j];
            }
        }
    }
    const float c = std::cos(pose.heading);
    const float s = std::sin(pose.heading);
    // Turns by minus the heading: with the pose at the origin facing +y, the world point (0, 10)
    // becomes (10, 0), 10 cm forward.
    auto inRobotFrame = [&](Point p) {
        const float dx = p.x - pose.x;
        const float dy = p.y - pose.y;
        return Point{dx * c + dy * s, dy * c - dx * s};
    };
    const Point middle{(from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f};
    const Point robotMiddle = inRobotFrame(middle);
    const Point robotFrom = inRobotFrame(from);
    const Point robotTo = inRobotFrame(to);
    return {wall.shape,   middle.x,   middle.y,   robotMiddle.x,          robotMiddle.y, robotFrom.x,
            robotFrom.y, robotTo.x, robotTo.y, overlapDepth(box, wall)};
}

}  // namespace

void findContacts(const SimPose& pose, const DriveConfig& robot, const WallGeometry& walls,
                  std::vector<std::uint32_t>& near, std::vector<WallContact>& contacts) {
    contacts.clear();
    if (walls.walls().empty()) {
        return;
    }
    const FootprintBox box = footprintBox(pose, robot);
    // Without the growth, a wall just outside the bounds but within the tolerance could be missed.
    walls.wallsNear(footprintBounds(box).grown(kContactTolerance), near);
    for (const std::uint32_t index : near) {
        const WallBox& wall = walls.walls()[index];
        // The cap applies in the order of `near`, before the sort below.
        if (contacts.size() < kMaxContacts && overlapDepth(box, wall, kContactTolerance) >= 0.0f) {
            contacts.push_back(contactWith(box, pose, wall));
        }
    }
    std::sort(contacts.begin(), contacts.end(),
              [](const WallContact& a, const WallContact& b) { return a.wall < b.wall; });
}

bool touchesBetween(const std::vector<WallContact>& contacts, float ax, float ay, float bx, float by) {
    return std::any_of(contacts.begin(), contacts.end(), [&](const WallContact& contact) {
        return segmentDistance({ax, ay}, {bx, by}, {contact.fromX, contact.fromY}, {contact.toX, contact.toY}) <=
               kContactTolerance;
    });
}

// Liang-Barsky clipping of p + s (q - p), 0 <= s <= 1, in the wall's frame, against the wall
// grown by the tolerance.
bool clipToContact(const WallBox& wall, float px0, float py0, float qx, float qy, float& enter, float& leave) {
    const float px = px0 - wall.centerX;
    const float py = py0 - wall.centerY;
    const float dx = qx - px0;
    const float dy = qy - py0;
    // Along the wall and across it.
    const float from[2] = {px * wall.axisX + py * wall.axisY, py * wall.axisX - px * wall.axisY};
    const float delta[2] = {dx * wall.axisX + dy * wall.axisY, dy * wall.axisX - dx * wall.axisY};
    const float half[2] = {wall.halfLength + kContactTolerance, wall.halfThickness + kContactTolerance};
    // Starts from the whole segment; each axis can only narrow it.
    enter = 0.0f;
    leave = 1.0f;
    for (int axis = 0; axis < 2; ++axis) {
        // Running parallel to this pair of sides, the segment is either outside them throughout or
        // not limited by them, and dividing would blow up.
        if (std::fabs(delta[axis]) < 1e-9f) {
            if (std::fabs(from[axis]) > half[axis]) {
                return false;
            }
            continue;
        }
        // From -10 with delta 20 and half 5, the segment enters at 0.25 and leaves at 0.75. A
        // negative delta gives the two in reverse, hence the swap.
        float a = (-half[axis] - from[axis]) / delta[axis];
        float b = (half[axis] - from[axis]) / delta[axis];
        if (a > b) {
            std::swap(a, b);
        }
        enter = std::max(enter, a);
        leave = std::min(leave, b);
    }
    return enter <= leave;
}

void ContactLog::record(const ContactEvent& event) {
    ++total;
    if (ring.size() < kMaxContactEvents) {
        ring.push_back(event);
        return;
    }
    ring[oldest] = event;
    oldest = (oldest + 1) % kMaxContactEvents;
}

std::vector<ContactEvent> ContactLog::events() const {
    // Until the ring is full `oldest` is 0 and the second part is empty. After 1002 events it is
    // 2, so slots 2 to 999 come first, then 0 and 1.
    std::vector<ContactEvent> ordered(ring.begin() + static_cast<std::ptrdiff_t>(oldest), ring.end());
    ordered.insert(ordered.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(oldest));
    return ordered;
}

}  // namespace tessik::sim
