#pragma once
// Which component of the angular velocity counts as the robot's turn rate, chosen by a
// short mode text such as "world_z", "-body_x" or "Yaw".

#include <array>
#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessik::devio::imu {

enum class TurnAxis : std::int32_t { WorldZ = 0, BodyX = 1, BodyY = 2, BodyZ = 3 };

struct TurnAxisMode {
    TurnAxis axis = TurnAxis::WorldZ;
    float sign = 1.0f;  // 1.0 or -1.0
};

// One leading '-' negates; then '-' and ' ' read as '_' and letters in any case.
// Throws std::invalid_argument quoting the text as given.
inline TurnAxisMode parseTurnAxisMode(std::string_view text) {
    TurnAxisMode mode;
    std::string name(text);
    if (!name.empty() && name.front() == '-') {
        name.erase(0, 1);
        mode.sign = -1.0f;
    }
    for (char& c : name) {
        c = (c == '-' || c == ' ') ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (name.empty() || name == "world_z" || name == "yaw" || name == "heading") {
        mode.axis = TurnAxis::WorldZ;
    } else if (name == "body_x" || name == "x") {
        mode.axis = TurnAxis::BodyX;
    } else if (name == "body_y" || name == "y") {
        mode.axis = TurnAxis::BodyY;
    } else if (name == "body_z" || name == "z") {
        mode.axis = TurnAxis::BodyZ;
    } else {
        throw std::invalid_argument("Invalid turn axis mode '" + std::string(text) +
                                    "'. Expected one of: [-]world_z, [-]body_x, [-]body_y, [-]body_z");
    }
    return mode;
}

// The canonical name of an axis; the sign is not part of it.
inline const char* turnAxisModeName(TurnAxis axis) {
    switch (axis) {
        case TurnAxis::BodyX: return "body_x";
        case TurnAxis::BodyY: return "body_y";
        case TurnAxis::BodyZ: return "body_z";
        default: return "world_z";
    }
}

// The picked component times the sign. World z reads the body's z component as it is:
// no frame rotation is applied.
inline float turnRate(const std::array<float, 3>& angularVelocity, TurnAxis axis, float sign) {
    switch (axis) {
        case TurnAxis::BodyX: return angularVelocity[0] * sign;
        case TurnAxis::BodyY: return angularVelocity[1] * sign;
        default: return angularVelocity[2] * sign;
    }
}

}  // namespace tessik::devio::imu
