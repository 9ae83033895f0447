"""How fast the watchdog stops the motors after a SIGINT, seen from outside: the time
from sending the signal to the stop's log line reaching the sender, over many runs of
a small robot program, against the watch thread's 5 ms poll period."""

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


def one_reaction_ms(cwd, phases):
    robot = subprocess.Popen(
        [sys.executable, "-c", ROBOT], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True
    )
    try:
        for line in robot.stdout:
            if line.strip() == "ready":
                break
        # Any phase against the poll, as a signal from outside would have.
        time.sleep(phases.uniform(0, POLL_PERIOD_MS / 1000))
        sent = time.perf_counter()
        robot.send_signal(signal.SIGINT)
        for line in robot.stdout:
            if DISABLED in line:
                return (time.perf_counter() - sent) * 1000
        raise RuntimeError("the robot program ended without stopping its motors")
    finally:
        robot.kill()
        robot.wait()


def run(quick):
    runs = 10 if quick else 100
    phases = random.Random(5)
    with tempfile.TemporaryDirectory() as cwd:
        reactions = sorted(one_reaction_ms(cwd, phases) for _ in range(runs))
    rows = []
    for case, value in [("median", statistics.median(reactions)), ("worst", reactions[-1])]:
        rows.append(
            {
                "benchmark": "watchdog SIGINT to motors stopped",
                "case": f"{case} of {runs} runs",
                "value": value,
                "unit": "ms",
                "ratio": value / POLL_PERIOD_MS,
                "against": "5 ms poll period",
            }
        )
    return rows
