"""The motors go off when a robot program is interrupted, terminated or simply ends.
Every case runs a small robot program in a child interpreter, since the watchdog acts
on the whole process."""

import signal
import subprocess
import sys
import textwrap
import threading

import pytest
from fork_safety import forks_threaded_process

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
# In short sleeps: a signal that a Python handler takes over, landing just before a sleep
# starts, is handled only when that sleep ends.
LINGER = "for _ in range(300):\n    time.sleep(0.1)\n"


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


def test_two_signals_at_once_stop_the_motors_before_one_of_them_ends_the_program(tmp_path):
    # Both are held pending on the main thread and released by one unmask: SIGTERM is
    # recorded first and SIGINT microseconds later, in one round of the watch thread or
    # in two. How a signal during a stop is handled is shown natively, where the motor
    # stop can be held.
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
    assert code in (-signal.SIGINT, -signal.SIGTERM), stderr
    assert stdout.count(DISABLED) in (1, 2)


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


def events(stdout):
    """The program's output as a string of events: S for a motor stop, H for a line the
    program prints once its handler has run."""
    lines = stdout.splitlines()
    return "".join("S" if DISABLED in line else "H" for line in lines if DISABLED in line or "program handler" in line)


# Waits in short sleeps, for at most 30 s, until `done()`; a signal that lands just
# before a sleep starts is handled when that sleep ends.
WAIT_FOR = """
def wait_for(done):
    for _ in range(3000):
        if done():
            return
        time.sleep(0.01)
"""

# The README's recipe: SIGINT brought back as KeyboardInterrupt, here sent by the
# program to itself and caught.
CATCH_INTERRUPT = """
import os, sys
signal.signal(signal.SIGINT, signal.default_int_handler)
try:
    os.kill(os.getpid(), signal.SIGINT)
    for _ in range(300):
        time.sleep(0.1)
except KeyboardInterrupt:
    print("program handler", flush=True)
"""

# Programs that touch signal handlers, each signalling itself, and what follows: the
# exit status and the output's events (see `events`). Every signal stops the motors
# before the program's handler or the default action runs, however many came before,
# and the interpreter's end stops them once more, whatever came before.
HANDLER_PROGRAMS = {
    "after asyncio.run": (
        """
        import asyncio, os
        asyncio.run(asyncio.sleep(0))
        os.kill(os.getpid(), signal.SIGINT)
        """,
        -signal.SIGINT,
        "S",
    ),
    "after saving and restoring SIGTERM": (
        """
        import os
        old = signal.signal(signal.SIGTERM, lambda *args: None)
        signal.signal(signal.SIGTERM, old)
        os.kill(os.getpid(), signal.SIGTERM)
        """,
        -signal.SIGTERM,
        "S",
    ),
    "after restoring the interpreter's SIGINT handler": (
        """
        import os
        signal.signal(signal.SIGINT, signal.default_int_handler)
        os.kill(os.getpid(), signal.SIGINT)
        """,
        -signal.SIGINT,
        "SS",
    ),
    "uncaught KeyboardInterrupt": ("raise KeyboardInterrupt\n", -signal.SIGINT, "S"),
    "a handler of the program's own": (
        """
        import os, sys
        def handler(*args):
            print("program handler", flush=True)
            sys.exit(3)
        signal.signal(signal.SIGTERM, handler)
        os.kill(os.getpid(), signal.SIGTERM)
        """,
        3,
        "SHS",
    ),
    "SIGINT caught as KeyboardInterrupt": (CATCH_INTERRUPT + "sys.exit(0)\n", 0, "SHS"),
    "SIGINT ignored by the program": (
        """
        import os, pathlib, sys
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        os.kill(os.getpid(), signal.SIGINT)
        # The stop's line is in the file once it is on the console (written first): the
        # motors' record alone reads stopped a moment before the line is written.
        logs = pathlib.Path(".ostrel/logs")
        wait_for(lambda: any("disableAll executed" in log.read_text() for log in logs.glob("*")))
        print("program handler", flush=True)
        sys.exit(0)
        """,
        0,
        "SHS",
    ),
    "SIGINT after a handled SIGTERM": (
        """
        import os
        handled = []
        signal.signal(signal.SIGTERM, lambda *args: handled.append(True))
        os.kill(os.getpid(), signal.SIGTERM)
        wait_for(lambda: handled)
        print("program handler", flush=True)
        motors[0].set_speed(80)
        os.kill(os.getpid(), signal.SIGINT)
        """,
        -signal.SIGINT,
        "SHS",
    ),
    "SIGTERM after a caught KeyboardInterrupt": (
        CATCH_INTERRUPT + "motors[0].set_speed(80)\nos.kill(os.getpid(), signal.SIGTERM)\n",
        -signal.SIGTERM,
        "SHS",
    ),
}


