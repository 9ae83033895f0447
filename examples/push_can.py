"""Push a can into a marked zone: drive straight at it by the wheels' encoders, push it on
to the zone, stop and back away, leaving the can inside.

The board (examples/boards/push_can.toml) puts a can on the floor ahead of the robot and
marks the zone with tape. The program scores itself: its scoring function says whether the
can ended in the zone, so a sweep over seeds and start poses counts how often it does:

    ./dev python -m devio.sim run examples/push_can.py --world examples/boards/push_can.toml --replay push_can.html
    ./dev python -m devio.sim sweep examples/push_can.py --world examples/boards/push_can.toml --seeds 20 --start-jitter 3,4
"""

import time

import devio
from devio import sim

ZONE = (150.0, 40.0, 190.0, 80.0)  # x, y of two corners, cm: the tape on the board
PUSH_CM = 135.0  # from the start until the can's centre is well inside the zone
BACK_CM = 20.0
WHEEL_RADIUS_CM = 3.0  # the robot's wheels (wheel_radius in the board)
SPEED = 40
STEP_S = 0.02


def ticks_for(distance_cm, motor):
    return round(distance_cm / WHEEL_RADIUS_CM / motor.get_calibration().ticks_to_rad)


def drive(left, right, distance_cm, speed):
    """Both wheels at `speed` until the left one has rolled `distance_cm`, then brake."""
    goal = ticks_for(abs(distance_cm), left)
    start = left.get_position()
    speed = speed if distance_cm >= 0 else -speed
    while abs(left.get_position() - start) < goal:
        left.set_speed(speed)
        right.set_speed(speed)
        time.sleep(STEP_S)
    left.brake()
    right.brake()
    time.sleep(0.5)  # the can slides on a little and stops


def push_can(left, right):
    drive(left, right, PUSH_CM, SPEED)
    drive(left, right, -BACK_CM, SPEED)


@sim.scoring
def can_in_zone(result):
    """1 when the can's centre ended inside the zone, else 0."""
    [can] = [o for o in result.objects if o["name"] == "can"]
    return float(ZONE[0] <= can["x"] <= ZONE[2] and ZONE[1] <= can["y"] <= ZONE[3])


if __name__ == "__main__":
    push_can(devio.Motor(0), devio.Motor(1))
