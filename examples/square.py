"""Drive a 50 cm square by encoder ticks: four straight sides and four quarter turns on
the spot, each wheel steered to its tick goal with a speed that falls off near the goal.

Run it on the simulator, in the arena of examples/boards/square.toml:

    ./dev python -m devio.sim run examples/square.py --world examples/boards/square.toml --picture square.svg
"""

import math
import time

import devio

SIDE_CM = 50.0
WHEEL_RADIUS_CM = 3.0  # the robot's wheels (wheel_radius in the board)
TRACK_CM = 15.0  # between the left and right wheels (track_width in the board)
TOLERANCE_TICKS = 8
STEP_S = 0.02  # control loop period


def ticks_for(distance_cm, motor):
    """Encoder ticks of a wheel rolling `distance_cm`, from the motor's calibration."""
    return round(distance_cm / WHEEL_RADIUS_CM / motor.get_calibration().ticks_to_rad)


def speed_towards(remaining, top):
    """Percent drive for `remaining` ticks: proportional, at least enough to keep moving."""
    speed = max(min(remaining * 0.05, top), -top)
    if 0 < abs(speed) < 6:
        speed = math.copysign(6, speed)
    return round(speed)


def drive_ticks(left, right, left_ticks, right_ticks, top=40):
    """Turns each wheel by its number of ticks (signed), then stops and lets it settle."""
    goals = (left.get_position() + left_ticks, right.get_position() + right_ticks)
    while True:
        remaining = [goal - motor.get_position() for motor, goal in zip((left, right), goals)]
        if all(abs(r) <= TOLERANCE_TICKS for r in remaining):
            break
        for motor, r in zip((left, right), remaining):
            motor.set_speed(0 if abs(r) <= TOLERANCE_TICKS else speed_towards(r, top))
        time.sleep(STEP_S)
    left.brake()
    right.brake()
    time.sleep(0.3)


def drive_square(left, right, side_cm=SIDE_CM):
    side = ticks_for(side_cm, left)
    quarter = ticks_for(math.pi / 2 * TRACK_CM / 2, left)
    for _ in range(4):
        drive_ticks(left, right, side, side)
        drive_ticks(left, right, -quarter, quarter)  # a left turn on the spot


if __name__ == "__main__":
    drive_square(devio.Motor(0), devio.Motor(1))
