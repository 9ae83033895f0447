/*
 * Turns a robot's pose into what its analog sensors would read. The port picks the mount, whose
 * offset the pose carries into the world; from that spot a line sensor is tested against the floor
 * lines, while a distance sensor sends a ray to the prepared walls and puts its length through a
 * curve. Signals stay floats until the last step clamps and truncates them, so a caller can still
 * add noise in between.
 */
#include "sim/physics/Sensors.hpp"

#include <algorithm>
#include <cmath>

#include "sim/physics/Footprint.hpp"
#include "sim/physics/RayHit.hpp"

namespace tessik::sim {

float castRay(float x, float y, float angle, float range, const std::vector<WorldShape>& segments) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    float best = range;
    for (const WorldShape& segment : segments) {
        best = rayHit(x, y, c, s, segment, best);
    }
    return best;
}

namespace {

// k stays scaled by the squared length, so the division waits until the foot is known to lie
// between the ends. For (0,0)-(10,0) and the point (4,3), k is 40 of 100, the foot is (4,0) and
// the result is 3. A segment of no length has k = 0 and leaves at the first test, before it could
// divide by zero.
float distanceToSegment(float x, float y, const WorldShape& shape) {
    const float qx = x - shape.x1;
    const float qy = y - shape.y1;
    const float ex = shape.x2 - shape.x1;
    const float ey = shape.y2 - shape.y1;
    const float k = qx * ex + qy * ey;
    const float lengthSquared = ex * ex + ey * ey;
    if (k <= 0.0f) {
        return std::hypot(qx, qy);
    }
    if (k >= lengthSquared) {
        return std::hypot(x - shape.x2, y - shape.y2);
    }
    return std::hypot(x - (shape.x1 + ex * k / lengthSquared), y - (shape.y1 + ey * k / lengthSquared));
}

}  // namespace

bool isOnLine(const SimWorld& world, float x, float y) {
    for (const WorldShape& shape : world.shapes) {
        if (shape.kind != ShapeKind::Line) {
            continue;
        }
        // Measuring to the segment also rounds the line's ends, by half a width past each end
        // point.
        const float halfWidth = std::max(shape.thickness * 0.5f, 0.75f);
        if (halfWidth >= distanceToSegment(x, y, shape)) {
            return true;
        }
    }
    return false;
}

float distanceCurve(float distance, float range) {
    // The range test comes first: with a range of 5, a distance of 5 gives 275, not 727.5.
    if (distance >= range) {
        return 275.0f;  // nothing in view
    }
    if (distance >= 45.0f) {
        return 188.0f;
    }
    if (distance <= 3.0f) {
        return distance * 242.5f;
    }
    if (distance <= 10.0f) {
        return 727.5f;
    }
    // At 20 cm e is -0.3342, which gives 307.75 + 93.3 + 20.2, about 421.
    const float e = distance * 0.0444f - 1.2222f;
    return 307.75f - e * 279.3f + e * e * 180.9f;
}

std::uint16_t toReading(float signal) {
    // The negated test also turns NaN into 0.
    if (!(signal > 0.0f)) {
        return 0;
    }
    // The clamp must precede the cast: converting a float that does not fit in 16 bits is
    // undefined.
    return static_cast<std::uint16_t>(std::min(signal, 1023.0f));
}

std::uint16_t distanceReading(float distance, float range) { return toReading(distanceCurve(distance, range)); }

float distanceReach(const DriveConfig& robot, const WallGeometry& walls, const SimPose& pose, const SensorMount& mount) {
    const SimPose spot = chassisPoint(pose, robot, mount.mountX, mount.mountY);
    const float direction = mount.mountAngle + pose.heading;
    return walls.castRay(spot.x, spot.y, std::cos(direction), std::sin(direction), mount.range);
}

std::optional<float> sensorSignal(const DriveConfig& robot, const WallGeometry& walls, const SimPose& pose,
                                  std::uint8_t port) {
    const auto found = robot.sensors.find(port);
    if (found == robot.sensors.end()) {
        return std::nullopt;
    }
    const SensorMount& mount = found->second;
    switch (mount.kind) {
    case SensorKind::LineSensor: {
        const SimPose spot = chassisPoint(pose, robot, mount.mountX, mount.mountY);
        // Neither the walls nor the mount's angle matter here.
        return isOnLine(robot.world, spot.x, spot.y) ? 0.0f : 1023.0f;
    }
    case SensorKind::DistanceSensor:
        return distanceCurve(distanceReach(robot, walls, pose, mount), mount.range);
    }
    return std::nullopt;  // unknown kinds give no reading
}

std::optional<std::uint16_t> sensorReading(const DriveConfig& robot, const WallGeometry& walls, const SimPose& pose,
                                           std::uint8_t port) {
    const auto signal = sensorSignal(robot, walls, pose, port);
    if (!signal) {
        return std::nullopt;
    }
    return toReading(*signal);
}

std::optional<std::uint16_t> sensorReading(const DriveConfig& robot, const SimPose& pose, std::uint8_t port) {
    return sensorReading(robot, WallGeometry(robot.world), pose, port);
}

}  // namespace tessik::sim
