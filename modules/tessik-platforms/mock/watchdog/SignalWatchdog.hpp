#pragma once
// The process-wide guard that switches every motor off on SIGINT, SIGTERM and exit.
// It starts by itself while the library loads; these hooks are what the start-up
// registers, open so that tests can drive the exit path directly.

#include <chrono>
#include <functional>

namespace tessik::mock {

class SignalWatchdog {
public:
    // The fallback bound on the reaction time: the handler wakes the watch thread at once,
    // and the thread also looks for a recorded signal this often.
    static constexpr std::chrono::milliseconds kPollPeriod{5};

    SignalWatchdog() = delete;

    // Once per process, from the library's static initialisation: the final guard at
    // exit, the handlers for SIGINT and SIGTERM, the watch thread, the stop at exit. A
    // forked child starts a watch thread of its own. Throws std::system_error when no
    // thread can be started.
    static void start();

    // The at-exit stop: ends the watch loop, joins its thread, disables the motors once.
    static void stop();

    // The only way the watchdog touches motors: calls Motor::disableAll unless some path
    // already did in this process. True for the one caller that did it.
    static bool disableMotorsOnce();

    // For a program that sets its own disposition of SIGINT or SIGTERM after the library
    // loaded: `install` sets it (and may throw). The watchdog's handler is put back in
    // front of it, and the program's disposition becomes what follows the motor stop
    // instead of the default action. Once the watchdog has acted on `signal`, or has
    // stopped, the program's disposition is left in place. Other signals: just `install`.
    static void adoptHandler(int signal, const std::function<void()>& install);
};

}  // namespace tessik::mock