@pytest.mark.parametrize("body, expected_code, expected_events", HANDLER_PROGRAMS.values(), ids=HANDLER_PROGRAMS.keys())
def test_a_program_that_touches_signal_handlers_still_stops_the_motors_first(
    tmp_path, body, expected_code, expected_events
):
    code, stdout, stderr = finish(start_robot(tmp_path, WAIT_FOR, body, LINGER))
    assert code == expected_code, stderr
    assert events(stdout) == expected_events


def test_a_handled_signal_leaves_the_stop_at_exit_in_place(tmp_path):
    # A control thread drives to the very end, while the main thread finishes.
    body = """
    import os, threading
    handled = []
    signal.signal(signal.SIGTERM, lambda *args: handled.append(True))
    os.kill(os.getpid(), signal.SIGTERM)
    wait_for(lambda: handled)
    print("program handler", flush=True)

    def control():
        while True:
            motors[2].set_speed(60)
            devio.Motor.enable_all()  # logs a line: the log shows when this thread drove
            time.sleep(0.01)

    threading.Thread(target=control, daemon=True).start()
    time.sleep(0.3)
    """
    code, stdout, stderr = finish(start_robot(tmp_path, WAIT_FOR, body))
    assert code == 0, stderr
    assert events(stdout) == "SHS"
    log = (tmp_path / ".ostrel" / "logs" / "tessik.log").read_text().splitlines()
    assert log[-1].endswith(DISABLED) and "enableAll" in log[-2], log[-3:]


def test_ten_signals_in_a_row_each_stop_the_motors_before_the_programs_handler(tmp_path):
    # The handler only takes notes: a handler that printed could interrupt the print of
    # the one before it, which the interpreter refuses.
    body = """
    from devio import sim
    stopped = []

    def handler(*args):
        motor_stopped = sim.motor_record(0).magnitude == 0
        motors[0].set_speed(60)  # driven again, before the line that lets the next signal come
        stopped.append(motor_stopped)

    signal.signal(signal.SIGINT, handler)
    signal.signal(signal.SIGTERM, handler)
    print("ready", flush=True)
    for number in range(1, 11):
        wait_for(lambda: len(stopped) >= number)
        print("program handler", number, "motor 0 stopped:", stopped[number - 1], flush=True)
    """
    robot = start_robot(tmp_path, WAIT_FOR, body)
    guard = threading.Timer(60, robot.kill)  # a program that stops answering fails, not hangs
    guard.start()
    try:
        lines = []

        def read_until(text):
            for line in robot.stdout:
                lines.append(line)
                if text in line:
                    return

        read_until("ready")
        for number in range(1, 11):
            robot.send_signal(signal.SIGINT if number % 2 else signal.SIGTERM)
            read_until(f"program handler {number} ")
        # To the end through the same reader, which may hold what came after that line.
        stdout = "".join(lines) + robot.stdout.read()
        stderr = robot.stderr.read()
        code = robot.wait()
    finally:
        guard.cancel()
        robot.kill()
        robot.wait()
    assert code == 0, stderr
    assert events(stdout) == "SH" * 10 + "S"
    assert stdout.count("motor 0 stopped: True") == 10


