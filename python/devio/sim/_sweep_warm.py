"""Warm parents for a sweep's runs: a process that has loaded devio and the run command
once, and forks a child for each run, which runs `python -m devio.sim run ...` as a fresh
process would, from its own working directory and with its own output file. A run so
starts without an interpreter's start and imports, yet still in a process (and session)
of its own: a crash, a hang or a thread the program leaves running ends that child and
its row only.

Each run under way has a parent of its own, `python -m devio.sim._sweep_warm`, borrowed
from the idle parents of the process or started if there is none, and given back after
the run, so a worker's parent serves run after run, sweep after sweep. They talk in JSON
lines over the parent's standard input and output: a request {"argv", "cwd", "output",
"time_limit"} is answered by {"pid"} once a child has it and {"exit"} when it has ended:
its exit status (a negative signal number for a signal), or null when it outlived the
time limit and was killed. The parent forks each child ahead, while the run before it
is under way, and the child waits for its request; once it has it, the child and its
threads keep to one CPU for the run. A child gets fresh random state
(Python's random module reseeds itself in a forked child); its hash seed is its
parent's, drawn at random when the parent started, as a fresh process draws its own.
"""

import json
import os
import socket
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

# What the parent runs once before its first fork: a short program on virtual time, no
# devices (so nothing is logged, and each run still starts devio's log in its own folder),
# on a board with the usual parts.
_WARM_UP = "import time\nfor _ in range(50):\n    time.sleep(0.02)\n"
_WARM_UP_BOARD = """
[arena]
width = 200
height = 100

[[walls]]
points = [[150, 10], [150, 90]]
thickness = 3

[[starts]]
x = 30
y = 50
heading_deg = 0

[robot]
wheel_radius = 0.03
track_width = 0.15

[[robot.sensors]]
kind = "distance"
port = 2
x = 10
range = 80
noise = 4
"""


class _Child:
    """A child forked ahead of its run, waiting for its request on a socket of its own, so
    that the fork (slow, as it copies the parent's page tables) happens while the run
    before it is under way. It answers on the same socket with its exit status as it ends."""

    def __init__(self, command_line, close: list[int]):
        ours, theirs = socket.socketpair()
        self.pid = os.fork()
        if self.pid == 0:
            ours.close()
            _child(theirs, command_line, close)
        theirs.close()
        self.channel = ours

    def hand_over(self, request: bytes) -> None:
        self.channel.sendall(request)
        self.channel.shutdown(socket.SHUT_WR)

    def drop(self) -> None:
        """Ends a child that never got its run."""
        self.channel.close()
        kill_run(self.pid)
        os.waitpid(self.pid, 0)


def _received(channel) -> bytes:
    parts = []
    while part := channel.recv(65536):
        parts.append(part)
    return b"".join(parts)


def _wait(child: _Child, time_limit: float, requests: int) -> tuple[int | None, bool]:
    """The child's exit status, or None once it outlived `time_limit` and was killed, and
    whether it was reaped. A child that told its status as it ended is not waited for
    here: all it has left to do is give back its memory, which the parent waits for
    during the next run. The sweep sends nothing while a run is under way, so `requests`
    readable means its worker is gone: then the run ends at once, and this parent with
    it (_WorkerGone). Whatever the run started ends with it."""
    import select
    import time

    handle = os.pidfd_open(child.pid)
    deadline = time.monotonic() + time_limit
    watched = [child.channel, handle, requests]
    status, reaped, gone = None, False, False
    try:
        while True:
            ready, _, _ = select.select(watched, [], [], max(0.0, deadline - time.monotonic()))
            if not ready or requests in ready:
                gone = bool(ready)
                break
            if child.channel in ready:
                told = child.channel.recv(64)
                try:
                    status = int(told)
                    break
                except ValueError:  # it ended without telling: its exit status says how
                    watched.remove(child.channel)
            if handle in ready:
                _, raw = os.waitpid(child.pid, 0)
                status, reaped = os.waitstatus_to_exitcode(raw), True
                break
    finally:
        os.close(handle)
    kill_run(child.pid)
    child.channel.close()
    if gone:
        if not reaped:
            os.waitpid(child.pid, 0)
        raise _WorkerGone
    return status, reaped


class _WorkerGone(Exception):
    """The sweep's end of this parent went away during a run."""


