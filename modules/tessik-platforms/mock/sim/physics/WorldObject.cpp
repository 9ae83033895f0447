/*
 * Computes a scripted obstacle's pose directly from the time, with no state kept between calls: it
 * measures the closed loop, reduces the distance travelled to one lap, then walks the legs.
 */
#include "sim/physics/WorldObject.hpp"

#include <cmath>

namespace tessik::sim {

SimPose scriptedPose(const WorldObject& object, double time) {
    // The negated comparisons also send NaN to the start pose.
    if (object.path.empty() || !(object.speed > 0.0f) || !(time > 0.0)) {
        return object.start;
    }
    // The closed loop start -> path... -> start, in double so that a long run's
    // position along it does not lose centimetres to rounding.
    auto corner = [&](std::size_t i) {
        const std::size_t at = i % (object.path.size() + 1);
        return at == 0 ? PathPoint{object.start.x, object.start.y} : object.path[at - 1];
    };
    const std::size_t corners = object.path.size() + 1;
    double loop = 0.0;
    for (std::size_t i = 0; i < corners; ++i) {
        loop += std::hypot(double{corner(i + 1).x} - corner(i).x, double{corner(i + 1).y} - corner(i).y);
    }
    if (!(loop > 0.0)) {
        return object.start;
    }
    // With start (0,0), one point (30,0) and speed 10, time 4 gives 40 of 60: 10 into the way
    // back, so x = 20.
    double along = std::fmod(time * object.speed, loop);
    for (std::size_t i = 0; i < corners; ++i) {
        const PathPoint a = corner(i);
        const PathPoint b = corner(i + 1);
        const double leg = std::hypot(double{b.x} - a.x, double{b.y} - a.y);
        // Repeated points make zero-length legs, which must not reach the division.
        if (along <= leg && leg > 0.0) {
            const double f = along / leg;
            return {static_cast<float>(a.x + f * (double{b.x} - a.x)), static_cast<float>(a.y + f * (double{b.y} - a.y)),
                    object.start.heading};
        }
        along -= leg;
    }
    // Reached only if rounding leaves a remainder after the last leg, where the loop closes.
    return object.start;
}

}  // namespace tessik::sim