def test_a_handler_that_sets_a_handler_while_the_main_thread_sets_one_blocks_nothing(tmp_path):
    # SIGUSR1 keeps arriving while the main thread sets SIGINT's handler over and over;
    # the interpreter runs a pending SIGUSR1 handler inside a signal.signal call, and
    # that handler calls signal.signal itself. A short switch interval lets the other
    # thread in often.
    body = """
    import os, sys, threading

    def on_interrupt(*args):
        print("program handler", flush=True)
        sys.exit(3)

    signal.signal(signal.SIGUSR1, lambda *args: signal.signal(signal.SIGINT, on_interrupt))
    main = threading.get_ident()
    done = []

    def pester():
        while not done:
            signal.pthread_kill(main, signal.SIGUSR1)

    sys.setswitchinterval(1e-6)
    pester_thread = threading.Thread(target=pester, daemon=True)
    pester_thread.start()
    for _ in range(20000):
        signal.signal(signal.SIGINT, on_interrupt)
    done.append(True)
    pester_thread.join()
    sys.setswitchinterval(0.005)
    os.kill(os.getpid(), signal.SIGINT)
    """
    code, stdout, stderr = finish(start_robot(tmp_path, WAIT_FOR, body, LINGER))
    assert code == 3, stderr
    assert events(stdout) == "SHS"


@pytest.mark.parametrize(
    "imports",
    [
        "import devio\nimport signal\ninstall = signal.signal\n",
        "from signal import signal as install\nimport signal\nimport devio\n",
        "from _signal import signal as install\nimport signal\nimport devio\n",
    ],
    ids=[
        "signal imported after devio",
        "signal.signal taken by name before devio",
        "_signal.signal taken before devio",
    ],
)
def test_a_handler_installed_however_signal_was_imported_follows_the_motor_stop(child, tmp_path, imports):
    result = child(
        imports
        + textwrap.dedent("""
        import os, sys, time
        devio.Motor(0).set_speed(50)
        def handler(*args):
            print("program handler", flush=True)
            sys.exit(3)
        install(signal.SIGINT, handler)
        os.kill(os.getpid(), signal.SIGINT)
        for _ in range(300):
            time.sleep(0.1)
        """),
        cwd=tmp_path,
    )
    assert result.returncode == 3, result.stderr
    assert events(result.stdout) == "SHS"


def test_the_interpreter_reports_what_follows_a_sigint(child, tmp_path):
    result = child(
        """
        import signal
        before = signal.getsignal(signal.SIGINT)
        import devio
        print(before is signal.default_int_handler, signal.getsignal(signal.SIGINT) is signal.SIG_DFL)
        """,
        cwd=tmp_path,
    )
    assert result.stdout.splitlines()[0] == "True True", result.stderr


# Forked children keep the guarantee: their own motors stop once on their own signal.
FORKING = """
import multiprocessing, os, signal, sys, time
import devio

def drive(seconds):
    devio.Motor(0).set_speed(50)
    time.sleep(seconds)
    return seconds

if __name__ == "__main__":
    context = multiprocessing.get_context("fork")
"""


@forks_threaded_process
def test_a_terminated_forked_child_stops_its_motors_and_ends_by_sigterm(child, tmp_path):
    result = child(
        FORKING
        + """
    worker = context.Process(target=drive, args=(30,))
    worker.start()
    time.sleep(0.5)
    worker.terminate()
    worker.join(10)
    print("exitcode", worker.exitcode, flush=True)
    """,
        cwd=tmp_path,
    )
    assert "exitcode -15" in result.stdout, result.stderr
    # The child's stop, then the parent's at its exit.
    assert result.stdout.count(DISABLED) == 2


@forks_threaded_process
def test_a_pool_left_with_tasks_running_ends(child, tmp_path):
    result = child(
        FORKING
        + """
    with context.Pool(2) as pool:
        pending = pool.map_async(drive, [30, 30])
        time.sleep(0.5)
    print("left", flush=True)
    """,
        cwd=tmp_path,
        timeout=30,
    )
    assert result.returncode == 0 and "left" in result.stdout, result.stderr


@forks_threaded_process
def test_pools_of_forked_children_never_hang(child, tmp_path):
    # Bounded: a pool that hangs makes the whole program run out of its time.
    result = child(
        FORKING
        + """
    for run in range(200):
        with context.Pool(2) as pool:
            assert pool.map(abs, range(-4, 4)) == [4, 3, 2, 1, 0, 1, 2, 3]
    print("runs", run + 1, flush=True)
    """,
        cwd=tmp_path,
        timeout=180,
    )
    assert "runs 200" in result.stdout, result.stderr
