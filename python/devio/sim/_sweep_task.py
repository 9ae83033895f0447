"""One run of a sweep, in a process of its own: `python -m devio.sim run ... --result FILE`.

This is what an engine's worker executes, a thread of the sweep's process or a Dask worker
on another machine: it has the run command run in a child of its warm parent (see
_sweep_warm), waits at most the time limit and turns whatever happened into a row, so that
a crash, a hang or an exception of the program costs one row and never the worker. The
task and the row are plain dicts, sent as they are.
"""

import json
import os
import pathlib
import re
import shlex
import signal
import sys
import tempfile
import threading
import time

from devio.sim._params import format_value
from devio.sim._sweep_warm import borrow, give_back, kill_run

# The run processes under way on this machine (by process id), by sweep, so that a stopped
# sweep can end them.
_running: dict[str, set[int]] = {}
_running_lock = threading.Lock()
_stopped: set[str] = set()


def run_arguments(program: str, board: str | None, seconds: float, seed: int, start: str | None,
                  params: dict) -> list[str]:
    """The arguments of `python -m devio.sim` that make this run; also its replay."""
    args = ["run", program]
    if board is not None:
        args += ["--world", board]
    args += ["--seconds", repr(float(seconds)), "--seed", str(seed)]
    if start is not None:
        args += ["--start", start]
    for name, value in params.items():
        args += ["--param", f"{name}={format_value(value)}"]
    return args


def replay_command(task: dict) -> str:
    """The shell command that repeats this run alone."""
    args = run_arguments(task["program"], task["board"], task["seconds"], task["seed"], task["start"],
                         task["params"])
    return shlex.join([sys.executable, "-m", "devio.sim", *args])


def stop(sweep: str) -> None:
    """Ends every run of `sweep` under way here; runs it would start later end at once."""
    with _running_lock:
        _stopped.add(sweep)
        processes = list(_running.pop(sweep, ()))
    for pid in processes:
        kill_run(pid)  # the run's own session: it and anything it started


def _snapshot(path: str | None, data: bytes | None, folder: str) -> str | None:
    """The copy, in this run's folder, of the file as the sweep read it when it began: the
    run runs that, whatever happened to the file since, and so does a cluster worker
    that never had it."""
    if path is None or data is None:
        return path
    copy = pathlib.Path(folder, "files", pathlib.Path(path).name)
    copy.parent.mkdir(exist_ok=True)
    copy.write_bytes(data)
    return str(copy)


def _child_environment(program: str) -> dict:
    """This environment, with the folder this process imported devio from first on the
    module path, so the run imports the same build, and the program's own folder (where
    this machine has it) last, so that the modules beside it still import."""
    env = dict(os.environ)
    devio = sys.modules.get("devio")
    root = os.path.dirname(os.path.abspath(devio.__file__)) if devio and getattr(devio, "__file__", None) else None
    paths = env.get("PYTHONPATH", "").split(os.pathsep) if env.get("PYTHONPATH") else []
    beside = os.path.dirname(program) if os.path.isdir(os.path.dirname(program)) else None
    env["PYTHONPATH"] = os.pathsep.join(
        [*([root] if root else []), *(p for p in paths if p not in (root, beside)), *([beside] if beside else [])])
    return env


# devio's log lines ("2024-05-01 12:00:00 | ..."), which say nothing of why a run ended.
_LOG_LINE = re.compile(r"(\x1b\[[0-9;]*m)*\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| ")


def _last_line(path: str) -> str:
    """The last line the run wrote that is not one of devio's log lines: its error."""
    with open(path, "rb") as output:
        output.seek(0, os.SEEK_END)
        output.seek(max(0, output.tell() - 16384))
        lines = [line.strip() for line in output.read().decode(errors="replace").splitlines()]
    said = [line for line in lines if line and not _LOG_LINE.match(line)]
    return said[-1] if said else ""


def failure(outcome: str, error: str) -> dict:
    """The row of a run that left no result."""
    return {"success": False, "outcome": outcome, "error": error, "exit_code": None, "sim_seconds": None,
            "distance_cm": None, "wall_contacts": None, "end_pose": None, "objects": None, "score": None,
            "trail": []}


def _row_from(result_path: str, output_path: str, exit_code: int | None, time_limit: float) -> dict:
    if exit_code is None:
        return failure("hung", f"hung: no end after {time_limit:g} s of wall time, stopped")
    try:
        with open(result_path) as file:
            result = json.load(file)
    except (OSError, ValueError):
        result = None
    if isinstance(result, dict):
        return {key: result.get(key) for key in failure("", "")} | {"trail": result.get("trail") or []}
    said = _last_line(output_path)
    if exit_code < 0:
        try:
            name = signal.Signals(-exit_code).name
        except ValueError:
            name = f"signal {-exit_code}"
        return failure("crashed", f"crashed: {name}" + (f" ({said})" if said else ""))
    return failure("no result", f"no result: exit {exit_code}" + (f": {said}" if said else ""))


def run_task(task: dict) -> dict | None:
    """Runs `task` in a child process and returns its row; None if its sweep was stopped."""
    started = time.monotonic()
    sweep = task["sweep"]
    with tempfile.TemporaryDirectory(prefix="devio-sweep-") as folder:
        program = _snapshot(task["program"], task.get("program_data"), folder)
        board = _snapshot(task["board"], task.get("board_data"), folder)
        result_path, output_path = os.path.join(folder, "result.json"), os.path.join(folder, "output.txt")
        argv = [*run_arguments(program, board, task["seconds"], task["seed"], task["start"], task["params"]),
                "--result", result_path, "--quiet"]
        # The parent holds the read end of this process's pipe to it: if this process dies (a
        # killed cluster worker), the parent sees it close and ends the run's process group,
        # so nothing of the run outlives its worker.
        parent = borrow(_child_environment(task["program"]))
        spoilt = True  # a parent that failed us mid-run is not handed on
        try:
            with _running_lock:
                if sweep in _stopped:
                    spoilt = False
                    return None
                # The folder is the run's working directory, so the runs' log files do not collide.
                child = parent.start(argv, cwd=folder, output=output_path, time_limit=task["time_limit"])
                _running.setdefault(sweep, set()).add(child)
            try:
                exit_code = parent.wait()  # the parent ends whatever the program started with its run
            finally:
                with _running_lock:
                    _running.get(sweep, set()).discard(child)
                    stopped = sweep in _stopped
            spoilt = False
        finally:
            parent.close() if spoilt else give_back(parent)
        if stopped:
            return None
        row = _row_from(result_path, output_path, exit_code, task["time_limit"])
    return row | {"index": task["index"], "seed": task["seed"], "params": task["params"], "start": task["start"],
                  "wall_seconds": time.monotonic() - started}
