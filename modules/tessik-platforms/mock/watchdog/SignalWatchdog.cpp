#include "watchdog/SignalWatchdog.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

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

// Posted by the handler (sem_post is async-signal-safe) and by the stop, so that the
// watch thread acts at once; its timed wait is the poll period.
sem_t wake;

// Declared before the start-up below, so its destructor is registered earlier and runs
// after the at-exit stop has joined it (a joinable thread would end the process).
std::thread watchThread;

// The watch loop has acted on a signal and handed both signals over.
std::atomic<bool> handedOver{false};

// What follows the motor stop for SIGINT and SIGTERM: a disposition the program set
// after load, or none for the default action.
std::mutex programActionsMutex;
std::optional<struct sigaction> programActions[2];

std::optional<struct sigaction>& programAction(int signal) {
    return programActions[signal == SIGINT ? 0 : 1];
}

// What the watch thread is started with; the thread frees it when its loop ends.
struct WatchCapture {
    const std::atomic<bool>* running;
};

void recordSignal(int signal) {
    const int savedErrno = errno;
    pendingSignal.store(signal);
    sem_post(&wake);
    errno = savedErrno;
}

bool isWatched(int signal) {
    return signal == SIGINT || signal == SIGTERM;
}

bool isRecordSignal(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == recordSignal;
}

// Sleeps until the handler or the stop posts, or one poll period has passed.
void waitForWake() {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const auto period = std::chrono::nanoseconds(SignalWatchdog::kPollPeriod).count();
    deadline.tv_nsec += period;
    deadline.tv_sec += deadline.tv_nsec / 1'000'000'000;
    deadline.tv_nsec %= 1'000'000'000;
    while (sem_clockwait(&wake, CLOCK_MONOTONIC, &deadline) != 0 && errno == EINTR) {
    }
}

// After the stop, `signal` gets what the program set for it, or the default action; the
// other signal gets the program's own disposition if it set one, and keeps the
// watchdog's handler otherwise.
void handOver(int signal) {
    std::lock_guard lock(programActionsMutex);
    handedOver.store(true);
    for (const int each : {SIGINT, SIGTERM}) {
        if (const auto& action = programAction(each)) {
            sigaction(each, &*action, nullptr);
        } else if (each == signal) {
            std::signal(each, SIG_DFL);
        }
    }
}

void watch(std::unique_ptr<WatchCapture> capture) {
    while (capture->running->load()) {
        if (pendingSignal.load() != 0) {
            SignalWatchdog::disableMotorsOnce();
            // Info lines wait for the periodic flush; the default action below ends the
            // process before it, so the log file would lose them.
            logging::flush();
            // Of signals that arrive while the motors stop, the one recorded last is the
            // one that follows.
            const int signal = pendingSignal.load();
            handOver(signal);
            // The same signal again, now with the motors off. Sent to the process rather
            // than to this thread, so that the program's own handler interrupts what its
            // threads wait on; this watchdog's work is done even if the process lives on.
            kill(getpid(), signal);
            return;
        }
        waitForWake();
    }
}

void startWatchThread() {
    watchThread = std::thread(watch, std::make_unique<WatchCapture>(WatchCapture{&running}));
}

// A forked child has the parent's watchdog state but not its thread. Unless the parent
// had already stopped or acted, the child watches for itself: its own motors stop once
// on its own signal or exit. A signal recorded here is kept: the parent may signal the
// child before this runs (a pool that ends at once), and the new thread acts on it.
void restartInChild() {
    if (!running.load() || handedOver.load()) {
        return;
    }
    motorsDisabled.store(false);
    sem_init(&wake, 0, pendingSignal.load() != 0 ? 1 : 0);
    // Either may have been held by a parent thread at the fork; nothing holds them here.
    new (&programActionsMutex) std::mutex();
    // The inherited thread object names a thread this process does not have: it is
    // replaced without being joined or destroyed.
    new (&watchThread) std::thread();
    startWatchThread();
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
    sem_init(&wake, 0, 0);
    // Earlier handlers, the interpreter's included, are replaced and not chained.
    std::signal(SIGINT, recordSignal);
    std::signal(SIGTERM, recordSignal);
    startWatchThread();
    pthread_atfork(nullptr, nullptr, restartInChild);
    // Registered last, so it runs before the final guard.
    std::atexit(stopAtExit);
}

void SignalWatchdog::stop() {
    running.exchange(false);
    sem_post(&wake);
    if (watchThread.joinable()) {
        watchThread.join();
    }
    disableMotorsOnce();
}

void SignalWatchdog::adoptHandler(int signal, const std::function<void()>& install) {
    if (!isWatched(signal)) {
        install();
        return;
    }
    std::lock_guard lock(programActionsMutex);
    install();
    if (handedOver.load() || !running.load()) {
        return;
    }
    // A signal that arrives between the program's install and this line meets the
    // program's disposition directly; the window is a few instructions long.
    struct sigaction current{};
    sigaction(signal, nullptr, &current);
    if (isRecordSignal(current)) {
        return;  // the install changed nothing (it refused, or set this very handler)
    }
    const bool isDefault = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
    programAction(signal) = isDefault ? std::nullopt : std::optional(current);
    std::signal(signal, recordSignal);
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
