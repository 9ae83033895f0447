"""Virtual time: time.sleep, the clock reads and asyncio's sleeps follow a VirtualClock.

A robot program sleeps between commands; inside `virtual_time(clock)` a sleep advances the
clock (stepping the attached simulator) instead of waiting, so the program runs unchanged
in milliseconds and the same way every time.

The time module's functions are replaced by stand-ins while any block is open. They follow
the virtual time of the thread that calls them: the thread that opened the block, and the
threads it starts inside it. Every other thread (a test runner's, a cluster worker's
heartbeat) keeps the real time.

A wait for another thread takes real time, whatever the thread: threading's waits with a
timeout (Event.wait, Condition.wait, Lock.acquire, Thread.join, and so threading.Timer's
delay) and queue.Queue's. The other thread's work takes real time, and a timeout on the
clock would run out in one step, before any work could end. An event loop, likewise,
waits in real time for the calls it handed to executor threads.
"""

import os
import sys
import threading
import time
import types


class TimeLimitReached(BaseException):
    """Raised inside the program when its run's time is up. A BaseException, so that the
    program's own `except Exception` lets it through; its `finally` blocks still run."""


# The virtual times of each thread, innermost last, by thread id; empty lists are removed.
_by_thread = {}
_lock = threading.Lock()
# What the time module (and threading.Thread.start) held before the first block opened.
_saved = {}


def _innermost():
    """The virtual time of the calling thread, or None."""
    stack = _by_thread.get(threading.get_ident())
    return stack[-1] if stack else None


def _push(virtual):
    """Puts the calling thread on `virtual`; returns the thread's id for `_pop`."""
    ident = threading.get_ident()
    with _lock:
        first = not _by_thread
        if first:
            _install()
        _by_thread.setdefault(ident, []).append(virtual)
    return ident


def _pop(virtual, ident):
    """Takes `virtual` off thread `ident`, which may be another than the calling one (a
    generator that entered a block on one thread can be closed on another)."""
    with _lock:
        _by_thread[ident].remove(virtual)
        if not _by_thread[ident]:
            del _by_thread[ident]
        if not _by_thread:
            _uninstall()
    ending = sys.modules.get("devio.sim._program_end")
    if ending is not None:  # loaded only once some program swallowed its time limit
        ending.release(ident)


class _AsyncioHook:
    """First on the import system's list of finders while virtual time is on and asyncio is
    not loaded: a program that imports asyncio gets its event loops on the clock as soon as
    the import is done, and a program that never does costs no asyncio."""

    def find_spec(self, name, path=None, target=None):
        if name != "asyncio":
            return None
        for finder in sys.meta_path:
            found = None if finder is self else getattr(finder, "find_spec", lambda *_: None)(name, path, target)
            if found is not None:
                found.loader = _ThenOnVirtualTime(found.loader)
                return found
        return None


class _ThenOnVirtualTime:
    """asyncio's own loader, then the event loop policy of virtual time."""

    def __init__(self, loader):
        self.loader = loader

    def create_module(self, module_spec):
        return self.loader.create_module(module_spec)

    def exec_module(self, module):
        self.loader.exec_module(module)
        module.__loader__ = module.__spec__.loader = self.loader
        with _lock:
            _unhook_asyncio()
            if _by_thread and _undo_asyncio is None:
                _install_asyncio()

    def __getattr__(self, name):
        return getattr(self.loader, name)


_HOOK = _AsyncioHook()
_undo_asyncio = None  # puts asyncio's event loop policy back, once ours is in


def _install_asyncio():
    global _undo_asyncio
    from devio.sim._virtual_asyncio import install

    _undo_asyncio = install(_innermost)


def _unhook_asyncio():
    if _HOOK in sys.meta_path:
        sys.meta_path.remove(_HOOK)


# The longest sleep time.sleep accepts: its nanosecond count must fit in 64 bits.
_LONGEST_SLEEP = (2**63 - 1) // 10**9


class VirtualTime:
    """The context behind `virtual_time`. `until` (virtual seconds) ends the program with
    TimeLimitReached at its next sleep or clock read from then on; `on_advance()` runs after
    every sleep. A clock read costs the clock's read_cost, as its device reads do, never
    passing `until`."""

    def __init__(self, clock, until=None, on_advance=None):
        self.clock = clock
        self.until = until
        self.on_advance = on_advance
        self.epoch = 0.0
        self._entries = []  # the ids of the threads that entered the block, innermost last
        self._told = set()  # the threads that a sleep or clock read told that the time is up

    def _time_limit_reached(self):
        return TimeLimitReached(f"time limit of {self.until:g} simulated seconds reached")

    def _time_up(self):
        """The TimeLimitReached to raise now. A thread that was told before and is not
        handling that exception has swallowed it: from here on it is ended by force."""
        ident = threading.get_ident()
        if ident in self._told and not isinstance(sys.exception(), TimeLimitReached):
            from devio.sim._program_end import end_program

            end_program(ident, sys._getframe(1), self._time_limit_reached)
        self._told.add(ident)
        return self._time_limit_reached()

    def sleep(self, seconds):
        if seconds < 0:
            raise ValueError("sleep length must be non-negative")
        if seconds != seconds:
            raise ValueError("Invalid value NaN (not a number)")
        if seconds > _LONGEST_SLEEP:
            raise OverflowError("timestamp out of range for platform time_t")
        if self.until is None:
            step = seconds
        else:
            now = self.clock.now
            if now >= self.until:
                raise self._time_up()
            step = min(seconds, self.until - now)
        self._advance(step)
        if self.on_advance is not None:
            self.on_advance()
        if step < seconds:  # the clock stopped at the limit
            raise self._time_up()

    def _advance(self, seconds):
        # One advance moves the clock at most max_advance; a longer sleep goes in pieces.
        piece = self.clock.max_advance
        while seconds > piece:
            self.clock.advance(piece)
            seconds -= piece
        self.clock.advance(seconds)

    def now(self):
        # Monotonic clocks start at 0 with the clock, so a run's readings repeat exactly.
        now = self.clock.now
        if self.until is not None and now >= self.until:
            raise self._time_up()
        cost = self.clock.read_cost
        if cost:  # a read costs what the clock's device reads cost, so busy-waits advance
            self.clock.advance(cost if self.until is None else min(cost, self.until - now))
            now = self.clock.now
        return now

    def epoch_now(self):
        # The wall clock carries on from the real time of entry.
        return self.epoch + self.now()

    def __enter__(self):
        self.epoch = (_saved["time"] if _by_thread else time.time)()
        self._entries.append(_push(self))
        return self.clock

    def __exit__(self, *exc):
        ident = threading.get_ident()
        if ident in self._entries:
            self._entries.remove(ident)
        else:  # left on another thread (a generator closed there): the last entry is the one left
            ident = self._entries.pop()
        _pop(self, ident)
        return False


