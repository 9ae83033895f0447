#pragma once
// Inputs that a test plays from outside the robot: a button pressed, a digital or analog
// input set by hand, now or at a given simulated time. The simulator's own time is the
// sum of its steps, so a script repeats exactly on the virtual clock.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessik::sim {

class ScriptedInputs {
public:
    static constexpr int kDigitalPorts = 16;
    static constexpr int kAnalogPorts = 6;

    // Seconds of simulated time so far.
    double now() const { return time; }
    void advance(float dt);  // one simulation step of dt s

    // From `at` s of simulated time on (now when none; a time already past takes effect
    // at once), the port reads `value`. Each throws std::invalid_argument, naming the
    // argument and its range, for a port outside 0-15 (digital) or 0-5 (analog), an
    // analog value outside 0-1023, or a time that is negative or not finite.
    void setDigital(int port, bool value, std::optional<double> at);
    void setAnalog(int port, int value, std::optional<double> at);
    // The digital port reads true from `at` (now when none) for `duration` s (> 0), then false.
    void press(int port, std::optional<double> at, double duration);

    // Whether any digital input was ever scripted (until then none reads anything here).
    bool scriptsDigital() const { return digitalScripted; }

    // The scripted value in force now; none when nothing was scripted for the port yet.
    std::optional<bool> digital(std::uint8_t port) const;
    std::optional<std::uint16_t> analog(std::uint8_t port) const;

private:
    enum class Input : std::uint8_t { Digital, Analog };
    struct Event {
        double time;  // s
        Input input;
        std::uint8_t port;
        std::uint16_t value;
    };

    double startTime(std::optional<double> at) const;
    void schedule(Input input, int port, std::uint16_t value, double at);
    std::optional<std::uint16_t> valueNow(Input input, std::uint8_t port) const;

    double time = 0.0;
    std::vector<Event> events;  // in the order they were scripted
    bool digitalScripted = false;
};

}  // namespace tessik::sim
