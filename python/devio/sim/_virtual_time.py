"""Virtual time: time.sleep, the clock reads and asyncio's sleeps follow a VirtualClock.

A robot program sleeps between commands; inside `virtual_time(clock)` a sleep advances the
clock (stepping the attached simulator) instead of waiting, so the program runs unchanged
in milliseconds and the same way every time.
"""

import asyncio
import contextlib
import selectors
import time


class TimeLimitReached(BaseException):
    """Raised inside the program when its run's time is up. A BaseException, so that the
    program's own `except Exception` lets it through; its `finally` blocks still run."""


class _SteppingSelector:
    """An event loop's selector that, where the loop would block until its next timer,
    sleeps on the virtual clock (time.sleep inside a block) to that timer instead."""

    def __init__(self):
        self._inner = selectors.DefaultSelector()

    def select(self, timeout=None):
        ready = self._inner.select(0)
        if ready or timeout is None or timeout <= 0:
            # Nothing scheduled at all: wait for I/O as a real loop would.
            return ready if ready or timeout is not None else self._inner.select(None)
        time.sleep(timeout)
        return self._inner.select(0)

    def __getattr__(self, name):
        return getattr(self._inner, name)


class _VirtualTimePolicy(asyncio.DefaultEventLoopPolicy):
    """Makes event loops (asyncio.run's included) whose time is the virtual clock's: a
    loop reads time.monotonic, and waits through the selector."""

    def new_event_loop(self):
        return asyncio.SelectorEventLoop(_SteppingSelector())


# The virtual times entered and not yet left, innermost last.
_active = []
# What the time module held before the outermost block was entered, by name.
_saved = {}
_saved_policy = None


def _epoch_now(current):
    return current.epoch + current.now()


# What each stand-in does inside a block, given the innermost virtual time.
_VIRTUAL = {
    "sleep": lambda current, seconds: current.sleep(seconds),
    "monotonic": lambda current: current.now(),
    "perf_counter": lambda current: current.now(),
    "time": _epoch_now,
    "monotonic_ns": lambda current: round(current.now() * 1e9),
    "perf_counter_ns": lambda current: round(current.now() * 1e9),
    "time_ns": lambda current: round(_epoch_now(current) * 1e9),
}


def _stand_in(name):
    """time.<name> following the innermost virtual time, and the saved function outside
    any. Stand-ins stay valid after their block: a module that did `from time import sleep`
    during one run sleeps on the clock of the next run, and for real outside a run."""
    virtual = _VIRTUAL[name]

    def function(*args):
        return virtual(_active[-1], *args) if _active else _saved[name](*args)

    function.__name__ = function.__qualname__ = name
    function.__doc__ = getattr(time, name).__doc__
    return function


_STAND_INS = {name: _stand_in(name) for name in _VIRTUAL}


def _install():
    global _saved_policy
    for name, function in _STAND_INS.items():
        if getattr(time, name) is not function:
            _saved[name] = getattr(time, name)
        setattr(time, name, function)
    _saved_policy = asyncio.get_event_loop_policy()
    asyncio.set_event_loop_policy(_VirtualTimePolicy())


def _uninstall():
    asyncio.set_event_loop_policy(_saved_policy)
    for name in _STAND_INS:
        setattr(time, name, _saved[name])


class VirtualTime:
    """The context behind `virtual_time`. `until` (virtual seconds) ends the program with
    TimeLimitReached at its next sleep or clock read from then on; `on_advance()` runs after
    every sleep."""

    def __init__(self, clock, until=None, on_advance=None):
        self.clock = clock
        self.until = until
        self.on_advance = on_advance
        self.epoch = 0.0

    def _check_limit(self):
        if self.until is not None and self.clock.now >= self.until:
            raise TimeLimitReached(f"time limit of {self.until:g} simulated seconds reached")

    def sleep(self, seconds):
        if seconds < 0:
            raise ValueError("sleep length must be non-negative")
        self._check_limit()
        step = seconds if self.until is None else min(seconds, self.until - self.clock.now)
        self.clock.advance(step)
        if self.on_advance is not None:
            self.on_advance()
        self._check_limit()

    def now(self):
        # Monotonic clocks start at 0 with the clock, so a run's readings repeat exactly;
        # the wall clock carries on from the real time of entry (self.epoch).
        self._check_limit()
        return self.clock.now

    def __enter__(self):
        if not _active:
            _install()
        self.epoch = _saved["time"]()
        _active.append(self)
        return self.clock

    def __exit__(self, *exc):
        _active.remove(self)
        if not _active:
            _uninstall()
        return False


@contextlib.contextmanager
def virtual_time(clock):
    """Inside the block, time.sleep advances `clock` (a VirtualClock, stepping the simulator
    attached with it) instead of waiting; time.monotonic, time.perf_counter and their _ns
    forms read the clock's seconds, time.time the real time of entry plus them; asyncio
    event loops made inside (asyncio.run's) sleep on the clock too. Yields the clock."""
    with VirtualTime(clock) as entered:
        yield entered
