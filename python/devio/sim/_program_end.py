"""Ending a program that catches the exception meant to end it.

A program whose bare `except:` swallows the run's TimeLimitReached would go on at the
limit for ever, sleeping and reading a clock that only raises. Once it has swallowed it,
every line that the program's frames then on the stack run raises it again (through line
events of sys.monitoring, for those frames' code only), so no handler of theirs can keep
it: the program ends, its `except` and `finally` blocks cut short. The frames of devio.sim
and of runpy above the program are not touched, so the runner's own clean-up still runs.
"""

import os
import runpy
import sys
import threading

_OWN_FOLDER = os.path.dirname(__file__)
_RUNPY = {runpy.__file__, f"<frozen {runpy.__name__}>"}

_lock = threading.Lock()
_ending = {}  # thread id -> what makes the exception that ends it
_codes = set()  # code objects with line events on
_tool = None  # the sys.monitoring tool id, held while any thread is being ended


def _on_line(code, line):
    make_error = _ending.get(threading.get_ident())
    if make_error is not None:
        raise make_error()


def _is_ours(frame):
    name = frame.f_code.co_filename
    return name in _RUNPY or os.path.dirname(name) == _OWN_FOLDER


def _program_frames(frame):
    """From `frame` outwards: the program's frames, below the first frame of devio.sim or
    runpy that called into it (devio.sim's own frames at the start are passed over)."""
    while frame is not None and _is_ours(frame):
        frame = frame.f_back
    while frame is not None and not _is_ours(frame):
        yield frame
        frame = frame.f_back


def _take_tool():
    monitoring = sys.monitoring
    for tool in range(monitoring.PROFILER_ID + 1, monitoring.OPTIMIZER_ID):  # the ids no one else names
        if monitoring.get_tool(tool) is None:
            monitoring.use_tool_id(tool, "devio.sim program end")
            monitoring.register_callback(tool, monitoring.events.LINE, _on_line)
            return tool
    return None


def end_program(thread_id, frame, make_error):
    """From now on every line of the program's frames on thread `thread_id`, from `frame`
    (that thread's innermost one) outwards, raises `make_error()` there, until
    `release(thread_id)`. Without a free sys.monitoring tool id it does nothing."""
    global _tool
    with _lock:
        if _tool is None:
            _tool = _take_tool()
            if _tool is None:
                return
        _ending[thread_id] = make_error
        for program_frame in _program_frames(frame):
            code = program_frame.f_code
            if code not in _codes:
                sys.monitoring.set_local_events(_tool, code, sys.monitoring.events.LINE)
                _codes.add(code)


def release(thread_id):
    """Thread `thread_id` runs as before; the last one released turns the line events off."""
    global _tool
    with _lock:
        if _ending.pop(thread_id, None) is None or _ending:
            return
        for code in _codes:
            sys.monitoring.set_local_events(_tool, code, 0)
        _codes.clear()
        sys.monitoring.register_callback(_tool, sys.monitoring.events.LINE, None)
        sys.monitoring.free_tool_id(_tool)
        _tool = None
