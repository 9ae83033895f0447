"""Ending a program that polls devices past its time limit without sleeping or reading the
clock: such a loop never reaches Python code of ours, so a watcher thread raises the
program's exception in it asynchronously once it sees the clock at the limit.

The clock's reads stop at the limit (VirtualClock.read_limit), so the simulator is frozen
there however late the exception lands, and what the run reports repeats exactly.
"""

import _thread
import threading

_POLL_SECONDS = 0.01  # real time between two looks at the clock


class LimitWatch:
    """Inside the block, raises `error` (an exception class) once in the thread that
    entered it when `clock.now` reaches `until`. The exception may land anywhere up to the
    end of the block's exit, never after it: enclose the block in the handler."""

    def __init__(self, clock, until, error):
        self._clock, self._until, self._error = clock, until, error
        self._lock = threading.Lock()
        self._stopped = threading.Event()
        self._target = None
        self._raised = False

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
                        _set_async_exc(self._target, self._error)
                        self._raised = True
                return  # once only, so a landing can skip no clean-up after the block

    def __exit__(self, *exc):
        with self._lock:
            self._stopped.set()
            if self._raised:
                _set_async_exc(self._target, None)  # one raised but not yet delivered
        return False


def _set_async_exc(thread, error):
    # ctypes loads only for a run that reaches its limit this way: most runs never do.
    import ctypes

    raised = None if error is None else ctypes.py_object(error)
    ctypes.pythonapi.PyThreadState_SetAsyncExc(ctypes.c_ulong(thread), raised)
