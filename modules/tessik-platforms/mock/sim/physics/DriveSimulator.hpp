#pragma once
// A 2-D model of the robot's drive train: motor commands set wheel targets, step(dt)
// moves the wheels and the robot through the world, and the readbacks and sensors
// answer from the simulated state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "sim/physics/Contact.hpp"
#include "sim/physics/ContactMotion.hpp"
#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/ImuModel.hpp"
#include "sim/physics/ObjectBodies.hpp"
#include "sim/physics/ObjectOutlines.hpp"
#include "sim/physics/ObjectState.hpp"
#include "sim/physics/PositionControl.hpp"
#include "sim/physics/SimPose.hpp"
#include "sim/physics/Trail.hpp"
#include "sim/physics/WallGeometry.hpp"
#include "sim/physics/WheelModel.hpp"
#include "state/ISimulator.hpp"

namespace tessik::sim {

// What the simulation has made of the robot so far.
struct DriveState {
    SimPose pose;                       // the pose point in the world
    std::array<float, 4> targetRate{};  // rad/s, by motor port (not by wheel)
    std::array<bool, 4> coasting{};     // by motor port: the motor is off and its wheels run free
    std::array<float, 4> wheelRate{};   // rad/s, by wheel
    std::array<float, 4> wheelAngle{};  // rad, accumulated, by wheel
    float yawRate = 0.0f;               // rad/s, from the last step
    Trail trail;                        // the pose after every step (thinned past its limit), oldest first
    double time = 0.0;                  // simulated s, the sum of the steps so far
    double distance = 0.0;              // cm the pose point moved, step by step (placements not counted)
    std::vector<WallContact> contacts;  // the walls the footprint touches now, by wall index
    ContactLog contactLog;              // the starts of contact so far
    PositionMoves moves{};              // position moves, by motor port
    std::vector<ObjectState> objects;   // by index in world.objects
};

// Not thread-safe: the mock hardware state makes every call under its simulator mutex.
class DriveSimulator : public mock::ISimulator {
public:
    explicit DriveSimulator(DriveConfig config = {});

    void step(float dt) override;  // s; dt <= 0 does nothing
    void setMotorPercent(std::uint8_t port, std::int32_t percent) override;
    // BEMF units; the wheel's target is limited to what its motor gives at 100 %.
    void setMotorVelocity(std::uint8_t port, std::int32_t velocity) override;
    // The motor lets go: its wheels coast under their friction until the next command.
    void coastMotor(std::uint8_t port) override;
    std::int32_t motorPosition(std::uint8_t port) override;                    // encoder ticks
    std::int32_t motorBemf(std::uint8_t port) override;                        // BEMF units
    // 0-1023, with the noise of the sensor on that port.
    std::optional<std::uint16_t> analogValue(std::uint8_t port) override;
    // A bump sensor's reading: true while its stretch of the outline touches a wall, as of
    // the last step or placement; none on a port without one.
    std::optional<bool> digitalValue(std::uint8_t port) override;
    SimPose pose() const override { return state.pose; }
    float yawRate() const override { return state.yawRate; }

    // A move sets the port's wheels under position control (ports driving no wheel
    // ignore it), no faster than the motor gives at 100 %; a percent or velocity
    // command on the port ends it.
    void moveMotorTo(std::uint8_t port, std::int32_t velocity, std::int32_t goal) override;  // BEMF units, ticks
    bool motorMoveDone(std::uint8_t port) override;
    // The port's wheels count their angle from here on.
    void resetMotorPosition(std::uint8_t port) override;
    std::optional<float> motorRadPerTick(std::uint8_t port) override;
    mock::SimulatedImu imu() const override { return imuModel.reading(); }
    void resetIntegratedVelocity() override { imuModel.resetIntegratedVelocity(); }

    // Puts the robot down at `where` (heading wrapped); wheels, targets and trail are kept.
    // Touching a wall there is no start of contact.
    void placeAt(const SimPose& where);
    // The same at the start pose of that name; false, and no move, when there is none.
    bool placeAt(std::string_view startPoseName);

    // A new world (config.world), with its walls prepared anew.
    void setWorld(SimWorld world);
    const WallGeometry& walls() const { return wallGeometry; }
    // The objects' outlines where they are now, as walls (see Contact.hpp's WallContact::object).
    const ObjectOutlines& objectOutlines() const { return outlines; }

    // Contact with walls, as of the last step or placement (see Contact.hpp).
    bool touching() const { return !state.contacts.empty(); }
    const std::vector<WallContact>& contacts() const { return state.contacts; }
    // Whether the outline between robot-frame points a and b (cm forward, left of the pose
    // point) touches a wall now: what a bump sensor there would feel.
    bool touchesBetween(float ax, float ay, float bx, float by) const {
        return sim::touchesBetween(state.contacts, ax, ay, bx, by);
    }

    // Plain data, free to read and edit between calls; `config.seed` and `config.world`
    // are read when the simulator is made (a new world goes in through setWorld).
    DriveConfig config;
    DriveState state;

private:
    // The wheel driven by `port`, if any: the lowest-numbered one wins.
    std::optional<std::size_t> wheelOfPort(std::uint8_t port) const;
    // Finds the contacts of the current pose. Unless the step logged its own starts of
    // contact on the way, a step that ends touching a wall after touching none counts as one.
    void updateContacts(bool afterStep, bool startsLogged = false);
    // Puts every object of the world at its start, at rest.
    void resetObjects();
    // Whether the step from `from` to `to` must go through the rigid world for the objects'
    // sake: one moves, or the robot's way comes near one.
    bool objectsInPlay(const SimPose& from, const SimPose& to) const;

    WallGeometry wallGeometry;
    std::vector<std::uint32_t> nearWalls;  // scratch for wall queries
    ContactMotion contactMotion;           // steps that come near a wall or an object
    ObjectBodies objectBodies;             // the objects in contactMotion's world
    ObjectOutlines outlines;               // the objects as walls, for contacts and sensors
    std::vector<float> objectReaches;      // by object, cm: the farthest its outline lies from its centre
    bool obstaclesMove = false;            // whether a moving obstacle has a speed
    std::vector<ContactStart> contactStarts;  // scratch for a step's starts of contact

    // One draw of the noise on a reading of the sensor `mount` (reading counts).
    float sensorNoiseSample(const SensorMount& mount);

    std::mt19937 rng;
    std::normal_distribution<float> bemfNoise;  // standard normal; config holds mean and spread
    std::mt19937 sensorRng;
    std::normal_distribution<float> sensorNoise;  // standard normal; each mount holds its spread
    ImuModel imuModel;
};

}  // namespace tessik::sim
