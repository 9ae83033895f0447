"""The robot program that bench_sweep runs many times: a 50 Hz control loop that reads the
distance sensor of examples/boards/wall_stop.toml and steers away from what it sees,
until the run's simulated time is up."""

import time

import devio

left, right, eye = devio.Motor(0), devio.Motor(1), devio.AnalogSensor(2)
while True:
    near = eye.read() > 300
    left.set_speed(40)
    right.set_speed(-20 if near else 40)
    time.sleep(0.02)
