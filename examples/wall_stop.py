"""Drive toward a wall and stop in front of it, watching the infrared distance sensor.

The sensor's reading rises as a wall comes closer (about 420 at 20 cm, 520 at 15 cm,
727 below 10 cm), so the robot drives until the reading passes a threshold and brakes.

Run it on the simulator, in its world of examples/boards/wall_stop.toml:

    ./dev python -m devio.sim run examples/wall_stop.py --world examples/boards/wall_stop.toml --picture wall_stop.svg
"""

import time

import devio

STOP_READING = 500  # about 16 cm from the sensor
SPEED = 50
STEP_S = 0.02
TIMEOUT_S = 20.0


def stop_before_wall(left, right, eye):
    """Drives straight on until the sensor sees a wall close ahead; returns the last reading."""
    waited = 0.0
    reading = eye.read()
    while reading < STOP_READING and waited < TIMEOUT_S:
        left.set_speed(SPEED)
        right.set_speed(SPEED)
        time.sleep(STEP_S)
        waited += STEP_S
        reading = eye.read()
    left.brake()
    right.brake()
    time.sleep(0.5)  # let the wheels come to rest
    return reading


if __name__ == "__main__":
    print("stopped with the reading at", stop_before_wall(devio.Motor(0), devio.Motor(1), devio.AnalogSensor(2)))
