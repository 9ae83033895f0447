/*
 * Lends one drive simulator to the mock hardware state while the user's handle keeps reading and
 * steering it. Device calls reach a forwarding adapter, which asks the scripted inputs first and
 * the simulator second; each step moves the simulator, then the script's clock, then the timeline.
 * The handle's own access to that shared data goes through locked(), which runs a callback inside
 * the state's withSimulator(), attached or not. Adapter and handle hold the simulator, script and
 * timeline by shared pointer, so either side may go first.
 */
#include "sim/services/Simulation.hpp"

#include <utility>

#include "sim/services/ConfigCheck.hpp"
#include "state/MockHardwareState.hpp"
#include "state/TickSize.hpp"

namespace tessik::sim {

namespace {

using mock::ISimulator;
using mock::MockHardwareState;

// What the state owns while a Simulation is attached: it forwards every call to the
// shared simulator, so replacing or dropping it never destroys what a handle still reads.
// Scripted inputs answer their ports before the simulator's sensors and bump sensors do.
class SharedSimulator final : public ISimulator {
public:
    SharedSimulator(std::shared_ptr<DriveSimulator> simulator, std::shared_ptr<ScriptedInputs> inputs,
                    std::shared_ptr<Timeline> timeline)
        : target(std::move(simulator)), inputs(std::move(inputs)), timeline(std::move(timeline)) {}

    void step(float dt) override {
        target->step(dt);
        // The script's clock must move before the timeline looks: stepped() compares the digital
        // inputs in force now with its last sample, so a press falling due in this step is
        // recorded in this step and not in the next.
        inputs->advance(dt);
        // A step of zero length must not reach the timeline: an input scripted since the last
        // sample would otherwise add an event at an unchanged time.
        if (dt > 0.0f) {
            timeline->stepped(*target);
        }
    }
    void setMotorPercent(std::uint8_t port, std::int32_t percent) override { target->setMotorPercent(port, percent); }
    void setMotorVelocity(std::uint8_t port, std::int32_t velocity) override {
        target->setMotorVelocity(port, velocity);
    }
    void coastMotor(std::uint8_t port) override { target->coastMotor(port); }
    std::int32_t motorPosition(std::uint8_t port) override { return target->motorPosition(port); }
    std::int32_t motorBemf(std::uint8_t port) override { return target->motorBemf(port); }
    std::optional<std::uint16_t> analogValue(std::uint8_t port) override {
        if (const auto scripted = inputs->analog(port)) {
            return scripted;
        }
        return target->analogValue(port);
    }
    SimPose pose() const override { return target->pose(); }
    float yawRate() const override { return target->yawRate(); }
    void moveMotorTo(std::uint8_t port, std::int32_t velocity, std::int32_t goal) override {
        target->moveMotorTo(port, velocity, goal);
    }
    bool motorMoveDone(std::uint8_t port) override { return target->motorMoveDone(port); }
    void resetMotorPosition(std::uint8_t port) override { target->resetMotorPosition(port); }
    std::optional<float> motorRadPerTick(std::uint8_t port) override { return target->motorRadPerTick(port); }
    std::optional<bool> digitalValue(std::uint8_t port) override {
        // The optional is tested, not the value in it: a port scripted to false answers false here
        // and hides a bump sensor on the same port. In the same way a scripted analog 0 counts as
        // a reading.
        if (const auto scripted = inputs->digital(port)) {
            return scripted;
        }
        return target->digitalValue(port);
    }
    mock::SimulatedImu imu() const override { return target->imu(); }
    void resetIntegratedVelocity() override { target->resetIntegratedVelocity(); }

