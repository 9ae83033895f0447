"""Drive a 50 cm square by encoder ticks: four straight sides and four quarter turns on
the spot, each wheel steered to its tick goal with a speed that falls off near the goal.

Run it on the simulator with `./dev python examples/square.py [PICTURE]`.
"""

import math

import devio
from devio import sim
from simulated import run_simulated, save_picture_if_asked

SIDE_CM = 50.0
WHEEL_RADIUS_CM = 3.0  # the robot's wheels
TRACK_CM = 15.0  # between the left and right wheels
TOLERANCE_TICKS = 8
STEP_S = 0.02  # control loop period

ROBOT = sim.Robot(wheel_radius=WHEEL_RADIUS_CM / 100, track_width=TRACK_CM / 100)
WORLD = sim.World(width=120, height=120)
START = sim.Pose(35, 35, 0)


def ticks_for(distance_cm, motor):
    """Encoder ticks of a wheel rolling `distance_cm`, from the motor's calibration."""
    return round(distance_cm / WHEEL_RADIUS_CM / motor.get_calibration().ticks_to_rad)


def speed_towards(remaining, top):
    """Percent drive for `remaining` ticks: proportional, at least enough to keep moving."""
    speed = max(min(remaining * 0.05, top), -top)
    if 0 < abs(speed) < 6:
        speed = math.copysign(6, speed)
    return round(speed)


def drive_ticks(left, right, left_ticks, right_ticks, wait, top=40):
    """Turns each wheel by its number of ticks (signed), then stops and lets it settle."""
    goals = (left.get_position() + left_ticks, right.get_position() + right_ticks)
    while True:
        remaining = [goal - motor.get_position() for motor, goal in zip((left, right), goals)]
        if all(abs(r) <= TOLERANCE_TICKS for r in remaining):
            break
        for motor, r in zip((left, right), remaining):
            motor.set_speed(0 if abs(r) <= TOLERANCE_TICKS else speed_towards(r, top))
        wait(STEP_S)
    left.brake()
    right.brake()
    wait(0.3)


def drive_square(left, right, wait, side_cm=SIDE_CM):
    side = ticks_for(side_cm, left)
    quarter = ticks_for(math.pi / 2 * TRACK_CM / 2, left)
    for _ in range(4):
        drive_ticks(left, right, side, side, wait)
        drive_ticks(left, right, -quarter, quarter, wait)  # a left turn on the spot


def simulate(on_wait=None):
    """The square on the simulator; returns the detached Simulator."""
    simulator, _ = run_simulated(lambda wait: drive_square(devio.Motor(0), devio.Motor(1), wait), ROBOT, WORLD, START,
                                 on_wait)
    return simulator


if __name__ == "__main__":
    simulator = simulate()
    end = simulator.pose
    print(f"square closed {math.hypot(end.x - START.x, end.y - START.y):.1f} cm from the start, "
          f"heading off by {math.degrees(end.heading - START.heading):.1f} deg")
    save_picture_if_asked(simulator)
