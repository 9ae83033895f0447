"""How fast the watchdog stops the motors after a SIGINT, seen from outside: the time
from sending the signal to the stop's log line reaching the sender, and to the end of
the process, over many runs of a small robot program. Side by side, in alternate runs,
a program without devio that the same signal ends at once (its default action)."""

import random
import signal
import statistics
import subprocess
import sys
import tempfile
import time

POLL_PERIOD_MS = 5.0
DISABLED = "Mock Motor disableAll executed"

ROBOT = """
import time
import devio
motors = [devio.Motor(port) for port in range(4)]
for motor in motors:
    motor.set_speed(60)
print("ready", flush=True)
time.sleep(30)
"""

# Ends at once on SIGINT: the interpreter's handler is taken away.
PLAIN = """
import signal, time
signal.signal(signal.SIGINT, signal.SIG_DFL)
print("ready", flush=True)
time.sleep(30)
"""


def one_run(cwd, program, phases):
    """(ms from the signal to the stop line or None, ms from the signal to the process end)."""
    process = subprocess.Popen(
        [sys.executable, "-c", program], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True
    )
    try:
        for line in process.stdout:
            if line.strip() == "ready":
                break
        # Any phase against the poll, as a signal from outside would have.
        time.sleep(phases.uniform(0, POLL_PERIOD_MS / 1000))
        sent = time.perf_counter()
        process.send_signal(signal.SIGINT)
        stopped = None
        for line in process.stdout:
            if DISABLED in line:
                stopped = (time.perf_counter() - sent) * 1000
                break
        process.wait()
        ended = (time.perf_counter() - sent) * 1000
        if program is ROBOT and stopped is None:
            raise RuntimeError("the robot program ended without stopping its motors")
        return stopped, ended
    finally:
        process.kill()
        process.wait()


def run(quick):
    runs = 10 if quick else 100
    phases = random.Random(5)
    stop, robot_end, plain_end = [], [], []
    with tempfile.TemporaryDirectory() as cwd:
        for _ in range(runs):
            stopped, ended = one_run(cwd, ROBOT, phases)
            stop.append(stopped)
            robot_end.append(ended)
            plain_end.append(one_run(cwd, PLAIN, phases)[1])
    rows = []
    for case, pick in [("median", statistics.median), ("worst", max)]:
        baseline = pick(plain_end)
        for benchmark, values in [
            ("watchdog SIGINT to motors stopped", stop),
            ("watchdog SIGINT to process end", robot_end),
            ("plain process SIGINT to process end", plain_end),
        ]:
            rows.append(
                {
                    "benchmark": benchmark,
                    "case": f"{case} of {runs} runs",
                    "value": pick(values),
                    "unit": "ms",
                    "ratio": pick(values) / baseline,
                    "against": f"{case} of a process that ends at once",
                }
            )
    return rows
