"""Busy-waits on virtual time: each clock read and each device read costs the clock's read
cost, so a program that polls without sleeping advances, reaches its goal, or ends at its
run's time limit, the same way every time."""

import _thread
import threading
import time

import pytest

import devio
from devio import sim
from devio_testing.pytest_plugin import devio_clean  # noqa: F401  (fixture)


@pytest.fixture
def hang_guard():
    """Ends a test that spins for ever with KeyboardInterrupt instead of hanging the suite."""
    timer = threading.Timer(60.0, _thread.interrupt_main)
    timer.start()
    yield
    timer.cancel()


def wait_on_the_clock():
    deadline = time.monotonic() + 2.0
    while time.monotonic() < deadline:
        pass
    return time.monotonic()


def poll_the_encoder():
    motor = devio.Motor(0)
    motor.set_speed(60)
    while motor.get_position() < 1000:
        pass
    motor.brake()
    return motor.get_position()


def spin_on_the_clock():
    while True:
        time.perf_counter_ns()


def spin_on_a_device():
    motor = devio.Motor(0)  # never started: its position stays put
    while motor.get_position() < 1000:
        pass


def spin_on_a_device_catching_everything():
    while True:
        try:
            while devio.Motor(0).get_position() < 1000:
                pass
        except Exception:  # the program's own handler must not keep it alive
            pass


@pytest.mark.parametrize("program", [wait_on_the_clock, poll_the_encoder])
def test_a_busy_wait_reaches_its_goal(devio_clean, hang_guard, program):
    result = sim.run(program, seconds=30)
    assert result.outcome == "finished", result.traceback
    assert 0 < result.sim_seconds < 30
    if program is wait_on_the_clock:
        assert result.value == pytest.approx(2.0, abs=5e-4)  # a few reads past the deadline
    else:
        assert result.value >= 1000 and result.distance_cm > 0
    again = sim.run(program, seconds=30)
    assert (again.value, again.sim_seconds, again.to_dict()) == (result.value, result.sim_seconds, result.to_dict())


@pytest.mark.parametrize("program", [spin_on_the_clock, spin_on_a_device, spin_on_a_device_catching_everything])
def test_a_busy_loop_without_a_goal_ends_at_the_time_limit(devio_clean, hang_guard, program):
    result = sim.run(program, seconds=0.5)
    assert (result.outcome, result.success, result.error) == ("time limit", True, None)
    assert result.sim_seconds == 0.5
    assert not result.simulator.attached and time.sleep.__module__ == "time"
    again = sim.run(program, seconds=0.5)
    assert again.to_dict() == result.to_dict()


def test_without_a_read_cost_reads_leave_the_clock_alone(devio_clean):
    def program():
        readings = [time.monotonic() for _ in range(3)]
        devio.Motor(0).get_position()
        time.sleep(0.25)
        return readings

    result = sim.run(program, seconds=5, read_cost=0)
    assert result.value == [0.0, 0.0, 0.0] and result.sim_seconds == 0.25


def test_clock_reads_in_virtual_time_cost_the_clocks_read_cost(devio_clean):
    clock = sim.VirtualClock(read_cost=0.001)
    with sim.Simulator().attach(clock), sim.virtual_time(clock):
        assert time.monotonic() == pytest.approx(0.001)
        assert time.perf_counter_ns() == 2_000_000
        time.sleep(1.0)
        devio.Motor(0).get_position()
        assert time.monotonic() == pytest.approx(1.004)
    assert clock.now == pytest.approx(1.004)
