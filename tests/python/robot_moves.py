"""Robot program pieces written the way users write them, shared by the simulator tests."""

import math


def turn_left_by_heading(left, right, imu, wait, angle=math.pi / 2):
    """Turns on the spot until the IMU's heading has grown by `angle`, slowing down near the end."""
    start = imu.get_heading()
    while (turned := imu.get_heading() - start) < angle:
        speed = 40 if angle - turned > 0.3 else 10
        left.set_speed(-speed)
        right.set_speed(speed)
        wait(0.01)
    left.brake()
    right.brake()
