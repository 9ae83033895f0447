/*
 * Plays scripted digital and analog values back against simulated time. The setters check their
 * arguments and turn them into numbered events, which take effect at once if due and otherwise
 * wait in their port's queue. Advancing the time moves waiting events into force, and the readers
 * return the value in force, or nothing for a port that no event has reached yet.
 */
#include "sim/services/ScriptedInputs.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

namespace tessik::sim {

namespace {

void requirePort(int port, int ports, std::string_view kind) {
    if (port < 0 || port >= ports) {
        throw std::invalid_argument(fmt::format("port must be {} port from 0 to {} (got {})", kind, ports - 1, port));
    }
}

void requireTime(double seconds, std::string_view what) {
    // The finiteness test also catches NaN, which would slip past the comparison with zero.
    if (!std::isfinite(seconds) || seconds < 0.0) {
        throw std::invalid_argument(fmt::format("{} must be a finite number of seconds, 0 or more (got {})", what, seconds));
    }
}

}  // namespace

// A microsecond of slack absorbs the rounding of steps summed in 32-bit floats, so an
// event at 2 s is due after forty steps of 0.05 s or a hundred of 0.02 s.
bool ScriptedInputs::due(const Event& event) const {
    constexpr double kSlack = 1e-6;
    return event.time <= time + kSlack;
}

// Keeps the event in force unless the new one comes after it, so the order of calls alone does not
// decide the value.
void ScriptedInputs::apply(Channel& channel, const Event& event) {
    if (!channel.current || event.after(*channel.current)) {
        channel.current = event;
    }
}

// Indexes without a check, so the port must have passed requirePort.
ScriptedInputs::Channel& ScriptedInputs::channel(Input input, std::uint8_t port) {
    return input == Input::Digital ? digitalPorts[port] : analogPorts[port];
}

void ScriptedInputs::advance(float dt) {
    // With a step of zero or less the time stands still, but due events are still settled.
    if (dt > 0.0f) {
        time += dt;
    }
    auto settle = [this](auto& ports) {
        for (Channel& input : ports) {
            // One step can take in several events: going from 1.0 s to 2.0 s over a press from 1.2
            // s to 1.5 s applies both its events, and the port ends at 0 without a reader seeing
            // the 1.
            while (!input.pending.empty() && due(input.pending.top())) {
                apply(input, input.pending.top());
                input.pending.pop();
            }
        }
    };
    settle(digitalPorts);
    settle(analogPorts);
}

// A time already past counts as now, so that the event overrides what is in force.
double ScriptedInputs::startTime(std::optional<double> at) const {
    if (!at) {
        return time;
    }
    requireTime(*at, "at");
    return std::max(*at, time);
}

void ScriptedInputs::schedule(Input input, int port, std::uint16_t value, double at) {
    // The running number tells apart events with the same time. digitalScripted stays set from the
    // first digital event on, even while that event is still waiting.
    const Event event{at, scripted++, value};
    digitalScripted = digitalScripted || input == Input::Digital;
    Channel& target = channel(input, static_cast<std::uint8_t>(port));
    if (due(event)) {
        apply(target, event);
    } else {
        target.pending.push(event);
    }
}

void ScriptedInputs::setDigital(int port, bool value, std::optional<double> at) {
    requirePort(port, kDigitalPorts, "a digital");
    schedule(Input::Digital, port, value ? 1 : 0, startTime(at));
}

void ScriptedInputs::setAnalog(int port, int value, std::optional<double> at) {
    requirePort(port, kAnalogPorts, "an analog");
    if (value < 0 || value > 1023) {
        throw std::invalid_argument(fmt::format("value must be an analog reading from 0 to 1023 (got {})", value));
    }
    schedule(Input::Analog, port, static_cast<std::uint16_t>(value), startTime(at));
}

void ScriptedInputs::press(int port, std::optional<double> at, double duration) {
    requirePort(port, kDigitalPorts, "a digital");
    const double start = startTime(at);
    if (!std::isfinite(duration) || duration <= 0.0) {
        throw std::invalid_argument(fmt::format("duration must be a finite number of seconds above 0 (got {})", duration));
    }
    // Both events are scheduled only after all checks, so a rejected press leaves nothing behind.
    // The duration counts from the adjusted start: asked for at 1 s when the time is 3 s, a press
    // of 0.5 s ends at 3.5 s.
    schedule(Input::Digital, port, 1, start);
    schedule(Input::Digital, port, 0, start + duration);
}

// The latest event due for the port; of events due at the same time, the one scripted last.
std::optional<std::uint16_t> ScriptedInputs::valueNow(Input input, std::uint8_t port) const {
    const bool digitalInput = input == Input::Digital;
    // Unlike the setters, reading a port out of range gives no value instead of throwing.
    if (port >= (digitalInput ? digitalPorts.size() : analogPorts.size())) {
        return std::nullopt;
    }
    const Channel& read = digitalInput ? digitalPorts[port] : analogPorts[port];
    if (!read.current) {
        return std::nullopt;
    }
    return read.current->value;
}

// No value means nothing scripted is in force, which callers must keep apart from a scripted
// false.
std::optional<bool> ScriptedInputs::digital(std::uint8_t port) const {
    const auto value = valueNow(Input::Digital, port);
    if (!value) {
        return std::nullopt;
    }
    return *value != 0;
}

std::optional<std::uint16_t> ScriptedInputs::analog(std::uint8_t port) const { return valueNow(Input::Analog, port); }

}  // namespace tessik::sim
