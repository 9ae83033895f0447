"""Follow a floor line with two line sensors until it ends.

The sensors sit side by side just ahead of the wheels, close enough that both see a
line of 3 cm when the robot is on it. When one loses the line the robot turns toward
the other; when both lose it, it keeps turning the way it last turned, and a line that
stays lost (or is lost while driving straight) has ended.

Run it on the simulator, on the line of examples/boards/line_follow.toml:

    ./dev python -m devio.sim run examples/line_follow.py --world examples/boards/line_follow.toml --picture line.svg
"""

import time

import devio

ON_LINE = 512  # the sensors read 0 over the line and 1023 beside it
BASE_SPEED = 30
TURN = 25
LOST_AFTER_S = 0.4
STEP_S = 0.02


def follow_line(left, right, left_eye, right_eye):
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
        time.sleep(STEP_S)
    left.brake()
    right.brake()
    time.sleep(0.3)


if __name__ == "__main__":
    follow_line(devio.Motor(0), devio.Motor(1), devio.AnalogSensor(0), devio.AnalogSensor(1))
