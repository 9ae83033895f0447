#pragma once
// The process-wide guard that switches every motor off on SIGINT, SIGTERM and exit.
// It starts by itself while the library loads; these hooks are what the start-up
// registers, open so that tests can drive the exit path directly.

#include <chrono>

namespace tessik::mock {

class SignalWatchdog {
public:
    // How often the watch thread looks for a recorded signal: the bound on the reaction time.
    static constexpr std::chrono::milliseconds kPollPeriod{5};

    SignalWatchdog() = delete;

    // Once per process, from the library's static initialisation: the final guard at
    // exit, the handlers for SIGINT and SIGTERM, the watch thread, the stop at exit.
    // Throws std::system_error when no thread can be started.
    static void start();

    // The at-exit stop: ends the watch loop, joins its thread, disables the motors once.
    static void stop();

    // The only way the watchdog touches motors: calls Motor::disableAll unless some path
    // already did in this process. True for the one caller that did it.
    static bool disableMotorsOnce();
};

}  // namespace tessik::mock
