"""Simulated sensors with noise that the run's seed drives."""

import math

import pytest

import devio
from devio import sim
from devio_testing.pytest_plugin import devio_clean  # noqa: F401  (fixture)

EYE, FLOOR = 2, 0
# A distance sensor 30 cm before a wall and a line sensor on a floor line, both noisy.
NOISY = dict(
    robot=sim.Robot(sensors=[sim.DistanceSensor(EYE, range=100, noise=5), sim.LineSensor(FLOOR, noise=12)]),
    world=sim.World(shapes=[sim.Wall(30, -50, 30, 50), sim.Line(-50, 0, 50, 0)]),
)


def readings(seed, count=40):
    """What a program reads from both sensors on a fresh simulator of `seed`."""
    sim.reset_mock_state()
    eye, floor = devio.AnalogSensor(EYE), devio.AnalogSensor(FLOOR)
    with sim.Simulator(**NOISY, seed=seed).attach(sim.VirtualClock()) as simulator:
        values = []
        for _ in range(count):
            values += [eye.read(), floor.read()]
            simulator.clock.advance(0.02)
        return values


def test_a_seed_repeats_its_noise_bit_for_bit_and_another_seed_differs(devio_clean):
    first, again, other = readings(3), readings(3), readings(4)
    assert first == again
    assert first != other
    eye, floor = first[0::2], first[1::2]
    assert len(set(eye)) > 3 and all(260 <= v <= 300 for v in eye), "279 give or take a few counts"
    assert len(set(floor)) > 3 and all(0 <= v <= 60 for v in floor), "0 over the line, clamped at 0"


def test_scripted_values_stay_exact_on_a_noisy_sensor(devio_clean):
    eye = devio.AnalogSensor(EYE)
    with sim.Simulator(**NOISY).attach(sim.VirtualClock()) as simulator:
        simulator.set_analog(EYE, 640)
        assert {eye.read() for _ in range(50)} == {640}


def test_noise_is_described_read_back_and_checked():
    sensor = sim.DistanceSensor(EYE, x=10, noise=4)
    assert sensor.noise == 4 and sim.LineSensor(FLOOR).noise == 0
    assert repr(sensor) == "DistanceSensor(port=2, x=10.0, y=0.0, angle=0.0, range=80.0, noise=4.0)"
    assert eval(repr(sensor), dict(vars(sim))).noise == 4
    for bad in (-1, 1024, math.nan):
        with pytest.raises(ValueError, match="sensor noise must be from 0 to 1023"):
            sim.LineSensor(FLOOR, noise=bad)
