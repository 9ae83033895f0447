"""The motors go off when a robot program is interrupted, terminated or simply ends.
Every case runs a small robot program in a child interpreter, since the watchdog acts
on the whole process."""

import signal
import subprocess
import sys
import textwrap

import pytest

DISABLED = "Mock Motor disableAll executed"

# All four motor ports running, as a robot program would leave them.
ROBOT = """
import signal, time
import devio
motors = [devio.Motor(port) for port in range(4)]
for motor in motors:
    motor.set_speed(60)
"""

# Long enough for any poll period; the watchdog is expected to end the program first.
LINGER = "time.sleep(30)\n"


def start_robot(cwd, *parts):
    """Starts ROBOT followed by `parts` in `cwd`; the caller communicates and waits."""
    code = ROBOT + "".join(textwrap.dedent(part) for part in parts)
    return subprocess.Popen(
        [sys.executable, "-c", code], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
    )


def finish(process):
    """Waits for the program; one the watchdog failed to end is killed and reported as such."""
    try:
        stdout, stderr = process.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        stdout, stderr = process.communicate()
    return process.returncode, stdout, stderr


@pytest.mark.parametrize(
    "signum, sender",
    [(signal.SIGINT, "outside"), (signal.SIGTERM, "outside"), (signal.SIGTERM, "program")],
    ids=["SIGINT from outside", "SIGTERM from outside", "SIGTERM raised by the program"],
)
def test_signal_stops_motors_once_then_ends_the_program_by_it(tmp_path, signum, sender):
    if sender == "program":
        robot = start_robot(tmp_path, f"signal.raise_signal({int(signum)})\n", LINGER)
    else:
        robot = start_robot(tmp_path, 'print("ready", flush=True)\n', LINGER)
        assert "ready\n" in iter(robot.stdout.readline, ""), "the program ended before it was ready"
        robot.send_signal(signum)
    code, stdout, stderr = finish(robot)
    assert code == -signum, stderr
    assert stdout.count(DISABLED) == 1
    # The file keeps the stop too, although the process ends before the periodic flush.
    log = (tmp_path / ".ostrel" / "logs" / "tessik.log").read_text()
    assert log.count(DISABLED) == 1


def test_two_signals_in_one_poll_period_disable_once_and_reraise_the_last(tmp_path):
    # Both are held pending on the main thread and released by one unmask: the kernel
    # takes SIGINT first (lowest number) and stacks SIGTERM's handler on top of it, so
    # SIGTERM is recorded first and SIGINT, within microseconds, last.
    body = """
    import threading
    both = {signal.SIGINT, signal.SIGTERM}
    main = threading.main_thread().ident
    signal.pthread_sigmask(signal.SIG_BLOCK, both)
    signal.pthread_kill(main, signal.SIGINT)
    signal.pthread_kill(main, signal.SIGTERM)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, both)
    """
    code, stdout, stderr = finish(start_robot(tmp_path, body, LINGER))
    assert code == -signal.SIGINT, stderr
    assert stdout.count(DISABLED) == 1


def test_normal_exit_disables_motors_once_with_status_zero(tmp_path):
    code, stdout, stderr = finish(start_robot(tmp_path, "print('done', flush=True)\n"))
    assert code == 0, stderr
    assert stdout.count(DISABLED) == 1
    # The stop comes after the program's own work, at exit.
    assert stdout.index("done") < stdout.index(DISABLED)


def test_import_replaces_a_sigint_handler_installed_before(child, tmp_path):
    result = child(
        """
        import os, signal, time
        signal.signal(signal.SIGINT, lambda *args: print("earlier handler called", flush=True))
        import devio
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(30)
        """,
        cwd=tmp_path,
    )
    assert "earlier handler called" not in result.stdout
    assert result.returncode == -signal.SIGINT, result.stderr
    assert result.stdout.count(DISABLED) == 1


@pytest.mark.parametrize(
    "ending, expected_code",
    [("", 0), ("signal.raise_signal(signal.SIGTERM)\ntime.sleep(30)\n", -signal.SIGTERM)],
    ids=["normal exit", "SIGTERM"],
)
def test_a_failing_first_log_call_does_not_turn_the_stop_into_an_abort(child, tmp_path, ending, expected_code):
    # A file where the log directory should go makes the first log call of the process
    # fail; without any device, that call is the watchdog's own motor stop.
    (tmp_path / ".ostrel").write_text("not a directory")
    result = child("import signal, time\nimport devio\n" + ending, cwd=tmp_path)
    assert result.returncode == expected_code, result.stderr
    assert "error while disabling the motors" in result.stderr
