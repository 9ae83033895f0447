"""Faults around a robot program: a log directory that cannot be written, a full disk
under the log file, a signal while the logger is being set up, the process ending while
another thread logs. Each ends with a clear error or goes on cleanly, and the motors are
stopped on the way out. Every case is a child interpreter, since logging is set up once
per process and the stop happens at its end."""

import os
import platform
import re
import signal
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
from pathlib import Path

import pytest

STOPPED = "Mock Motor disableAll executed"
LINE = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| +\d+\.\d{3}s \| [a-z]+ +\| .{30,} \| .*")

# Drives all four motors, so that the stop at exit has something to stop.
ROBOT = """
import devio
motors = [devio.Motor(port) for port in range(4)]
for motor in motors:
    motor.set_speed(70)
"""


def log_file(directory):
    return Path(directory) / ".ostrel" / "logs" / "tessik.log"


def logged_lines(directory):
    """Every line of the log, the rotated files' first (oldest first)."""
    current = log_file(directory)
    rotated = sorted(current.parent.glob("tessik.*.log"), key=lambda path: -int(path.suffixes[0][1:]))
    return [line for path in [*rotated, current] for line in path.read_text().splitlines()]


def program(*parts):
    """One program text from parts written at any indentation."""
    return "".join(textwrap.dedent(part) for part in parts)


@pytest.fixture
def locked_directory():
    """A working directory in which the program may not create anything. A root program may
    write anywhere, so it drops to the unprivileged user first (see AS_UNPRIVILEGED)."""
    directory = tempfile.mkdtemp(prefix="tessik-locked-")
    os.chmod(directory, 0o555)
    yield Path(directory)
    os.chmod(directory, 0o755)
    os.rmdir(directory)


AS_UNPRIVILEGED = """
import os
if os.getuid() == 0:
    os.setgid(65534)
    os.setuid(65534)
"""


@pytest.mark.parametrize(
    "place, reason",
    [
        ("read-only", r"create_directories: Permission denied \[\.ostrel/logs\]"),
        ("file is a directory", r"Failed opening file \.ostrel/logs/tessik\.log for writing: Is a directory"),
    ],
)
def test_an_unusable_log_is_a_clear_error_then_the_program_goes_on(request, child, tmp_path, place, reason):
    if place == "read-only":
        directory, prelude = request.getfixturevalue("locked_directory"), AS_UNPRIVILEGED
    else:
        directory, prelude = tmp_path, ""
        log_file(directory).mkdir(parents=True)
    result = child(
        program(
            prelude,
            """
            import devio
            try:
                devio.Motor(0)
            except RuntimeError as failure:
                print("refused:", failure, flush=True)
            """,
            ROBOT,
            "print('drove', flush=True)\n",
        ),
        cwd=directory,
    )
    assert result.returncode == 0, result.stderr
    first, *later = result.stdout.splitlines()
    assert re.search(reason, first), first
    assert "drove" in later
    # The library's own console logger takes the lines from then on, the stop at exit included.
    assert later[-1].endswith(STOPPED)


def test_a_full_disk_loses_log_lines_not_the_program(child, tmp_path):
    log_file(tmp_path).parent.mkdir(parents=True)
    log_file(tmp_path).symlink_to("/dev/full")
    result = child(
        program(
            ROBOT,
            """
            from devio import sim
            for _ in range(200):  # far more than the file's buffer, warnings flushed at once
                devio.Motor(1).set_speed(-40)
            print("record", sim.motor_record(1).direction.name, sim.motor_record(0).magnitude, flush=True)
            """,
        ),
        cwd=tmp_path,
    )
    assert result.returncode == 0, result.stderr
    assert "record STOPPED 280" in result.stdout  # the last Motor(1) braked; port 0 kept its command
    assert "No space left on device" in result.stderr
    assert result.stdout.rstrip().endswith(STOPPED)


OPENAT = {"x86_64": "257", "aarch64": "56"}.get(platform.machine())  # system call numbers


def blocked_in_open(pid):
    """Whether a thread of `pid` waits in openat, seen twice 50 ms apart."""

    def in_open():
        for task in Path(f"/proc/{pid}/task").iterdir():
            try:
                if (task / "syscall").read_text().split()[0] == OPENAT:
                    return True
            except (OSError, IndexError):
                pass
        return False

    if OPENAT is None:  # no way to look: give the program ample time to get there
        time.sleep(1.0)
        return True
    return in_open() and (time.sleep(0.05) or in_open())


@pytest.mark.parametrize("signum", [signal.SIGINT, signal.SIGTERM], ids=["SIGINT", "SIGTERM"])
def test_a_signal_during_logger_set_up_stops_the_motors_once_and_ends_the_program(tmp_path, signum):
    # Opening a named pipe for writing waits for a reader: the set-up stays inside its
    # file-sink step until the test reads the pipe.
    log_file(tmp_path).parent.mkdir(parents=True)
    os.mkfifo(log_file(tmp_path))
    program = subprocess.Popen(
        [sys.executable, "-c", textwrap.dedent(ROBOT)],
        cwd=tmp_path,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
    )
    try:
        deadline = time.monotonic() + 30
        while not blocked_in_open(program.pid):
            assert program.poll() is None and time.monotonic() < deadline, "the set-up never waited for the file"
            time.sleep(0.01)
        program.send_signal(signum)
        time.sleep(0.2)  # many poll periods: the watchdog is now waiting for the set-up
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(open(log_file(tmp_path)).read().splitlines()))
        reader.start()
        stdout, stderr = program.communicate(timeout=30)
        reader.join(timeout=30)
    finally:
        program.kill()
    assert program.returncode == -signum, stderr
    assert stdout.count(STOPPED) == 1
    # The set-up finished once the file opened, and the stop's line is in the file.
    assert lines[0].endswith(f"Logging to directory: {log_file(tmp_path).parent}"), lines
    assert sum(line.endswith(STOPPED) for line in lines) == 1, lines


@pytest.mark.parametrize(
    "ending, code",
    [("", 0), ("import sys\nsys.exit(3)\n", 3), ("raise SystemError('the program failed')\n", 1)],
    ids=["end of program", "sys.exit", "uncaught exception"],
)
def test_exit_while_another_thread_logs_stops_the_motors_last(child, tmp_path, ending, code):
    result = child(
        program(
            ROBOT,
            """
            import threading, time
            from devio.platform import Platform

            rounds = []

            def chatter():
                while True:
                    devio.Motor(2).brake()
                    Platform.require_healthy()
                    rounds.append(1)

            threading.Thread(target=chatter, daemon=True).start()
            # Ends while the thread is logging, once it has logged a while (on a busy
            # machine a fixed pause left it a single round).
            deadline = time.monotonic() + 30
            while len(rounds) < 20 and time.monotonic() < deadline:
                time.sleep(0.01)
            """,
            ending,
        ),
        cwd=tmp_path,
    )
    assert result.returncode == code, result.stderr
    # A thread that logs flat out can fill the file past its size, so it may have rotated.
    lines = logged_lines(tmp_path)
    assert len(lines) > 10
    assert all(LINE.fullmatch(line) for line in lines), [line for line in lines if not LINE.fullmatch(line)][:3]
    assert lines[-1].endswith(STOPPED)
    assert sum(line.endswith(STOPPED) for line in lines) == 1
