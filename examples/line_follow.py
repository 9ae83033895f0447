"""Follow a floor line with two line sensors until it ends.

The sensors sit side by side just ahead of the wheels, close enough that both see a
line of 3 cm when the robot is on it. When one loses the line the robot turns toward
the other; when both lose it, it keeps turning the way it last turned, and a line that
stays lost (or is lost while driving straight) has ended.

Run it on the simulator with `./dev python examples/line_follow.py [PICTURE]`.
"""

import math

import devio
from devio import sim
from simulated import run_simulated, save_picture_if_asked

ON_LINE = 512  # the sensors read 0 over the line and 1023 beside it
BASE_SPEED = 30
TURN = 25
LOST_AFTER_S = 0.4
STEP_S = 0.02

LINE_WIDTH = 3.0


def line_path():
    """A straight, a quarter circle to the left, and another straight."""
    points = [(30.0, 40.0), (130.0, 40.0)]
    radius = 40.0
    for i in range(1, 13):
        angle = math.pi / 2 * i / 12
        points.append((130.0 + radius * math.sin(angle), 40.0 + radius * (1 - math.cos(angle))))
    points.append((170.0, 140.0))
    return points


PATH = line_path()
WORLD = sim.World(
    width=220,
    height=170,
    shapes=[sim.Line(*a, *b, thickness=LINE_WIDTH) for a, b in zip(PATH, PATH[1:])],
)
ROBOT = sim.Robot(
    sensors=[sim.LineSensor(0, x=10, y=0.6, name="left"), sim.LineSensor(1, x=10, y=-0.6, name="right")],
)
START = sim.Pose(*PATH[0], 0)
END = PATH[-1]


def follow_line(left, right, left_eye, right_eye, wait):
    """Drives along the line under the sensors; returns when it has ended."""
    turning = 0  # +1 left, -1 right, 0 straight
    lost_for = 0.0
    while lost_for < LOST_AFTER_S:
        on_left, on_right = left_eye.read() < ON_LINE, right_eye.read() < ON_LINE
        if on_left and on_right:
            turning, lost_for = 0, 0.0
        elif on_left or on_right:
            turning, lost_for = (1 if on_left else -1), 0.0
        elif turning == 0:
            break  # lost while driving straight: the line has ended
        else:
            lost_for += STEP_S
        left.set_speed(BASE_SPEED - TURN * turning)
        right.set_speed(BASE_SPEED + TURN * turning)
        wait(STEP_S)
    left.brake()
    right.brake()
    wait(0.3)


def simulate(on_wait=None):
    """The line follower on the simulator; returns the detached Simulator."""

    def program(wait):
        follow_line(devio.Motor(0), devio.Motor(1), devio.AnalogSensor(0), devio.AnalogSensor(1), wait)

    simulator, _ = run_simulated(program, ROBOT, WORLD, START, on_wait)
    return simulator


if __name__ == "__main__":
    simulator = simulate()
    end = simulator.pose
    print(f"stopped {math.hypot(end.x - END[0], end.y - END[1]):.1f} cm from the end of the line "
          f"after {simulator.clock.now:.1f} s")
    save_picture_if_asked(simulator)
