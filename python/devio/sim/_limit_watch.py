"""Ending a program that polls devices past its time limit without sleeping or reading the
clock: such a loop never reaches Python code of ours, so a watcher thread raises the
program's exception in it asynchronously once it sees the clock at the limit.

The clock's reads stop at the limit (VirtualClock.read_limit), so the simulator is frozen
there however late the exception lands, and what the run reports repeats exactly.
"""

import _thread
import ctypes
import sys
import threading

from devio.sim._program_end import end_program

_set_async_exc = ctypes.pythonapi.PyThreadState_SetAsyncExc
_POLL_SECONDS = 0.01  # real time between two looks at the clock
_SWALLOWED_SECONDS = 0.5  # real time after which a program still running has swallowed the exception


class LimitWatch:
    """Inside the block, raises `error` (an exception class) once in the thread that
    entered it when `clock.now` reaches `until`. The exception may land anywhere up to the
    end of the block's exit, never after it: enclose the block in the handler. A program
    that catches it and is still in the block half a second (real) later is ended by force
    (devio.sim._program_end), until its thread leaves its virtual time."""

    def __init__(self, clock, until, error):
        self._clock, self._until, self._error = clock, until, error
        self._lock = threading.Lock()
        self._stopped = threading.Event()
        self._target = None

    def __enter__(self):
        self._target = threading.get_ident()
        # A bare thread: threading.Thread.start would put it on the program's virtual time.
        _thread.start_new_thread(self._watch, ())
        return self

    def _watch(self):
        while not self._stopped.wait(_POLL_SECONDS):
            if self._clock.now >= self._until:
                with self._lock:
                    if not self._stopped.is_set():
                        _set_async_exc(ctypes.c_ulong(self._target), ctypes.py_object(self._error))
                break  # once only, so a landing can skip no clean-up after the block
        else:
            return
        # Still in the block well after it: the program caught the exception and polls on.
        if not self._stopped.wait(_SWALLOWED_SECONDS):
            with self._lock:
                frame = sys._current_frames().get(self._target)
                if not self._stopped.is_set() and frame is not None:
                    end_program(self._target, frame, self._error)

    def __exit__(self, *exc):
        with self._lock:
            self._stopped.set()
            _set_async_exc(ctypes.c_ulong(self._target), None)  # one raised but not yet delivered
        return False
