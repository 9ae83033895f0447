"""Attaching a simulator, running it on the virtual or the real-time clock, and reading it."""

import math

import numpy as np
import pytest

import devio
from devio import sim
from devio_testing.pytest_plugin import devio_clean  # noqa: F401  (fixture)

SENSOR = 2
# A distance sensor 30 cm from a wall straight ahead, where it reads 279.
FACING_WALL = dict(
    robot=sim.Robot(sensors=[sim.DistanceSensor(SENSOR, x=10, range=100)]),
    world=sim.World(shapes=[sim.Wall(50, -50, 50, 50)]),
    start=sim.Pose(10, 0, 0),
)


def drive(left, right, speed=50):
    left.set_speed(speed)
    right.set_speed(speed)


def test_attached_simulator_answers_devices_and_detached_the_stored_values_return(devio_clean):
    left, right, eye, imu = devio.Motor(0), devio.Motor(1), devio.AnalogSensor(SENSOR), devio.IMU()
    clock = sim.VirtualClock()
    simulator = sim.Simulator(**FACING_WALL).attach(clock)
    assert sim.is_attached() and simulator.attached and simulator.clock is clock
    assert eye.read() == eye.read() == 279  # simulated readings carry no noise

    left.set_speed(20)
    right.set_speed(60)
    clock.advance(1.0)
    assert left.get_position() > 0 and right.get_position() > left.get_position()
    assert right.get_bemf() > left.get_bemf() > 0
    assert simulator.yaw_rate > 0.5
    assert imu.get_yaw_rate() == pytest.approx(simulator.yaw_rate, abs=0.05)
    assert eye.read() != 279

    simulator.detach()
    assert not sim.is_attached() and not simulator.attached
    assert eye.read() in (511, 512)
    assert (left.get_position(), right.get_bemf()) == (0, 0)
    assert abs(imu.get_yaw_rate()) < 0.1
    # The detached simulator keeps its last state for inspection.
    assert simulator.pose.heading > 0 and len(simulator.trail) == 20


def test_virtual_time_moves_only_on_advance(devio_clean):
    left, right, eye = devio.Motor(0), devio.Motor(1), devio.AnalogSensor(SENSOR)
    simulator = sim.Simulator(**FACING_WALL).attach(sim.VirtualClock())
    drive(left, right)
    for _ in range(50):
        eye.read()
    assert simulator.trail == [] and simulator.pose == FACING_WALL["start"]

    simulator.clock.advance(10.0)  # a ten-second manoeuvre: 200 steps of 0.05 s
    assert simulator.clock.now == 10.0 and len(simulator.trail) == 200
    # It drove into the wall and stopped there, the footprint's front on the wall line.
    assert simulator.pose.x == pytest.approx(40.0, abs=0.01)
    assert simulator.wheel_rates[0] > 0  # the motors still push


@pytest.mark.parametrize("seconds", [-1.0, math.nan, math.inf, 86400.001, 1e18])
def test_advance_refuses_time_that_is_not_a_finite_forward_move_of_a_day_at_most(seconds):
    clock = sim.VirtualClock()
    with pytest.raises(ValueError, match="seconds"):
        clock.advance(seconds)
    assert clock.now == 0.0


def noisy_run(seed):
    """A program whose commands depend on both noise sources: the stored analog values and BEMF."""
    sim.reset_mock_state()
    sim.seed_noise(seed)
    simulator = sim.Simulator(robot=sim.Robot(bemf_noise=3), seed=seed).attach(sim.VirtualClock())
    left, right, noise = devio.Motor(0), devio.Motor(1), devio.AnalogSensor(5)
    for _ in range(100):
        left.set_speed(30 + (noise.read() - 511) * 20)
        right.set_speed(30 + left.get_bemf() % 7)
        simulator.clock.advance(0.02)
    simulator.detach()
    return simulator.trail


def test_same_seed_gives_the_same_trail(devio_clean):
    first, again, other = noisy_run(7), noisy_run(7), noisy_run(8)
    assert len(first) == 100
    assert first == again
    assert first != other


def test_real_time_clock_steps_on_reads(devio_clean):
    left, right, eye = devio.Motor(0), devio.Motor(1), devio.AnalogSensor(SENSOR)
    simulator = sim.Simulator(**FACING_WALL).attach()
    assert simulator.clock is None
    drive(left, right)
    before = len(simulator.trail)
    eye.read()
    eye.read()
    assert len(simulator.trail) >= before + 1  # each read steps by the real time since the last one


def test_trail_as_poses_and_as_array_and_cleared(devio_clean):
    left, right = devio.Motor(0), devio.Motor(1)
    simulator = sim.Simulator(start=sim.Pose(5, 6, 0.5)).attach(sim.VirtualClock())
    drive(left, right)
    simulator.clock.advance(0.5)
    trail = simulator.trail
    array = simulator.trail_array()
    assert array.dtype == np.float32 and array.shape == (10, 3)
    assert [sim.Pose(*row) for row in array.tolist()] == trail
    assert trail[-1] == simulator.pose
    simulator.clear_trail()
    assert simulator.trail == [] and simulator.trail_array().shape == (0, 3)
    simulator.clock.advance(0.05)
    assert len(simulator.trail) == 1


def test_attaching_another_replaces_and_a_context_detaches(devio_clean):
    clock = sim.VirtualClock()
    first = sim.Simulator().attach(clock)
    with sim.Simulator(start=sim.Pose(1, 1)).attach(clock) as second:
        assert second.attached and not first.attached
        first.detach()  # not attached: changes nothing
        assert second.attached
    assert not second.attached and not sim.is_attached()
    assert repr(second) == "Simulator(pose=Pose(x=1.0, y=1.0, heading=0.0), attached=False)"


def test_a_clock_without_a_simulator_moves_a_whole_day_at_once():
    clock = sim.VirtualClock()
    clock.advance(86400)
    assert clock.now == 86400.0


def test_ctrl_c_ends_a_long_advance_at_a_slice(child, tmp_path):
    # The program's own SIGINT handler runs after the motor stop and raises in advance.
    result = child(
        """
        import os, signal, subprocess
        from devio import sim
        signal.signal(signal.SIGINT, signal.default_int_handler)
        simulator = sim.Simulator().attach(sim.VirtualClock())
        # From outside, as Ctrl-C comes: the call holds the interpreter lock throughout.
        subprocess.Popen(["sh", "-c", f"sleep 0.05; kill -INT {os.getpid()}"])
        try:
            while True:
                simulator.clock.advance(86400)
        except KeyboardInterrupt:
            # Within an advance, at the end of a slice: not at a whole day.
            now = simulator.clock.now
            print("interrupted", now % 86400 != 0, len(simulator.trail) == round(now / 0.05))
        """,
        cwd=tmp_path,
    )
    assert "interrupted True True" in result.stdout, result.stderr