def _keep_to_this_cpu() -> None:
    """Keeps this child and its threads (devio's, started again at the fork, and any it
    starts later) on the CPU it runs on now, for its one run. A process whose threads all
    run on one CPU changes its page tables (its copies on write, its exit) without asking
    other CPUs to flush their TLBs, which is dear on a virtual machine; a run has little
    use for a second CPU. The CPU is the one the kernel woke the child on to take its run:
    the workers' runs spread as the kernel spreads them, and each run is placed afresh, so
    a CPU that other work keeps busy holds back that one run only."""
    with open("/proc/thread-self/stat", "rb") as stat:
        cpu = {int(stat.read().rsplit(b")", 1)[1].split()[36])}  # its "processor" field
    for thread in os.listdir("/proc/self/task"):
        try:
            os.sched_setaffinity(int(thread), cpu)
        except OSError:  # a thread that has just ended, or a CPU this process may no longer use
            pass


def _child(channel, command_line, close: list[int]) -> None:
    """Waits for its request, runs its command as `python -m devio.sim` would in a fresh
    process, then ends as the interpreter does (waiting for the program's threads, then
    the exit handlers) but without taking apart what the parent loaded. Never returns."""
    import atexit

    status = 1
    try:
        for fd in close:
            os.close(fd)
        os.setsid()  # its own session, which ends with the run
        request = _received(channel)
        if not request:  # the parent ended before it had a run for this child
            os._exit(0)
        request = json.loads(request)
        _keep_to_this_cpu()
        os.chdir(request["cwd"])
        output = os.open(request["output"], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.dup2(output, 1)
        os.dup2(output, 2)
        os.close(output)
        sys.path[0] = request["cwd"]  # as `python -m` puts the working directory first
        from devio.sim.__main__ import main

        status = main(request["argv"], command_line)
    except SystemExit as exit_:
        status = exit_.code
    except BaseException:
        # Only here: the parent has not loaded it, and its import costs a child about as
        # much CPU as a short run does.
        import traceback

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
        try:
            channel.sendall(b"%d" % (status & 0xFF))
        except OSError:
            pass
        os._exit(status & 0xFF)


def _warm_up(command_line) -> None:
    """Runs a short program here once, so that what every run does first (the result's
    encoding, the interpreter specialising devio's code as it runs it) is done once in
    the parent rather than again in each child."""
    import tempfile

    from devio.sim.__main__ import main

    with tempfile.TemporaryDirectory(prefix="devio-sweep-warm-up-") as folder:
        program, board = os.path.join(folder, "warm_up.py"), os.path.join(folder, "warm_up.toml")
        for path, text in ((program, _WARM_UP), (board, _WARM_UP_BOARD)):
            with open(path, "w") as file:
                file.write(text)
        main(["run", program, "--world", board, "--seconds", "1", "--result", os.path.join(folder, "result.json"),
              "--quiet"], command_line)


def main() -> None:
    import gc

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
    from devio.sim.__main__ import parser

    command_line = parser()
    _warm_up(command_line)
    # What is loaded stays put: a child's collections never walk (and so copy) it.
    gc.freeze()
    # devio's own threads (the log flusher, the signal watchdog) start again in each child,
    # and this process forks only between runs, with nothing of its own under way.
    warnings.filterwarnings("ignore", "This process .* is multi-threaded", DeprecationWarning)
    own = [requests.fileno(), replies.fileno()]

    def fork_next(running: _Child | None = None):
        for stream in (sys.stdout, sys.stderr):
            stream.flush()  # nothing of this process's buffers repeats in a child
        return _Child(command_line, own + ([running.channel.fileno()] if running else []))

    # The child of the run before, if it has yet to give back its memory: it is reaped
    # while the next run goes on.
    waiting, ending = fork_next(), None
    try:
        for line in requests:
            request = json.loads(line)
            child, waiting = waiting, None
            child.hand_over(line.encode())
            replies.write(json.dumps({"pid": child.pid}) + "\n")
            replies.flush()
            waiting = fork_next(child)  # the next run's child, forked while this run goes on
            if ending is not None:
                os.waitpid(ending, 0)
                ending = None
            try:
                status, reaped = _wait(child, request["time_limit"], requests.fileno())
            except _WorkerGone:
                return
            replies.write(json.dumps({"exit": status}) + "\n")
            replies.flush()
            ending = None if reaped else child.pid
    finally:
        if ending is not None:
            os.waitpid(ending, 0)
        if waiting is not None:
            waiting.drop()

if __name__ == "__main__":
    main()
