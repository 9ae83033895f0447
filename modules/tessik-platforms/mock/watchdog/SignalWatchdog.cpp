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
#include <thread>

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include "motor/Motor.hpp"
#include "tessik/logging/Log.hpp"

namespace tessik::mock {

namespace {

unsigned bitOf(int signal) {
    return signal == SIGINT ? 1u : 2u;
}

// The signals recorded and not yet acted on, one bit each. The handler may interrupt any
// thread at any point, so it gets a lock-free integer.
std::atomic<unsigned> pendingSignals{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

// True before any initialiser runs, so the loop never sees a half-started watchdog.
constinit std::atomic<bool> running{true};

// The exit's motor stop has run.
std::atomic<bool> exitStopDone{false};

// Posted by the handler (sem_post is async-signal-safe) and by the stop, so that the
// watch thread acts at once; its timed wait is the poll period.
sem_t wake;

// Declared before the start-up below, so its destructor is registered earlier and runs
// after the at-exit stop has joined it (a joinable thread would end the process).
std::thread watchThread;

// A signal has been given its default action: the process is ending by it.
std::atomic<bool> endingBySignal{false};

// The value a hand-over carries: the watch thread queues the signal again with it once
// the motors are off, and the handler then passes the signal on to the program.
constexpr int kHandOver = 0x5709;

// A disposition the program set for SIGINT or SIGTERM after load. The handler reads
// these without a lock, so one never changes or goes away once made; each distinct one
// is made once (under `adoptMutex`) and kept in a list that only grows.
struct ProgramAction {
    void (*handler)(int);                         // SIG_IGN, or a plain handler
    void (*infoHandler)(int, siginfo_t*, void*);  // a handler that takes the signal's details
    const ProgramAction* next;
};
const ProgramAction* knownActions = nullptr;

// What follows the motor stop for SIGINT and SIGTERM; null for the default action.
std::atomic<const ProgramAction*> programActions[2]{nullptr, nullptr};
static_assert(std::atomic<const ProgramAction*>::is_always_lock_free);

std::atomic<const ProgramAction*>& programAction(int signal) {
    return programActions[signal == SIGINT ? 0 : 1];
}

// Orders the adoptions among themselves; never held while a program's code runs, and
// never taken by the handler or the watch thread.
std::mutex adoptMutex;

// What the watch thread is started with; the thread frees it when its loop ends.
struct WatchCapture {
    const std::atomic<bool>* running;
};

bool isHandOver(const siginfo_t* info) {
    return info != nullptr && info->si_code == SI_QUEUE && info->si_pid == getpid() &&
           info->si_value.sival_int == kHandOver;
}

// The motors are off: the signal gets what the program set for it.
void passOn(int signal, siginfo_t* info, void* context) {
    const ProgramAction* action = programAction(signal).load();
    if (action == nullptr) {
        endingBySignal.store(true);
        struct sigaction defaultAction{};
        defaultAction.sa_handler = SIG_DFL;
        sigaction(signal, &defaultAction, nullptr);
        raise(signal);  // blocked while this handler runs: the process ends as it returns
    } else if (action->infoHandler != nullptr) {
        action->infoHandler(signal, info, context);
    } else if (action->handler != SIG_IGN) {
        action->handler(signal);
    }
}

void onSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    if (isHandOver(info)) {
        passOn(signal, info, context);
    } else {
        pendingSignals.fetch_or(bitOf(signal));
        sem_post(&wake);
    }
    errno = savedErrno;
}

bool isWatched(int signal) {
    return signal == SIGINT || signal == SIGTERM;
}

bool isOnSignal(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == onSignal;
}

void installOnSignal(int signal) {
    struct sigaction action{};
    action.sa_sigaction = onSignal;
    // No SA_RESTART: a hand-over interrupts a blocking read, so that the program's handler
    // runs at once, as it would under the interpreter's own handler.
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// The kept action equal to `current` (the default action is null). Under `adoptMutex`.
const ProgramAction* keptAction(const struct sigaction& current) {
    if (current.sa_handler == SIG_DFL) {
        return nullptr;
    }
    ProgramAction wanted{};
    if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_handler != SIG_IGN) {
        wanted.infoHandler = current.sa_sigaction;
    } else {
        wanted.handler = current.sa_handler;
    }
    for (const ProgramAction* known = knownActions; known != nullptr; known = known->next) {
        if (known->handler == wanted.handler && known->infoHandler == wanted.infoHandler) {
            return known;
        }
    }
    knownActions = new ProgramAction{wanted.handler, wanted.infoHandler, knownActions};
    return knownActions;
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

void disableMotors() {
    try {
        devio::motor::Motor::disableAll();
    } catch (const std::exception& error) {
        // The stop commands are sent before the log line, which is what can fail (the
        // first log call of a process sets the log directory up). An exception leaving
        // the watch thread or an at-exit handler would abort the process instead of
        // letting the signal or the exit finish.
        std::fprintf(stderr, "signal watchdog: error while disabling the motors: %s\n", error.what());
    }
}

void watch(std::unique_ptr<WatchCapture> capture) {
    while (capture->running->load()) {
        // A signal recorded while the motors stop is left for the next round: it gets a
        // stop of its own, for whatever was driven since this one began.
        const unsigned signals = pendingSignals.exchange(0);
        if (signals == 0) {
            waitForWake();
            continue;
        }
        disableMotors();
        // Info lines wait for the periodic flush; a default action ends the process
        // before it, so the log file would lose them.
        logging::flush();
        for (const int signal : {SIGINT, SIGTERM}) {
            if ((signals & bitOf(signal)) != 0) {
                // Sent to the process rather than to a thread, so that the program's own
                // handler interrupts what its threads wait on (this one never takes it).
                sigqueue(getpid(), signal, sigval{.sival_int = kHandOver});
            }
        }
    }
}

// The watch thread blocks both signals for good: a hand-over then lands on a thread of
// the program's, and the handler never runs a program's handler on this thread.
void startWatchThread() {
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGINT);
    sigaddset(&watched, SIGTERM);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &watched, &previous);
    try {
        watchThread = std::thread(watch, std::make_unique<WatchCapture>(WatchCapture{&running}));
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// A forked child has the parent's watchdog state but not its thread. Unless the parent
// had already stopped or was ending by a signal, the child watches for itself: its own
// motors stop on its own signals and at its exit. A signal recorded here is kept: the
// parent may signal the child before this runs (a pool that ends at once), and the new
// thread acts on it.
void restartInChild() {
    if (!running.load() || endingBySignal.load()) {
        return;
    }
    exitStopDone.store(false);
    sem_init(&wake, 0, pendingSignals.load() != 0 ? 1 : 0);
    // A parent thread may have held it at the fork; nothing holds it here.
    new (&adoptMutex) std::mutex();
    // The inherited thread object names a thread this process does not have: it is
    // replaced without being joined or destroyed.
    new (&watchThread) std::thread();
    startWatchThread();
}

void finalGuard() {
    SignalWatchdog::disableMotorsForExit();
}

void stopAtExit() {
    SignalWatchdog::stop();
}

}  // namespace

void SignalWatchdog::start() {
    std::atexit(finalGuard);
    sem_init(&wake, 0, 0);
    // Earlier handlers, the interpreter's included, are replaced and not chained.
    installOnSignal(SIGINT);
    installOnSignal(SIGTERM);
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
    disableMotorsForExit();
}

void SignalWatchdog::adoptHandler(int signal, const std::function<void()>& install) {
    // The program's code may run in here (the interpreter runs pending handlers first),
    // and may set a handler itself: no lock is held.
    install();
    if (!isWatched(signal)) {
        return;
    }
    std::lock_guard lock(adoptMutex);
    if (endingBySignal.load() || !running.load()) {
        return;
    }
    // A signal that arrives between the program's install and the lines below meets the
    // program's disposition directly; the window is a few instructions long.
    struct sigaction current{};
    sigaction(signal, nullptr, &current);
    if (isOnSignal(current)) {
        return;  // the install changed nothing (it refused, or set this very handler)
    }
    programAction(signal).store(keptAction(current));
    installOnSignal(signal);
}

bool SignalWatchdog::disableMotorsForExit() {
    bool expected = false;
    if (!exitStopDone.compare_exchange_strong(expected, true)) {
        return false;
    }
    disableMotors();
    return true;
}

namespace {

// Starts the watchdog while the library loads, after this file's objects above.
[[maybe_unused]] const bool started = (SignalWatchdog::start(), true);

}  // namespace

}  // namespace tessik::mock
