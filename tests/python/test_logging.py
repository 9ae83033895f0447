"""The log file that devio writes under the working directory: where it goes, the shape
of its lines, its flushing, what happens when it cannot be made, and the lines logged
while the process exits. Logging is set up once per process, so each case runs in a
child interpreter in a fresh directory."""

import re
import subprocess
import sys

import pytest
from fork_safety import forks_threaded_process

LINE = re.compile(
    r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| [ \d]{4}\d\.\d{3}s "
    r"\| (trace   |debug   |info    |warning |error   |critical) \| .{30,} \| .*"
)
NO_SOURCE = " " * 30
MOTOR_SOURCE = "p.Motor.cpp".ljust(30)
DISABLE_ALL = "Mock Motor disableAll executed"
ONE_MOTOR = "import devio\ndevio.Motor(0)\n"


def without_elapsed(line):
    return re.sub(r" \| [ \d]{4}\d\.\d{3}s \| ", " | E | ", line, count=1)


def log_lines(directory):
    return (directory / ".ostrel" / "logs" / "tessik.log").read_text().splitlines()


def messages(directory):
    return [line.split(" | ", 4)[4] for line in log_lines(directory)]


def test_first_log_call_creates_the_directory_and_names_it_on_the_first_line(child, tmp_path):
    result = child(ONE_MOTOR, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    lines = log_lines(tmp_path)
    assert lines[0].endswith(f" | info     | {NO_SOURCE} | Logging to directory: {tmp_path / '.ostrel' / 'logs'}")
    assert lines[1].endswith(f" | info     | {MOTOR_SOURCE} | Mock Motor ctor port=0 inverted=false")
    assert all(LINE.fullmatch(line) for line in lines), lines
    # The console shows the same lines (no colour when it is not a terminal); only the
    # elapsed column is read per sink.
    console = result.stdout.splitlines()
    assert [without_elapsed(line) for line in console] == [without_elapsed(line) for line in lines]


def test_a_second_process_appends_to_the_file(child, tmp_path):
    for _ in range(2):
        assert child(ONE_MOTOR, cwd=tmp_path).returncode == 0
    header = f"Logging to directory: {tmp_path / '.ostrel' / 'logs'}"
    one_run = [header, "Mock Motor ctor port=0 inverted=false", "Mock Motor port=0 brake", DISABLE_ALL]
    assert messages(tmp_path) == one_run * 2
    assert not (tmp_path / ".ostrel" / "logs" / "tessik.1.log").exists()


def test_two_processes_logging_at_once_interleave_whole_lines(tmp_path):
    program = "import devio\nmotor = devio.Motor(0)\nfor _ in range(10_000):\n    motor.brake()\n"
    writers = [
        subprocess.Popen([sys.executable, "-c", program], cwd=tmp_path, stdout=subprocess.DEVNULL) for _ in range(2)
    ]
    assert [writer.wait(timeout=120) for writer in writers] == [0, 0]
    lines = log_lines(tmp_path)
    assert [line for line in lines if not LINE.fullmatch(line)] == []
    assert sum(line.endswith("Mock Motor port=0 brake") for line in lines) == 2 * 10_001


def test_an_error_line_is_in_the_file_when_the_call_returns(child, tmp_path):
    result = child(
        """
        import contextlib, os, pathlib
        from devio.platform import Component, Platform, ProbeFailedError
        Platform.set_mock_probe_failure(Component.IMU, True)
        with contextlib.suppress(ProbeFailedError):
            Platform.require_healthy()
        text = pathlib.Path(".ostrel/logs/tessik.log").read_text()
        os._exit(0 if "| [Platform] probe failed:" in text else 1)  # skips the flush at exit
        """,
        cwd=tmp_path,
    )
    assert result.returncode == 0, result.stderr


def test_an_unusable_log_directory_fails_the_first_device_only(child, tmp_path):
    (tmp_path / ".ostrel").write_text("a file where the log directory should go\n")
    result = child(
        """
        import devio
        try:
            devio.Motor(0)
        except RuntimeError as failure:
            print("first device:", failure, flush=True)
        devio.Motor(0)
        print("second device made", flush=True)
        """,
        cwd=tmp_path,
    )
    assert result.returncode == 0, result.stderr
    first, *later = result.stdout.splitlines()
    assert first.startswith("first device: ") and "create_directories" in first and ".ostrel/logs" in first
    # Later calls go to the library's own console logger.
    assert any(line.endswith("Mock Motor ctor port=0 inverted=false") for line in later), later
    assert "second device made" in later
    assert (tmp_path / ".ostrel").is_file()


@pytest.mark.parametrize(
    "code",
    [ONE_MOTOR, "import devio\n"],
    ids=["logged-before-exit", "first-line-at-exit"],
)
def test_the_motor_stop_at_exit_is_the_last_line_of_the_file(child, tmp_path, code):
    result = child(code, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    lines = log_lines(tmp_path)
    assert lines[-1].endswith(f" | info     | {MOTOR_SOURCE} | {DISABLE_ALL}")
    assert messages(tmp_path).count(DISABLE_ALL) == 1


@forks_threaded_process
def test_forked_children_that_log_end_normally(child, tmp_path):
    # A forked child has the parent's logger but not its flusher thread; it must still
    # be able to log and exit, however many children the program starts.
    result = child(
        """
        import os, sys, warnings
        import devio
        warnings.simplefilter("ignore", DeprecationWarning)  # fork of a threaded process
        devio.Motor(0)
        for _ in range(4):
            pid = os.fork()
            if pid == 0:
                devio.Motor(1).set_speed(10)
                sys.exit(0)
            assert os.waitpid(pid, 0)[1] == 0
        print("RESULT done")
        """,
        cwd=tmp_path,
        timeout=30,
    )
    assert "RESULT done" in result.stdout.splitlines(), result.stderr
