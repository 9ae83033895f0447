#pragma once
// Inputs that a test plays from outside the robot: a button pressed, a digital or analog
// input set by hand, now or at a given simulated time. The simulator's own time is the
// sum of its steps, so a script repeats exactly on the virtual clock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <queue>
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
        double time;         // s
        std::uint64_t order;  // how many were scripted before it
        std::uint16_t value;
        // The later of two events due is the one in force: later in time, or at the same
        // time scripted later.
        bool after(const Event& other) const { return time != other.time ? time > other.time : order > other.order; }
    };
    struct Later {
        bool operator()(const Event& a, const Event& b) const { return a.after(b); }
    };
    // One port's script: the value in force and the events still to come, soonest first.
    // An event leaves the queue once due, so reads never look at the past.
    struct Channel {
        std::optional<Event> current;
        std::priority_queue<Event, std::vector<Event>, Later> pending;
    };

    double startTime(std::optional<double> at) const;
    void schedule(Input input, int port, std::uint16_t value, double at);
    Channel& channel(Input input, std::uint8_t port);
    bool due(const Event& event) const;
    static void apply(Channel& channel, const Event& event);
    std::optional<std::uint16_t> valueNow(Input input, std::uint8_t port) const;

    double time = 0.0;
    std::uint64_t scripted = 0;
    std::array<Channel, kDigitalPorts> digitalPorts;
    std::array<Channel, kAnalogPorts> analogPorts;
    bool digitalScripted = false;
};

}  // namespace tessik::sim
