#include "watchdog/SignalWatchdog.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>

#include "motor/Motor.hpp"
#include "tessik/logging/Log.hpp"

namespace tessik::mock {

namespace {

// The handler may interrupt any thread at any point, so it gets a lock-free integer.
std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// True before any initialiser runs, so the loop never sees a half-started watchdog.
constinit std::atomic<bool> running{true};

std::atomic<bool> motorsDisabled{false};

// Declared before the start-up below, so its destructor is registered earlier and runs
// after the at-exit stop has joined it (a joinable thread would end the process).
std::thread watchThread;

// What the watch thread is started with; the thread frees it when its loop ends.
struct WatchCapture {
    const std::atomic<bool>* running;
};

void recordSignal(int signal) {
    pendingSignal.store(signal);
}

void watch(std::unique_ptr<WatchCapture> capture) {
    while (capture->running->load()) {
        if (const int signal = pendingSignal.load(); signal != 0) {
            SignalWatchdog::disableMotorsOnce();
            // Info lines wait for the periodic flush; the default action below ends the
            // process before it, so the log file would lose them.
            logging::flush();
            // The default action, now with the motors off; this watchdog's work is done
            // even if that action returns.
            std::signal(signal, SIG_DFL);
            std::raise(signal);
            return;
        }
        std::this_thread::sleep_for(SignalWatchdog::kPollPeriod);
    }
}

void finalGuard() {
    SignalWatchdog::disableMotorsOnce();
}

void stopAtExit() {
    SignalWatchdog::stop();
}

}  // namespace

void SignalWatchdog::start() {
    std::atexit(finalGuard);
    // Earlier handlers, the interpreter's included, are replaced and not chained.
    std::signal(SIGINT, recordSignal);
    std::signal(SIGTERM, recordSignal);
    watchThread = std::thread(watch, std::make_unique<WatchCapture>(WatchCapture{&running}));
    // Registered last, so it runs before the final guard.
    std::atexit(stopAtExit);
}

void SignalWatchdog::stop() {
    running.exchange(false);
    if (watchThread.joinable()) {
        watchThread.join();
    }
    disableMotorsOnce();
}

bool SignalWatchdog::disableMotorsOnce() {
    bool expected = false;
    if (!motorsDisabled.compare_exchange_strong(expected, true)) {
        return false;
    }
    try {
        devio::motor::Motor::disableAll();
    } catch (const std::exception& error) {
        // The stop commands are sent before the log line, which is what can fail (the
        // first log call of a process sets the log directory up). An exception leaving
        // the watch thread or an at-exit handler would abort the process instead of
        // letting the signal or the exit finish.
        std::fprintf(stderr, "signal watchdog: error while disabling the motors: %s\n", error.what());
    }
    return true;
}

namespace {

// Starts the watchdog while the library loads, after this file's objects above.
[[maybe_unused]] const bool started = (SignalWatchdog::start(), true);

}  // namespace

}  // namespace tessik::mock
