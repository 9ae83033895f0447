#pragma once
// The inertial measurement unit: the platform-independent interface. Every triple is
// three 32-bit floats in the order x, y, z.

namespace tessik::devio::imu {

struct IIMU {
    virtual ~IIMU() = default;

    // Acceleration in m/s^2, angular velocity in rad/s, magnetic field.
    virtual void read(float* acceleration, float* angularVelocity, float* magneticField) = 0;
    virtual void calibrate() = 0;
    virtual float getHeading() = 0;                                     // firmware heading, rad
    virtual void getAngularVelocity(float* angularVelocity) = 0;        // rad/s
    virtual void getLinearAcceleration(float* linearAcceleration) = 0;  // gravity removed, m/s^2
    virtual void getIntegratedVelocity(float* velocity) = 0;            // firmware-integrated, m/s
    virtual void resetIntegratedVelocity() = 0;
    virtual bool isReady() = 0;  // the device answers
};

}  // namespace tessik::devio::imu
