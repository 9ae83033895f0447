#pragma once
// The mock platform's IMU: reads the simulated sensor channels of the mock hardware state.

#include "tessik/devio/imu/IIMU.hpp"
#include "tessik/devio/imu/TurnAxis.hpp"

namespace tessik::devio::imu {

class IMU : public IIMU {
public:
    // A second IMU while one exists only warns; it works like the first.
    IMU();
    ~IMU() override;

    IMU(const IMU&) = delete;
    IMU& operator=(const IMU&) = delete;

    // Each throws std::runtime_error for a null output pointer.
    void read(float* acceleration, float* angularVelocity, float* magneticField) override;
    void calibrate() override;
    float getHeading() override;
    void getAngularVelocity(float* angularVelocity) override;
    void getLinearAcceleration(float* linearAcceleration) override;
    void getIntegratedVelocity(float* velocity) override;
    void resetIntegratedVelocity() override;
    bool isReady() override;

    // The turn-rate axis that get_yaw_rate reports; owned by the binding's axis-mode feature.
    TurnAxis turnAxis = TurnAxis::WorldZ;
    float turnSign = 1.0f;
};

}  // namespace tessik::devio::imu
