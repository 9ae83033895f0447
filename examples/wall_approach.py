"""Drive toward a wall as fast as allowed and stop close to it without touching it: the
example for sweeps, which try its speed over many starts and seeds.

The speed and the stopping reading are parameters (devio.sim.param, with the defaults
below when the program runs alone or on the robot); the program checks its own result,
so a run that ends too close to the wall fails.

    ./dev python -m devio.sim sweep examples/wall_approach.py --world examples/boards/wall_stop.toml \\
        --seeds 50 --start-jitter 10,20 --param speed=40:100:4
"""

import time

import devio
from devio import sim

SPEED = sim.param("speed", 50)
STOP_READING = sim.param("stop_reading", 450)  # about 18 cm from the sensor
TOO_CLOSE = 700  # the sensor reads this some 10 cm from a wall
STEP_S = 0.02


def approach(left, right, eye):
    """Drives on until the sensor sees the wall close ahead, brakes; returns the last reading."""
    waited = 0.0
    while eye.read() < STOP_READING and waited < 20.0:
        left.set_speed(SPEED)
        right.set_speed(SPEED)
        time.sleep(STEP_S)
        waited += STEP_S
    left.brake()
    right.brake()
    time.sleep(0.5)  # let the wheels come to rest
    return eye.read()


if __name__ == "__main__":
    reading = approach(devio.Motor(0), devio.Motor(1), devio.AnalogSensor(2))
    assert reading < TOO_CLOSE, f"stopped too close to the wall (reading {reading})"
    print("stopped with the reading at", reading)