def _stand_in(name, virtual):
    """time.<name> doing `virtual(the calling thread's virtual time, ...)`, and what
    time.<name> was on a thread without one. Stand-ins stay valid after their block: a
    module that did `from time import sleep` during one run sleeps on the clock of the next
    run, and for real outside a run."""

    def function(*args):
        current = _innermost()
        return _saved[name](*args) if current is None else virtual(current, *args)

    function.__name__ = function.__qualname__ = name
    function.__doc__ = getattr(time, name).__doc__
    return function


def _nanoseconds(seconds):
    return lambda current: round(seconds(current) * 1e9)


_STAND_INS = {
    name: _stand_in(name, virtual)
    for name, virtual in (("sleep", VirtualTime.sleep), ("monotonic", VirtualTime.now),
                          ("perf_counter", VirtualTime.now), ("time", VirtualTime.epoch_now),
                          ("monotonic_ns", _nanoseconds(VirtualTime.now)),
                          ("perf_counter_ns", _nanoseconds(VirtualTime.now)),
                          ("time_ns", _nanoseconds(VirtualTime.epoch_now)))
}


def _start_inheriting(thread):
    """threading.Thread.start: a thread started on a thread with virtual time runs on it too."""
    virtual = _innermost()
    if virtual is not None:
        run = thread.run

        def run_on_virtual_time():
            ident = _push(virtual)
            try:
                run()
            finally:
                _pop(virtual, ident)

        thread.run = run_on_virtual_time
    return _saved["start"](thread)


# The modules already looked at by _put_stand_ins_into_project_modules, by name.
_looked_at = {}


def _installed_folders():
    """The folders of the standard library, of installed packages and of devio.sim, each
    ending in a separator."""
    folders = [os.path.dirname(os.__file__), os.path.dirname(__file__)]
    folders += [entry for entry in sys.path if os.path.basename(entry) in ("site-packages", "dist-packages")]
    return tuple(os.path.join(folder, "") for folder in folders)


def _put_stand_ins_into_project_modules():
    """A module of the program or of its tests that took a time function by name before
    (`from time import sleep`, imported by a test module at collection) gets its stand-in
    in its place, so it follows virtual time as `time.sleep` does. The standard library,
    installed packages (pytest times the tests with what it took) and devio.sim keep theirs."""
    stand_ins = {id(_saved[name]): function for name, function in _STAND_INS.items()}
    installed = _installed_folders()
    for name, module in list(sys.modules.items()):
        if _looked_at.get(name) is module:
            continue
        _looked_at[name] = module
        if not isinstance(module, types.ModuleType):
            continue
        namespace = module.__dict__  # read directly: a lazy module's attributes may import
        file = namespace.get("__file__")
        if not isinstance(file, str) or file.startswith(installed):
            continue
        for attribute, value in list(namespace.items()):
            stand_in = stand_ins.get(id(value))
            if stand_in is not None:
                namespace[attribute] = stand_in


def _install():
    for name, function in _STAND_INS.items():
        if getattr(time, name) is not function:
            _saved[name] = getattr(time, name)
        setattr(time, name, function)
    _put_stand_ins_into_project_modules()
    _saved["start"] = threading.Thread.start
    threading.Thread.start = _start_inheriting
    if "asyncio" in sys.modules:
        _install_asyncio()
    else:
        sys.meta_path.insert(0, _HOOK)


def _uninstall():
    global _undo_asyncio
    _unhook_asyncio()
    if _undo_asyncio is not None:
        _undo_asyncio()
        _undo_asyncio = None
    threading.Thread.start = _saved["start"]
    for name in _STAND_INS:
        setattr(time, name, _saved[name])


def real(name):
    """The time module's own `name` (sleep, monotonic, time, ...), whatever stands in for it:
    for what must follow the real clock on a thread with virtual time (pacing a live run)."""
    return _saved.get(name) or getattr(time, name)


def virtual_time(clock):
    """Inside the block, time.sleep advances `clock` (a VirtualClock, stepping the simulator
    attached with it) instead of waiting; time.monotonic, time.perf_counter and their _ns
    forms read the clock's seconds, time.time the real time of entry plus them; asyncio
    event loops made inside (asyncio.run's) sleep on the clock too; each clock read moves
    the clock on by its read_cost (0 unless set), as its device reads do. This holds for
    the thread that enters the block and the threads it starts inside; other threads keep
    the real time. Yields the clock."""
    return VirtualTime(clock)
