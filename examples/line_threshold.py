"""Pick the black/white threshold of a line sensor from readings taken while crossing a
line: two-means splitting (bimix) finds the typical reading over the floor and over the
line, and the threshold lies half-way between them.

Run it on the simulator with `./dev python examples/line_threshold.py [PICTURE]`.
"""

import bimix
import devio
from devio import sim
from simulated import run_simulated, save_picture_if_asked

SPEED = 25
STEP_S = 0.02
CROSSING_S = 3.0

WORLD = sim.World(width=150, height=80, shapes=[sim.Line(75, 10, 75, 70, thickness=4)])
ROBOT = sim.Robot(sensors=[sim.LineSensor(0, x=10, name="floor")])
START = sim.Pose(30, 40, 0)


def calibrate_threshold(left, right, eye, wait, seconds=CROSSING_S):
    """Drives straight for `seconds`, reading the sensor; returns (threshold, dark, bright, readings)."""
    readings = []
    left.set_speed(SPEED)
    right.set_speed(SPEED)
    for _ in range(round(seconds / STEP_S)):
        readings.append(eye.read())
        wait(STEP_S)
    left.brake()
    right.brake()
    split = bimix.Bimix().fit(readings)
    return (split.centroid1 + split.centroid2) / 2, split.centroid1, split.centroid2, readings


def simulate(on_wait=None):
    """The calibration on the simulator; returns the detached Simulator and its result."""

    def program(wait):
        return calibrate_threshold(devio.Motor(0), devio.Motor(1), devio.AnalogSensor(0), wait)

    return run_simulated(program, ROBOT, WORLD, START, on_wait)


if __name__ == "__main__":
    simulator, (threshold, dark, bright, readings) = simulate()
    print(f"{len(readings)} readings: line about {dark:.0f}, floor about {bright:.0f}, threshold {threshold:.0f}")
    save_picture_if_asked(simulator)
