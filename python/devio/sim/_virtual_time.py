"""Virtual time: time.sleep, the clock reads and asyncio's sleeps follow a VirtualClock.

A robot program sleeps between commands; inside `virtual_time(clock)` a sleep advances the
clock (stepping the attached simulator) instead of waiting, so the program runs unchanged
in milliseconds and the same way every time.
"""

import asyncio
import contextlib
import selectors
import time

# The functions replaced, by name; the real ones are put back on leaving.
_CLOCK_READS = ("monotonic", "perf_counter", "time", "monotonic_ns", "perf_counter_ns", "time_ns")


class TimeLimitReached(BaseException):
    """Raised inside the program when its run's time is up. A BaseException, so that the
    program's own `except Exception` lets it through; its `finally` blocks still run."""


class _SteppingSelector:
    """An event loop's selector that, where the loop would block until its next timer,
    advances the virtual clock to that timer instead."""

    def __init__(self, sleep):
        self._inner = selectors.DefaultSelector()
        self._sleep = sleep

    def select(self, timeout=None):
        ready = self._inner.select(0)
        if ready or timeout is None or timeout <= 0:
            # Nothing scheduled at all: wait for I/O as a real loop would.
            return ready if ready or timeout is not None else self._inner.select(None)
        self._sleep(timeout)
        return self._inner.select(0)

    def __getattr__(self, name):
        return getattr(self._inner, name)


class _VirtualTimePolicy(asyncio.DefaultEventLoopPolicy):
    """Makes event loops (asyncio.run's included) whose time is the virtual clock's."""

    def __init__(self, sleep):
        super().__init__()
        self._sleep = sleep

    def new_event_loop(self):
        return asyncio.SelectorEventLoop(_SteppingSelector(self._sleep))


class VirtualTime:
    """The context behind `virtual_time`. `until` (virtual seconds) ends the program with
    TimeLimitReached at its next sleep or clock read from then on; `on_advance()` runs after
    every sleep."""

    def __init__(self, clock, until=None, on_advance=None):
        self.clock = clock
        self.until = until
        self.on_advance = on_advance
        self._saved = {}
        self._saved_policy = None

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
        self._check_limit()
        return self.clock.now

    def _replacements(self):
        # Monotonic clocks start at 0 with the clock, so a run's readings repeat exactly;
        # the wall clock carries on from the real time of entry.
        epoch = self._saved["time"]()
        now = self.now
        return {
            "sleep": self.sleep,
            "monotonic": now,
            "perf_counter": now,
            "time": lambda: epoch + now(),
            "monotonic_ns": lambda: round(now() * 1e9),
            "perf_counter_ns": lambda: round(now() * 1e9),
            "time_ns": lambda: round((epoch + now()) * 1e9),
        }

    def __enter__(self):
        self._saved = {name: getattr(time, name) for name in ("sleep", *_CLOCK_READS)}
        for name, function in self._replacements().items():
            setattr(time, name, function)
        self._saved_policy = asyncio.get_event_loop_policy()
        asyncio.set_event_loop_policy(_VirtualTimePolicy(self.sleep))
        return self.clock

    def __exit__(self, *exc):
        asyncio.set_event_loop_policy(self._saved_policy)
        for name, function in self._saved.items():
            setattr(time, name, function)
        return False


@contextlib.contextmanager
def virtual_time(clock):
    """Inside the block, time.sleep advances `clock` (a VirtualClock, stepping the simulator
    attached with it) instead of waiting; time.monotonic, time.perf_counter and their _ns
    forms read the clock's seconds, time.time the real time of entry plus them; asyncio
    event loops made inside (asyncio.run's) sleep on the clock too. Yields the clock."""
    with VirtualTime(clock) as entered:
        yield entered
