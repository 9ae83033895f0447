#pragma once
// A user's handle on one drive simulator: attach it to the mock hardware state (under
// the state's simulator mutex), detach it again, and read it while it runs or after.
//
// The mock state owns what is attached; here it owns a forwarding adapter that shares
// the simulator with this handle, so the handle's reads stay valid whatever the state
// does with its slot. Every access to the simulator is made under the state's simulator
// mutex, attached or not, so device calls on other threads never see a step half done.

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "sim/physics/Contact.hpp"
#include "sim/physics/DriveConfig.hpp"
#include "sim/physics/DriveSimulator.hpp"
#include "sim/physics/ObjectState.hpp"
#include "sim/physics/SimPose.hpp"
#include "sim/services/Picture.hpp"
#include "sim/services/ScriptedInputs.hpp"
#include "sim/services/Timeline.hpp"
#include "sim/services/VirtualClock.hpp"

namespace tessik::sim {

class Simulation {
public:
    // Checks `config` with checkConfig (std::invalid_argument on a bad one).
    explicit Simulation(DriveConfig config, std::size_t trailLimit = Trail::kDefaultLimit);

    // Puts this simulator in the mock state's slot (replacing any other), with automatic
    // stepping on, and restarts the state's sensor noise from the simulator's seed, so a
    // run repeats. Time comes from `clock`, or from the state's real-time clock when null.
    // A live Motor on a wheel's port calibrated with another tick size than the wheel's
    // is refused (std::invalid_argument), and nothing changes.
    void attach(std::shared_ptr<VirtualClock> clock = nullptr);
    // Empties the slot if this simulator is in it, and puts stepping back to its start
    // values (off, real-time clock); otherwise changes nothing.
    void detach();
    bool attached() const;
    // The clock of the last attach; null for the real-time clock or before any attach.
    const std::shared_ptr<VirtualClock>& clock() const { return attachedClock; }

    const DriveConfig& config() const { return configuration; }
    SimPose pose() const;
    float yawRate() const;                 // rad/s
    std::vector<float> wheelRates() const;  // rad/s, of each driven wheel in wheel order
    std::vector<SimPose> trail() const;    // the pose after every step (thinned past the limit), oldest first
    // Runs `read` on the trail's poses under the state's simulator mutex, without a copy.
    void readTrail(const std::function<void(const std::vector<SimPose>&)>& read) const;
    // The start pose and then the trail, thinned to at most `most` poses (see evenlySpaced):
    // a run's path in a size fit to keep, without copying the whole trail first.
    std::vector<SimPose> thinnedPath(std::size_t most) const;
    void clearTrail();
    std::size_t trailLimit() const;  // poses kept at most (see Trail)
    void setTrailLimit(std::size_t limit);
    std::size_t trailStride() const;  // steps between two poses of the trail

    // Contact with walls (see Contact.hpp): now, and the starts of contact so far.
    bool touching() const;
    std::vector<WallContact> contacts() const;
    bool touchesBetween(float ax, float ay, float bx, float by) const;  // robot frame, cm
    std::uint64_t contactCount() const;
    double distance() const;  // cm the pose point moved, summed step by step
    std::vector<ContactEvent> contactEvents() const;  // the newest kMaxContactEvents, oldest first
    // The objects of the world as they are now, in world.objects order.
    std::vector<ObjectState> objects() const;
    double time() const;  // simulated s since the simulator was made: the time scripted inputs wait for

    // What happened over the simulated time stepped so far (see Timeline).
    std::vector<TimelineSample> timeline() const;
    // The simulator now, as a timeline sample (what a live view shows).
    TimelineSample snapshot() const;

    // The world, the trail (thinned), the wall contacts and the robot at its current pose.
    Picture picture() const;

    // Puts the robot down at `where` (checked by checkPose); wheels, trail and time go on.
    void place(const SimPose& where);
    // Inputs played from outside the robot (see ScriptedInputs); while attached, they
    // answer the mock state's digital and analog reads of their ports.
    void setDigital(int port, bool value, std::optional<double> at);
    void setAnalog(int port, int value, std::optional<double> at);
    void press(int port, std::optional<double> at, double duration);

private:
    // Runs `read` on the simulator under the state's simulator mutex.
    void locked(const std::function<void(DriveSimulator&)>& read) const;

    // The same, returning what `read` returns.
    template <typename Read>
    auto lockedValue(Read read) const {
        std::optional<std::invoke_result_t<Read, DriveSimulator&>> result;
        locked([&](DriveSimulator& sim) { result.emplace(read(sim)); });
        return std::move(*result);
    }

    DriveConfig configuration;  // never changed after construction
    std::shared_ptr<DriveSimulator> simulator;
    std::shared_ptr<ScriptedInputs> inputs = std::make_shared<ScriptedInputs>();
    std::shared_ptr<Timeline> recorded;  // fed by every step while attached
    std::shared_ptr<VirtualClock> attachedClock;
};

}  // namespace tessik::sim
