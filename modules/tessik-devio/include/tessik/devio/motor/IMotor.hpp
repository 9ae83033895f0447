#pragma once
// A DC motor with an encoder on one motor port: the platform-independent interface.

#include <cstdint>

#include "tessik/foundation/MotorCalibration.hpp"

namespace tessik::devio::motor {

class IMotor {
public:
    virtual ~IMotor() = default;

    virtual void setSpeed(std::int32_t percent) = 0;      // -100..100 of full drive
    virtual void setVelocity(std::int32_t velocity) = 0;  // BEMF units; the firmware runs the PID
    virtual void moveToPosition(std::int32_t velocity, std::int32_t goalPosition) = 0;
    virtual void moveRelative(std::int32_t velocity, std::int32_t deltaPosition) = 0;
    virtual std::int32_t getPosition() = 0;  // encoder ticks
    virtual std::int32_t getBemf() = 0;
    virtual bool isDone() = 0;
    virtual void brake() = 0;
    virtual void off() = 0;
    virtual void resetPositionCounter() = 0;
    virtual const foundation::MotorCalibration& getCalibration() const = 0;
    virtual void setCalibration(const foundation::MotorCalibration& calibration) = 0;
    virtual std::int32_t getPort() const = 0;
    virtual bool isInverted() const = 0;
};

}  // namespace tessik::devio::motor
