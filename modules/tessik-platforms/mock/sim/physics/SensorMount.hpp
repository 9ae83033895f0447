#pragma once
// Where a simulated analog sensor sits on the robot and what it senses.

#include <cstdint>
#include <string>

namespace tessik::sim {

enum class SensorKind : std::uint8_t {
    LineSensor = 0,      // reads 0 over a floor line, 1023 elsewhere
    DistanceSensor = 1,  // infrared distance along a ray, through a fixed calibration curve
};

struct SensorMount {
    SensorKind kind = SensorKind::DistanceSensor;
    std::string name;     // the user's label for the sensor ("front left IR"); not read by the simulator
    float mountX = 0.0f;  // cm forward in the chassis frame
    float mountY = 0.0f;  // cm to the left in the chassis frame
    // Descriptive only, for drawing the robot and for the user's own checks: the
    // simulated floor is flat and a distance ray is one line.
    float mountZ = 0.0f;       // cm above the floor
    float fieldOfView = 0.0f;  // rad, full opening angle of the real sensor's beam
    float mountAngle = 0.0f;   // rad, viewing direction relative to the robot's heading
    float range = 80.0f;       // cm, farthest distance a distance sensor sees
    // Reading counts: the spread (standard deviation) of the noise on each reading,
    // drawn from the simulator's seed; 0 reads exactly.
    float noise = 0.0f;
};

}  // namespace tessik::sim
