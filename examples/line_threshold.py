"""Pick the black/white threshold of a line sensor from readings taken while crossing a
line: two-means splitting (bimix) finds the typical reading over the floor and over the
line, and the threshold lies half-way between them.

Run it on the simulator, across the line of examples/boards/line_threshold.toml:

    ./dev python -m devio.sim run examples/line_threshold.py --world examples/boards/line_threshold.toml
"""

import time

import bimix
import devio

SPEED = 25
STEP_S = 0.02
CROSSING_S = 3.0


def calibrate_threshold(left, right, eye, seconds=CROSSING_S):
    """Drives straight for `seconds`, reading the sensor; returns (threshold, dark, bright, readings)."""
    readings = []
    left.set_speed(SPEED)
    right.set_speed(SPEED)
    for _ in range(round(seconds / STEP_S)):
        readings.append(eye.read())
        time.sleep(STEP_S)
    left.brake()
    right.brake()
    split = bimix.Bimix().fit(readings)
    return (split.centroid1 + split.centroid2) / 2, split.centroid1, split.centroid2, readings


if __name__ == "__main__":
    threshold, dark, bright, readings = calibrate_threshold(devio.Motor(0), devio.Motor(1), devio.AnalogSensor(0))
    print(f"{len(readings)} readings: line about {dark:.0f}, floor about {bright:.0f}, threshold {threshold:.0f}")
