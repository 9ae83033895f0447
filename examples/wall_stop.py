"""Drive toward a wall and stop in front of it, watching the infrared distance sensor.

The sensor's reading rises as a wall comes closer (about 420 at 20 cm, 520 at 15 cm,
727 below 10 cm), so the robot drives until the reading passes a threshold and brakes.

Run it on the simulator with `./dev python examples/wall_stop.py [PICTURE]`.
"""

import devio
from devio import sim
from simulated import run_simulated, save_picture_if_asked

STOP_READING = 500  # about 16 cm from the sensor
SPEED = 50
STEP_S = 0.02
TIMEOUT_S = 20.0

WALL_X = 150.0
WORLD = sim.World(width=200, height=100, shapes=[sim.Wall(WALL_X, 10, WALL_X, 90, thickness=3)])
ROBOT = sim.Robot(sensors=[sim.DistanceSensor(2, x=10, range=80, name="front")])
START = sim.Pose(30, 50, 0)


def stop_before_wall(left, right, eye, wait):
    """Drives straight on until the sensor sees a wall close ahead; returns the last reading."""
    waited = 0.0
    reading = eye.read()
    while reading < STOP_READING and waited < TIMEOUT_S:
        left.set_speed(SPEED)
        right.set_speed(SPEED)
        wait(STEP_S)
        waited += STEP_S
        reading = eye.read()
    left.brake()
    right.brake()
    wait(0.5)  # let the wheels come to rest
    return reading


def simulate(on_wait=None):
    """The program on the simulator; returns the detached Simulator and the last reading."""

    def program(wait):
        return stop_before_wall(devio.Motor(0), devio.Motor(1), devio.AnalogSensor(2), wait)

    return run_simulated(program, ROBOT, WORLD, START, on_wait)


if __name__ == "__main__":
    simulator, reading = simulate()
    front = simulator.pose.x + simulator.robot.footprint_length / 2
    print(f"stopped with the reading at {reading}, the robot's front {WALL_X - 1.5 - front:.1f} cm before the wall")
    save_picture_if_asked(simulator)
