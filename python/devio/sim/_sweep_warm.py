"""Warm parents for a sweep's runs: a process that has loaded devio and the run command
once, and forks a child for each run, which runs `python -m devio.sim run ...` as a fresh
process would, from its own working directory and with its own output file. A run so
starts in about a millisecond instead of an interpreter's start and imports, yet still in
a process (and session) of its own: a crash, a hang or a thread the program leaves
running ends that child and its row only.

Each run under way has a parent of its own, `python -m devio.sim._sweep_warm`, borrowed
from the idle parents of the process or started if there is none, and given back after
the run, so a worker's parent serves run after run, sweep after sweep. They talk in JSON lines over the parent's
standard input and output: a request {"argv", "cwd", "output", "time_limit"} is answered
by {"pid"} once the child is forked and {"exit"} when it has ended: its exit status (a
negative signal number for a signal), or null when it outlived the time limit and was
killed. A child gets fresh random state (Python's random module reseeds itself in a
forked child); its hash seed is its parent's, drawn at random when the parent started, as
a fresh process draws its own.
"""

import json
import os
import subprocess
import sys
import threading
import warnings


class WarmParent:
    """The sweep's end of one parent process, for one run at a time."""

    def __init__(self, env: dict):
        self.env = env
        # Its own session, so a Ctrl-C at the sweep's terminal reaches the sweep only.
        self.process = subprocess.Popen([sys.executable, "-m", __name__], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, env=env, start_new_session=True, text=True,
                                        bufsize=1)

    def alive(self) -> bool:
        return self.process.poll() is None

    def start(self, argv: list[str], cwd: str, output: str, time_limit: float) -> int:
        """Forks the child that runs `python -m devio.sim ARGV...`; returns its process id."""
        request = {"argv": argv, "cwd": cwd, "output": output, "time_limit": time_limit}
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        return self._reply()["pid"]

    def wait(self) -> int | None:
        """The child's exit status once it ends; None if it was killed at its time limit."""
        return self._reply()["exit"]

    def _reply(self) -> dict:
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError(f"the warm parent of this worker ended (status {self.process.wait()})")
        return json.loads(line)

    def close(self) -> None:
        try:
            self.process.stdin.close()  # the parent ends at the end of its requests
            self.process.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()

    def __del__(self):
        try:
            if self.process.returncode is None:
                self.close()
        except Exception:  # noqa: BLE001  (at interpreter exit, its input closes anyway)
            pass


# The parents of this process not running a run now, for the next run of any sweep: they
# stay warm from one sweep to the next, and end with this process (their input closes).
_idle: list[WarmParent] = []
_idle_lock = threading.Lock()


def borrow(env: dict) -> WarmParent:
    """A warm parent for one run, idle and alive, started if there is none; give it back after."""
    with _idle_lock:
        while _idle:
            parent = _idle.pop()
            if parent.alive() and parent.env == env:
                return parent
            parent.close()
    return WarmParent(env)


def give_back(parent: WarmParent) -> None:
    with _idle_lock:
        _idle.append(parent)


def kill_run(pid: int) -> None:
    """Ends a child and whatever it started (its session's group), also just after its fork."""
    import signal

    for kill in (os.killpg, os.kill):  # before the child has made its group, the child alone
        try:
            kill(pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass


# --- the parent process ---------------------------------------------------------------


def _wait(pid: int, time_limit: float, requests: int) -> int | None:
    """The child's exit status, or None once it outlived `time_limit` and was killed. The
    sweep sends nothing while a run is under way, so `requests` readable means its worker
    is gone: then the run ends at once, and this parent with it. Whatever the run started
    ends with it."""
    import select

    handle = os.pidfd_open(pid)
    try:
        ready, _, _ = select.select([handle, requests], [], [], time_limit)
    finally:
        os.close(handle)
    kill_run(pid)
    _, status = os.waitpid(pid, 0)
    if requests in ready:
        sys.exit(0)
    if not ready:
        return None
    return os.waitstatus_to_exitcode(status)


def _child(request: dict, parser, protocol: list[int]) -> None:
    """Runs the request's command as `python -m devio.sim` would in a fresh process, then
    ends as the interpreter does (waiting for the program's threads, then the exit
    handlers) but without taking apart what the parent loaded. Never returns."""
    import atexit
    import traceback

    status = 1
    try:
        for fd in protocol:
            os.close(fd)
        os.setsid()
        os.chdir(request["cwd"])
        output = os.open(request["output"], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.dup2(output, 1)
        os.dup2(output, 2)
        os.close(output)
        sys.path[0] = request["cwd"]  # as `python -m` puts the working directory first
        args = parser.parse_args(request["argv"])
        status = args.main(args)
    except SystemExit as exit_:
        status = exit_.code
    except BaseException:
        traceback.print_exc()
    try:
        threading._shutdown()  # the program's non-daemon threads, as the interpreter's exit waits for them
        atexit._run_exitfuncs()
    finally:
        if status is None:
            status = 0
        elif not isinstance(status, int):
            print(status, file=sys.stderr)
            status = 1
        for stream in (sys.stdout, sys.stderr):
            try:
                stream.flush()
            except (OSError, ValueError):
                pass
        os._exit(status & 0xFF)


def main() -> None:
    requests = os.fdopen(os.dup(0), "r")
    replies = os.fdopen(os.dup(1), "w")
    # Anything else this process would print or log goes nowhere, not into the replies.
    nothing = os.open(os.devnull, os.O_RDWR)
    os.dup2(nothing, 0)
    os.dup2(nothing, 1)
    os.close(nothing)

    # What a run loads, loaded once here.
    import devio.sim._board  # noqa: F401  (a run with a board reads it)
    import devio.sim._progress  # noqa: F401
    import devio.sim._runner  # noqa: F401
    from devio.sim.__main__ import parser as command_line

    parser = command_line()
    # devio's own threads (the log flusher, the signal watchdog) start again in each child,
    # and this process forks only between runs, with nothing of its own under way.
    warnings.filterwarnings("ignore", "This process .* is multi-threaded", DeprecationWarning)
    for line in requests:
        request = json.loads(line)
        for stream in (sys.stdout, sys.stderr):
            stream.flush()  # nothing of this process's buffers repeats in a child
        pid = os.fork()
        if pid == 0:
            _child(request, parser, [requests.fileno(), replies.fileno()])
        replies.write(json.dumps({"pid": pid}) + "\n")
        replies.flush()
        replies.write(json.dumps({"exit": _wait(pid, request["time_limit"], requests.fileno())}) + "\n")
        replies.flush()


if __name__ == "__main__":
    main()
