#pragma once
// The mock platform's motor: records commands in the mock hardware state.

#include <cstdint>

#include "tessik/devio/motor/IMotor.hpp"
#include "tessik/foundation/MotorCalibration.hpp"

namespace tessik::devio::motor {

class Motor : public IMotor {
public:
    explicit Motor(std::int32_t port, bool inverted = false,
                   const foundation::MotorCalibration& calibration = foundation::MotorCalibration{});
    ~Motor() override;

    Motor(const Motor&) = delete;
    Motor& operator=(const Motor&) = delete;

    void setSpeed(std::int32_t percent) override;
    void setVelocity(std::int32_t velocity) override;
    void moveToPosition(std::int32_t velocity, std::int32_t goalPosition) override;
    void moveRelative(std::int32_t velocity, std::int32_t deltaPosition) override;
    std::int32_t getPosition() override;
    std::int32_t getBemf() override;
    bool isDone() override;
    void brake() override;
    void off() override;
    void resetPositionCounter() override;
    const foundation::MotorCalibration& getCalibration() const override;
    void setCalibration(const foundation::MotorCalibration& calibration) override;
    std::int32_t getPort() const override;
    bool isInverted() const override;

    // Commands ports 0-3 to stop; needs no Motor object. Safe on any thread and at exit.
    static void disableAll();
    static void enableAll();
    static void sendHeartbeat();

private:
    std::int32_t port;
    bool inverted;
    foundation::MotorCalibration calibration;
};

}  // namespace tessik::devio::motor