    // For identity only: attached() compares this address to tell its own simulator from one that
    // another handle has put in the slot.
    const DriveSimulator* shared() const { return target.get(); }

private:
    std::shared_ptr<DriveSimulator> target;
    std::shared_ptr<ScriptedInputs> inputs;
    std::shared_ptr<Timeline> timeline;
};

// Lets the check run inside the constructor's initialiser list, so a bad config throws before a
// simulator is built from it.
DriveConfig checked(DriveConfig config) {
    checkConfig(config);
    return config;
}

}  // namespace

// Relies on the order in which the class declares its members: configuration, simulator, inputs,
// recorded. The simulator is built from the checked configuration, and the timeline takes its
// first sample from *simulator and *inputs while it is constructed, so both must exist by then.
Simulation::Simulation(DriveConfig config, std::size_t trailLimit)
    : configuration(checked(std::move(config))),
      simulator(std::make_shared<DriveSimulator>(configuration)),
      recorded(std::make_shared<Timeline>(*simulator, *inputs)) {
    // Needs no lock, as nothing else can reach the simulator before the constructor is done.
    simulator->state.trail.setLimit(trailLimit);
}

void Simulation::attach(std::shared_ptr<VirtualClock> clock) {
    auto& state = MockHardwareState::instance();
    // Motors made before the simulator must agree with its wheels, as later ones must.
    const DrivenWheels wheels = drivenWheels(configuration);
    for (std::size_t i = 0; i < wheels.count; ++i) {
        // A port that has no calibrated motor yet gives none and is passed over. This loop is the
        // step that refuses, so it runs before the first change to the state or to attachedClock.
        if (const auto calibrated = state.motorTickSize(wheels.ports[i])) {
            mock::requireSameTickSize(wheels.ports[i], *calibrated, configuration.radPerTick);
        }
    }
    attachedClock = clock;
    // Stepping stays off while the clock changes, so no step spans two clocks.
    state.setAutoStepEnabled(false);
    if (clock) {
        state.setTimeSource(clock->timeSource());
    } else {
        state.setTimeSource(&MockHardwareState::secondsSinceStart);
    }
    // Only the noise starts over on a new attach; the simulator, its script and its timeline go on
    // from where they were.
    state.seedNoise(configuration.seed);
    state.attachSimulator(std::make_unique<SharedSimulator>(simulator, inputs, recorded));
    state.setAutoStepEnabled(true);
}

void Simulation::detach() {
    // A handle whose simulator was replaced in the slot must not pull out its successor or stop
    // that one's stepping.
    if (!attached()) {
        return;
    }
    auto& state = MockHardwareState::instance();
    state.detachSimulator();
    state.setAutoStepEnabled(false);
    state.setTimeSource(&MockHardwareState::secondsSinceStart);
}

bool Simulation::attached() const {
    bool ours = false;
    MockHardwareState::instance().withSimulator([&](ISimulator* slot) {
        // The cast gives null both for an empty slot and for a simulator of another type, so
        // `ours` stays false in either case.
        const auto* adapter = dynamic_cast<const SharedSimulator*>(slot);
        ours = adapter != nullptr && adapter->shared() == simulator.get();
    });
    return ours;
}

// The slot's content is ignored: withSimulator() is called for its mutex, and `read` gets this
// handle's own simulator. lockedValue() depends on the callback being run even when the slot is
// empty, since it then takes the result out of its optional.
void Simulation::locked(const std::function<void(DriveSimulator&)>& read) const {
    MockHardwareState::instance().withSimulator([&](ISimulator*) { read(*simulator); });
}

SimPose Simulation::pose() const {
    return lockedValue([&](DriveSimulator& sim) { return sim.pose(); });
}

float Simulation::yawRate() const {
    return lockedValue([&](DriveSimulator& sim) { return sim.yawRate(); });
}

std::vector<float> Simulation::wheelRates() const {
    return lockedValue([&](DriveSimulator& sim) {
        // Only the first `count` entries of wheelRate belong to driven wheels, so with a count of
        // 2 the result has two rates.
        const auto driven = static_cast<std::ptrdiff_t>(drivenWheels(sim.config).count);
        return std::vector<float>(sim.state.wheelRate.begin(), sim.state.wheelRate.begin() + driven);
    });
}

std::vector<SimPose> Simulation::trail() const {
    // The lambda returns by value, so the poses are copied while the mutex is still held; the
    // other getters that return lists work the same way.
    return lockedValue([&](DriveSimulator& sim) { return sim.state.trail.poses(); });
}

void Simulation::readTrail(const std::function<void(const std::vector<SimPose>&)>& read) const {
    // The reference is good only until `read` returns, as later steps change the same vector.
    locked([&](DriveSimulator& sim) { read(sim.state.trail.poses()); });
}

std::vector<SimPose> Simulation::thinnedPath(std::size_t most) const {
    const SimPose start = configuration.startPoses.front().pose;
    return lockedValue([&](DriveSimulator& sim) {
        const auto& trail = sim.state.trail.poses();
        std::vector<SimPose> path;
        // Index 0 stands for the start pose and index i for trail[i - 1], hence the one extra
        // candidate: a trail of 4 poses offers indices 0 to 4, and index 4 is trail[3].
        for (const std::size_t i : evenlySpaced(trail.size() + 1, most)) path.push_back(i == 0 ? start : trail[i - 1]);
        return path;
    });
}

void Simulation::clearTrail() {
    locked([](DriveSimulator& sim) { sim.state.trail.clear(); });
}

std::size_t Simulation::trailLimit() const {
    return lockedValue([&](DriveSimulator& sim) { return sim.state.trail.limit(); });
}

void Simulation::setTrailLimit(std::size_t limit) {
    locked([&](DriveSimulator& sim) { sim.state.trail.setLimit(limit); });
}

std::size_t Simulation::trailStride() const {
    return lockedValue([&](DriveSimulator& sim) { return sim.state.trail.stride(); });
}

bool Simulation::touching() const {
    return lockedValue([&](DriveSimulator& sim) { return sim.touching(); });
}

std::vector<WallContact> Simulation::contacts() const {
    return lockedValue([&](DriveSimulator& sim) { return sim.contacts(); });
}

bool Simulation::touchesBetween(float ax, float ay, float bx, float by) const {
    return lockedValue([&](DriveSimulator& sim) { return sim.touchesBetween(ax, ay, bx, by); });
}

std::uint64_t Simulation::contactCount() const {
    return lockedValue([&](DriveSimulator& sim) { return sim.state.contactLog.count(); });
}

double Simulation::distance() const {
    return lockedValue([&](DriveSimulator& sim) { return sim.state.distance; });
}

std::vector<ContactEvent> Simulation::contactEvents() const {
    return lockedValue([&](DriveSimulator& sim) { return sim.state.contactLog.events(); });
}

std::vector<ObjectState> Simulation::objects() const {
    return lockedValue([&](DriveSimulator& sim) { return sim.state.objects; });
}

double Simulation::time() const {
    return lockedValue([&](DriveSimulator& sim) { return sim.state.time; });
}

std::vector<TimelineSample> Simulation::timeline() const {
    // samples() closes the list with a fresh sample when time has passed the last recorded one,
    // without storing it, so reading the timeline doesn't change what is recorded.
    return lockedValue([&](DriveSimulator& sim) { return recorded->samples(sim); });
}

TimelineSample Simulation::snapshot() const {
    return lockedValue([&](DriveSimulator& sim) { return recorded->now(sim); });
}

Picture Simulation::picture() const {
    // The run is a copy filled under the mutex; the drawing itself is built after the mutex is
    // released, so device calls don't wait for it. The configuration can be read there because it
    // never changes.
    PictureRun run;
    locked([&](DriveSimulator& sim) {
        // Thinned while copying, so a long trail costs no more than a short one.
        run.trail = thinned(sim.state.trail.poses(), kMaxTrailPoints);
        run.steps = sim.state.trail.steps();
        run.pose = sim.pose();
        run.seconds = sim.state.time;
        run.objects = sim.state.objects;
        for (const ContactEvent& event : sim.state.contactLog.events()) {
            run.contacts.push_back({event.x, event.y});
        }
    });
    return buildPicture(configuration, run);
}

void Simulation::place(const SimPose& where) {
    // Checked before the lock and before the timeline is told, so a refused pose leaves no trace.
    checkPose(where);
    locked([&](DriveSimulator& sim) {
        // The timeline needs both sides of the jump: placing() records the pose being left and
        // placed() the one arrived at, so they must enclose placeAt(). At time 0 placing() adds
        // nothing and placed() replaces the first sample instead.
        recorded->placing(sim);
        sim.placeAt(where);
        recorded->placed(sim);
    });
}

void Simulation::setDigital(int port, bool value, std::optional<double> at) {
    // Takes the mutex because a step on another thread may be advancing or reading the same
    // script.
    locked([&](DriveSimulator&) { inputs->setDigital(port, value, at); });
}

void Simulation::setAnalog(int port, int value, std::optional<double> at) {
    locked([&](DriveSimulator&) { inputs->setAnalog(port, value, at); });
}

void Simulation::press(int port, std::optional<double> at, double duration) {
    // Times count on the script's own clock, which moves only with the adapter's steps: a press at
    // 2 s scripted before attaching waits until the steps add up to 2 s.
    locked([&](DriveSimulator&) { inputs->press(port, at, duration); });
}

}  // namespace tessik::sim
