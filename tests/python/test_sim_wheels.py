"""Simulated motors that behave like the parts: no wheel faster than its motor gives,
off() lets the robot coast under its friction while brake() stops it, and the speed the
robot settles at is the one Robot.top_speed reads."""

import math

import pytest

import devio
from devio import sim
from devio_testing.pytest_plugin import devio_clean  # noqa: F401  (fixture)

STEP = 0.01  # s: fine steps, so that the step's own first-order error stays well under the tolerances


@pytest.fixture
def rover(devio_clean):
    """A default robot in an empty world on a virtual clock, with its two motors."""
    with sim.Simulator(sim.Robot()).attach(sim.VirtualClock()) as simulator:
        yield simulator, devio.Motor(0), devio.Motor(1)


def fastest_wheel(simulator, seconds):
    """The fastest wheel rate (rad/s) seen over `seconds`, slice by slice."""
    fastest = 0.0
    for _ in range(round(seconds / STEP)):
        simulator.clock.advance(STEP)
        fastest = max(fastest, *(abs(rate) for rate in simulator.wheel_rates))
    return fastest


@pytest.mark.parametrize(
    "command",
    [
        lambda m: m.set_velocity(20000),
        lambda m: m.set_velocity(-20000),
        lambda m: m.move_relative(20000, 1_000_000),
        lambda m: m.move_to_position(-20000, -1_000_000),
    ],
    ids=["velocity", "velocity backward", "move_relative", "move_to_position"],
)
def test_no_command_turns_a_wheel_faster_than_its_motor_at_full_drive(rover, command):
    simulator, left, right = rover
    command(left)
    command(right)
    fastest = fastest_wheel(simulator, 5.0)
    # 20000 BEMF units ask for 87 rad/s; the motor gives max_wheel_rate at 100 %.
    assert 0.9 * simulator.robot.max_wheel_rate < fastest <= simulator.robot.max_wheel_rate


def coast_from_full_speed(simulator, left, right, stop):
    """Drives at 100 % until steady, then stops both motors with `stop`; returns the
    speed (m/s) at the stop and the distance (cm) and time (s) until the robot is at rest."""
    left.set_speed(100)
    right.set_speed(100)
    for _ in range(round(5.0 / STEP)):
        simulator.clock.advance(STEP)
    speed = simulator.wheel_rates[0] * simulator.robot.wheel_radius
    stop(left)
    stop(right)
    x, start = simulator.pose.x, simulator.time
    while any(simulator.wheel_rates):
        simulator.clock.advance(STEP)
        assert simulator.time - start < 30, "the robot never came to rest"
    return speed, simulator.pose.x - x, simulator.time - start


def test_off_coasts_as_the_friction_alone_slows_the_wheels(rover):
    simulator, left, right = rover
    speed, distance, seconds = coast_from_full_speed(simulator, left, right, devio.Motor.off)
    # Friction alone: dw/dt = -b w - c, from w0 at rest after T = ln(1 + b w0 / c) / b,
    # having rolled R ((w0 + c/b)(1 - e^(-bT)) / b - c T / b).
    robot = simulator.robot
    b, c, r = robot.viscous_friction, robot.coulomb_friction, robot.wheel_radius
    w0 = speed / r
    stop = math.log(1 + b * w0 / c) / b
    rolled = 100 * r * ((w0 + c / b) * (1 - math.exp(-b * stop)) / b - c * stop / b)
    assert rolled == pytest.approx(85, abs=1), "from 0.57 m/s a default robot rolls some 85 cm"
    assert distance == pytest.approx(rolled, rel=0.02)
    assert seconds == pytest.approx(stop, rel=0.01)
    assert sim.motor_record(0).direction == sim.MotorDirection.STOPPED


def test_brake_stops_where_off_rolls_on(rover):
    simulator, left, right = rover
    _, braked, _ = coast_from_full_speed(simulator, left, right, devio.Motor.brake)
    assert braked < 6, "a brake stops a 0.56 m/s robot within a few cm"


def test_a_command_after_off_drives_again(rover):
    simulator, left, right = rover
    left.off()
    right.off()
    left.set_speed(50)
    right.set_speed(50)
    simulator.clock.advance(2.0)
    assert simulator.pose.x > 20


@pytest.mark.parametrize(
    "robot",
    [sim.Robot(), sim.Robot(wheel_radius=0.05, viscous_friction=2, coulomb_friction=5, max_wheel_rate=30),
     sim.Robot(wheels=sim.FourWheel())],
    ids=["default", "sticky", "four wheels"],
)
def test_top_speed_is_where_full_drive_settles(devio_clean, robot):
    motors = [devio.Motor(port) for port in robot.wheels.ports]
    with sim.Simulator(robot).attach(sim.VirtualClock()) as simulator:
        for motor in motors:
            motor.set_speed(100)
        simulator.clock.advance(10.0)
        x = simulator.pose.x
        simulator.clock.advance(1.0)
        measured = (simulator.pose.x - x) / 100  # m over 1 s
    assert robot.top_speed == pytest.approx(measured, rel=1e-3)
    assert robot.top_speed < robot.max_wheel_rate * robot.wheel_radius, "friction takes its share"


def test_top_speed_without_friction_is_the_motors_full_rate():
    robot = sim.Robot(viscous_friction=0, coulomb_friction=0)
    assert robot.top_speed == pytest.approx(robot.max_wheel_rate * robot.wheel_radius)
    assert f"{sim.Robot().top_speed:.2f} m/s at full speed" in sim.Robot.__doc__
