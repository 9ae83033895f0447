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
    //
    // Every SIGINT and SIGTERM, however many came before, stops the motors and then gets
    // what the program set for it (see adoptHandler), or the default action, which ends
    // the process by the signal.
    static void start();

    // The at-exit stop: ends the watch loop, joins its thread, then the exit's motor stop.
    // Signals that arrive afterwards are only recorded: the process is ending.
    static void stop();

    // The exit's motor stop: calls Motor::disableAll unless the exit path already did in
    // this process (the stop and the final guard both call it). True for the one caller
    // that did it. Signal stops before it do not count: the program may have driven the
    // motors again since.
    static bool disableMotorsForExit();

    // For a program that sets its own disposition of SIGINT or SIGTERM after the library
    // loaded: `install` sets it (and may throw, or call adoptHandler again). The
    // watchdog's handler is put back in front of it, and the program's disposition
    // becomes what follows the motor stop instead of the default action. Once a signal
    // has been given its default action, or the watchdog has stopped, the program's
    // disposition is left in place. Other signals: just `install`. Takes no lock while
    // `install` runs, so no call of it can wait on another.
    static void adoptHandler(int signal, const std::function<void()>& install);
};

}  // namespace tessik::mock
