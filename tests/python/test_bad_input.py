"""Wrong types, integers beyond 32 and 64 bits, NaN and infinities, empty and huge
sequences, handed to every bound constructor and function of devio, bimix and odometry
(and of devio.sim, at the end). Each case is refused with the documented exception and
text, or accepted with a sound effect; none may end the interpreter."""

import math
import re

import bimix
import devio
import numpy as np
import odometry
import odometry_fake
import pytest
from devio import sim
from devio.platform import Component, ComponentStatus, Platform, ProbeOptions, ProbeResult
from ostrel.foundation import MotorCalibration

ACCEPTED = None
NO_MATCH = (TypeError, re.compile(r"^\w*\(\): incompatible (function|constructor) arguments"))
PORT = (IndexError, "Port number out of range")
SPEED = (IndexError, "speed -100 - 100")
TICKS = (ValueError, "MotorCalibration: ticks_to_rad must be > 0")
ALPHA = (ValueError, "MotorCalibration: vel_lpf_alpha must be in [0, 1]")
EXPECTED_MODES = "'. Expected one of: [-]world_z, [-]body_x, [-]body_y, [-]body_z"


class HugeIndex:
    def __index__(self):
        return 2**70


class LyingLength:
    """A sequence that claims more elements than any vector can hold."""

    def __len__(self):
        return 2**62

    def __getitem__(self, i):
        raise IndexError(i)


class FailingItems:
    def __len__(self):
        return 3

    def __getitem__(self, i):
        raise RuntimeError("no items today")


def check(call, expected):
    """Runs `call`; `expected` is ACCEPTED or (exception type, exact text, or a pattern, or None)."""
    if expected is ACCEPTED:
        return call()
    kind, text = expected
    with pytest.raises(kind) as raised:
        call()
    message = str(raised.value)
    if isinstance(text, re.Pattern):
        assert text.search(message), message
    elif text is not None:
        assert message == text


@pytest.fixture(autouse=True)
def no_forced_failures():
    yield
    Platform.clear_mock_probe_failures()


def table(parameters, values, expected=None):
    """Every parameter with every value, as parametrize rows: (call, value, expected). The
    expectation is `expected` when given, else the parameter's own."""
    return [
        pytest.param(call, value, expected or own, id=f"{name}-{value!r:.40}")
        for name, (call, own) in parameters.items()
        for value in values
    ]


# Every 32-bit integer parameter: its call, and what the two int32 limits do there.
INT_PARAMETERS = {
    "AnalogSensor(port)": (devio.AnalogSensor, PORT),
    "DigitalSensor(port)": (devio.DigitalSensor, PORT),
    "Motor(port)": (devio.Motor, PORT),
    "Servo(port)": (devio.Servo, PORT),
    "Motor.set_speed": (lambda v: devio.Motor(3).set_speed(v), SPEED),
    "IMotor.set_speed": (lambda v: devio.IMotor.set_speed(devio.Motor(3), v), SPEED),
    "Motor.set_velocity": (lambda v: devio.Motor(3).set_velocity(v), ACCEPTED),
    "Motor.move_to_position(velocity)": (lambda v: devio.Motor(3).move_to_position(v, 0), ACCEPTED),
    "Motor.move_to_position(goal)": (lambda v: devio.Motor(3).move_to_position(0, goal_position=v), ACCEPTED),
    "Motor.move_relative(velocity)": (lambda v: devio.Motor(3).move_relative(v, 0), ACCEPTED),
    "Motor.move_relative(delta)": (lambda v: devio.Motor(3).move_relative(0, delta_position=v), ACCEPTED),
    "Servo.set_smooth_position(easing)": (lambda v: devio.Servo(3).set_smooth_position(1.0, 1.0, easing=v), ACCEPTED),
    "ProbeOptions.stm32_timeout_ms": (lambda v: setattr(ProbeOptions(), "stm32_timeout_ms", v), ACCEPTED),
    "ProbeOptions.imu_timeout_ms": (lambda v: setattr(ProbeOptions(), "imu_timeout_ms", v), ACCEPTED),
    "ProbeOptions.motor_timeout_ms": (lambda v: setattr(ProbeOptions(), "motor_timeout_ms", v), ACCEPTED),
    "Bimix(max_iterations)": (bimix.Bimix, ACCEPTED),
}
NOT_INT32 = [2**31, -(2**31) - 1, 2**63, -(2**63) - 1, 2**64, 10**30, 2.0, math.nan, "1", None, HugeIndex()]
INT32_LIMITS = [2**31 - 1, -(2**31)]

# Every float parameter; the interpreter's floats are all accepted, NaN and infinities too.
FLOAT_PARAMETERS = {
    "Servo.set_position": (lambda v: devio.Servo(3).set_position(v), ACCEPTED),
    "Servo.set_smooth_position(target)": (lambda v: devio.Servo(3).set_smooth_position(v, 1.0), ACCEPTED),
    "Servo.set_smooth_position(speed)": (lambda v: devio.Servo(3).set_smooth_position(1.0, v), ACCEPTED),
    "BimixResult.centroid1": (lambda v: setattr(bimix.BimixResult(), "centroid1", v), ACCEPTED),
    "BimixResult.centroid2": (lambda v: setattr(bimix.BimixResult(), "centroid2", v), ACCEPTED),
}
NOT_FLOAT = ["1.0", None, 2**1024, 1j, b"1"]
NON_FINITE = [math.nan, math.inf, -math.inf, 1e308, -1e308, np.float32("nan")]

# Every boolean parameter: True, False and objects with a truth value, nothing else.
BOOL_PARAMETERS = {
    "Motor(inverted)": (lambda v: devio.Motor(3, inverted=v), ACCEPTED),
    "ProbeOptions.require_stm32": (lambda v: setattr(ProbeOptions(), "require_stm32", v), ACCEPTED),
    "ProbeOptions.require_imu": (lambda v: setattr(ProbeOptions(), "require_imu", v), ACCEPTED),
    "ProbeOptions.require_motors": (lambda v: setattr(ProbeOptions(), "require_motors", v), ACCEPTED),
    "Platform.set_mock_probe_failure(fail)": (lambda v: Platform.set_mock_probe_failure(Component.MOTORS, v), ACCEPTED),
}
TRUTH_VALUES = [np.bool_(True), 2, 1.5, None]
NO_TRUTH_VALUE = ["yes", b"", [], object()]


@pytest.mark.parametrize(
    "call, value, expected",
    table(INT_PARAMETERS, NOT_INT32, NO_MATCH)
    + table(INT_PARAMETERS, INT32_LIMITS)
    + table(FLOAT_PARAMETERS, NOT_FLOAT, NO_MATCH)
    + table(FLOAT_PARAMETERS, NON_FINITE)
    + table(BOOL_PARAMETERS, TRUTH_VALUES)
    + table(BOOL_PARAMETERS, NO_TRUTH_VALUE, NO_MATCH),
)
def test_a_single_argument_is_refused_by_its_type_and_range_or_accepted(call, value, expected):
    check(lambda: call(value), expected)


CALLS = [
    # Texts of the turn-axis mode.
    ("mode bytes", lambda: devio.IMU().set_yaw_rate_axis_mode(b"x"), NO_MATCH),
    ("mode None", lambda: devio.IMU().set_yaw_rate_axis_mode(None), NO_MATCH),
    ("mode int", lambda: devio.IMU().set_yaw_rate_axis_mode(3), NO_MATCH),
    ("mode lone surrogate", lambda: devio.IMU().set_yaw_rate_axis_mode("\ud800"), (UnicodeEncodeError, None)),
    ("mode huge", lambda: devio.IMU().set_yaw_rate_axis_mode("y" * 10**6),
     (ValueError, "Invalid turn axis mode '" + "y" * 10**6 + EXPECTED_MODES)),
    ("mode non-ascii", lambda: devio.IMU().set_yaw_rate_axis_mode("bödy_x"),
     (ValueError, "Invalid turn axis mode 'bödy_x" + EXPECTED_MODES)),
    # The native message is a C string: it ends at the NUL.
    ("mode with NUL", lambda: devio.IMU().set_yaw_rate_axis_mode("body\0_x"), (ValueError, "Invalid turn axis mode 'body")),
    ("mode empty", lambda: devio.IMU().set_yaw_rate_axis_mode(""), ACCEPTED),
    # Sequences for Bimix.fit.
    ("fit str", lambda: bimix.Bimix().fit("abc"), NO_MATCH),
    ("fit bytes", lambda: bimix.Bimix().fit(b"abc"), NO_MATCH),
    ("fit None", lambda: bimix.Bimix().fit(None), NO_MATCH),
    ("fit number", lambda: bimix.Bimix().fit(5.0), NO_MATCH),
    ("fit dict", lambda: bimix.Bimix().fit({1.0: 2.0}), NO_MATCH),
    ("fit set", lambda: bimix.Bimix().fit({1.0, 2.0}), NO_MATCH),
    ("fit generator", lambda: bimix.Bimix().fit(x for x in [1.0]), NO_MATCH),
    ("fit text element", lambda: bimix.Bimix().fit([1.0, "2"]), NO_MATCH),
    ("fit element beyond float", lambda: bimix.Bimix().fit([1.0, 2**1024]), NO_MATCH),
    ("fit 2-d array", lambda: bimix.Bimix().fit(np.zeros((2, 2))), NO_MATCH),
    ("fit lying length", lambda: bimix.Bimix().fit(LyingLength()), (ValueError, None)),
    ("fit failing items", lambda: bimix.Bimix().fit(FailingItems()), (RuntimeError, "no items today")),
    ("fit empty tuple", lambda: bimix.Bimix().fit(()), ACCEPTED),
    ("fit huge list", lambda: bimix.Bimix(2).fit([0.5, 1.5] * 500_000), ACCEPTED),
    ("fit huge range", lambda: bimix.Bimix(2).fit(range(10**6)), ACCEPTED),
    ("fit huge float64 array", lambda: bimix.Bimix(2).fit(np.linspace(0, 1, 10**6)), ACCEPTED),
    ("fit strided array", lambda: bimix.Bimix().fit(np.arange(20.0)[::3]), ACCEPTED),
    ("fit float32 array", lambda: bimix.Bimix().fit(np.ones(5, dtype=np.float32)), ACCEPTED),
    ("fit non-finite", lambda: bimix.Bimix().fit([math.nan, math.inf, -math.inf, 1e308, 1e308]), ACCEPTED),
    # Records and enumerations where they belong.
    ("probe None", lambda: Platform.probe(None), NO_MATCH),
    ("probe int", lambda: Platform.probe(5), NO_MATCH),
    ("require_healthy str", lambda: Platform.require_healthy("all"), NO_MATCH),
    ("probe failure plain int", lambda: Platform.set_mock_probe_failure(1, True), NO_MATCH),
    ("probe failure beyond uint8", lambda: Component(256), NO_MATCH),
    ("Motor calibration None", lambda: devio.Motor(3, calibration=None), NO_MATCH),
    ("set_calibration float", lambda: devio.Motor(3).set_calibration(0.5), NO_MATCH),
    ("Motor calibration NaN ticks", lambda: devio.Motor(3, calibration=MotorCalibration(math.nan, 0.5)), TICKS),
    ("Motor calibration -inf ticks", lambda: devio.Motor(3, calibration=MotorCalibration(-math.inf, 0.5)), TICKS),
    ("Motor calibration inf ticks", lambda: devio.Motor(3, calibration=MotorCalibration(math.inf, 0.5)), ACCEPTED),
    ("set_calibration NaN alpha", lambda: devio.Motor(3).set_calibration(MotorCalibration(1.0, math.nan)), ALPHA),
    ("set_calibration inf alpha", lambda: devio.Motor(3).set_calibration(MotorCalibration(1.0, math.inf)), ALPHA),
    # A method called on an object of another class, and keyword mistakes.
    ("Motor method on a Servo", lambda: devio.Motor.set_speed(devio.Servo(3), 5), NO_MATCH),
    ("Servo method on a Motor", lambda: devio.Servo.enable(devio.Motor(3)), NO_MATCH),
    ("fit on a result", lambda: bimix.Bimix.fit(bimix.BimixResult(), [1.0]), NO_MATCH),
    ("IOdometry method on an int", lambda: odometry.IOdometry.update(5, 0.1), NO_MATCH),
    ("unknown keyword", lambda: devio.Motor(port=3, invert=True), NO_MATCH),
    ("missing argument", lambda: devio.Servo(3).set_smooth_position(1.0), NO_MATCH),
    ("too many arguments", lambda: devio.AnalogSensor(3).read(1), NO_MATCH),
    # Classes without a constructor, and attributes without a setter or deleter.
    ("IMotor()", lambda: devio.IMotor(), (TypeError, "devio.IMotor: No constructor defined!")),
    ("IOdometryBridge()", lambda: devio.IOdometryBridge(), (TypeError, "devio.IOdometryBridge: No constructor defined!")),
    ("Platform()", lambda: Platform(), (TypeError, "devio.platform.Platform: No constructor defined!")),
    ("ProbeResult()", lambda: ProbeResult(), (TypeError, "devio.platform.ProbeResult: No constructor defined!")),
    ("ComponentStatus()", lambda: ComponentStatus(), (TypeError, "devio.platform.ComponentStatus: No constructor defined!")),
    ("IOdometry()", lambda: odometry.IOdometry(), (TypeError, "odometry.IOdometry: No constructor defined!")),
    ("set Motor.port", lambda: setattr(devio.Motor(3), "port", 1), (AttributeError, None)),
    ("set Servo.port", lambda: setattr(devio.Servo(3), "port", 1), (AttributeError, None)),
    ("delete a ProbeOptions field", lambda: delattr(ProbeOptions(), "require_imu"), (AttributeError, None)),
    # IOdometry.update: the float conversion, then whatever the implementation says.
    ("update str", lambda: odometry_fake.make().update("x"), NO_MATCH),
    ("update beyond float", lambda: odometry_fake.make().update(dt=2**1024), NO_MATCH),
    ("update inf", lambda: odometry_fake.make(1.0).update(math.inf), ACCEPTED),
    ("update NaN", lambda: odometry_fake.make().update(math.nan), (ValueError, "dt must be >= 0")),
]


@pytest.mark.parametrize("call, expected", [pytest.param(c, e, id=name) for name, c, e in CALLS])
def test_a_call_is_refused_with_its_reason_or_accepted(call, expected):
    check(call, expected)


@pytest.mark.parametrize(
    "position, recorded",
    [(math.nan, 0), (math.inf, 32767), (-math.inf, -32768), (1e308, 32767), (-40000.0, -32768), (-12.9, -12)],
)
def test_a_servo_position_outside_16_bits_saturates_in_the_record(position, recorded):
    servo = devio.Servo(2)
    servo.set_position(position)
    assert sim.servo_record(2).position == recorded
    assert sim.servo_record(2).mode == 2  # enabled


@pytest.mark.parametrize(
    "inverted, velocity, direction, magnitude",
    [
        (False, 2**31 - 1, "FORWARD", 2**31 - 1),
        (False, -(2**31), "BACKWARD", 2**31),
        # -(-2**31) does not fit: the nearest drive the other way.
        (True, -(2**31), "FORWARD", 2**31 - 1),
    ],
)
def test_extreme_velocities_are_recorded_whole(inverted, velocity, direction, magnitude):
    motor = devio.Motor(2, inverted=inverted)
    motor.set_velocity(velocity)
    record = sim.motor_record(2)
    assert (record.direction.name, record.magnitude) == (direction, magnitude)


def test_a_component_outside_the_table_is_refused_and_writes_nothing():
    check(lambda: Platform.set_mock_probe_failure(Component(7), True), (ValueError, "Unknown platform component: 7"))
    result = Platform.probe()
    assert result.ok and [status.ok for status in result.components] == [True, True, True]


def test_extreme_probe_timeouts_are_kept_and_change_no_result():
    options = ProbeOptions()
    options.stm32_timeout_ms, options.imu_timeout_ms, options.motor_timeout_ms = 2**31 - 1, -(2**31), 0
    assert (options.stm32_timeout_ms, options.imu_timeout_ms, options.motor_timeout_ms) == (2**31 - 1, -(2**31), 0)
    assert Platform.probe(options).ok


@pytest.mark.parametrize(
    "iterations, data, centroids",
    [
        (2**31 - 1, [], (0.0, 0.0)),
        (-(2**31), [3.0, 1.0], (1.0, 3.0)),
        # The upper group's sum overflows: its centre is infinite, not an error.
        (10, [1e308, 1e308, -1e308], (-1e308, math.inf)),
    ],
    ids=["most passes, no data", "fewest passes", "sum beyond float"],
)
def test_bimix_extremes_give_ordered_centres(iterations, data, centroids):
    result = bimix.Bimix(iterations).fit(data)
    assert (result.centroid1, result.centroid2) == centroids


# The simulator's description types, built on top of the three modules.
SIM_CALLS = [
    ("Pose NaN", lambda: sim.Pose(math.nan), (ValueError, "pose x must be from -100000 to 100000 cm (got nan)")),
    ("Pose heading 90 rad", lambda: sim.Pose(heading=90), (ValueError, "pose heading must be from -6.2832 to 6.2832 rad (got 90)")),
    ("Pose str", lambda: sim.Pose("x"), NO_MATCH),
    ("Wall inf", lambda: sim.Wall(0, 0, math.inf, 1), (ValueError, "wall end point must be from -100000 to 100000 cm (got inf)")),
    ("World shape of another type", lambda: sim.World(100, 100, [1]), NO_MATCH),
    ("World shapes None", lambda: sim.World(100, 100, None), NO_MATCH),
    ("World no shapes", lambda: sim.World(100, 100, []), ACCEPTED),
    ("World many shapes", lambda: sim.World(100, 100, [sim.Wall(0, 0, 1, 1)] * 10**5), ACCEPTED),
    ("TwoWheel port 4", lambda: sim.TwoWheel(left_port=4), (ValueError, "wheel port 4 is outside the motor ports 0-3")),
    ("TwoWheel port beyond int32", lambda: sim.TwoWheel(right_port=2**31), NO_MATCH),
    ("FourWheel no ports", lambda: sim.FourWheel(ports=[]), (ValueError, None)),
    ("Robot NaN radius", lambda: sim.Robot(wheel_radius=math.nan), (ValueError, "wheel_radius must be from 0.005 to 0.5 m (got nan)")),
    ("Robot 3e38 m wheel", lambda: sim.Robot(wheel_radius=3e38), (ValueError, "wheel_radius must be from 0.005 to 0.5 m (got 3e+38)")),
    ("Robot 3e38 rad/s", lambda: sim.Robot(max_wheel_rate=3e38), (ValueError, "max_wheel_rate must be from 0.1 to 1000 rad/s (got 3e+38)")),
    ("Robot 3e38 rad per tick", lambda: sim.Robot(rad_per_tick=3e38), (ValueError, "rad_per_tick must be from 1e-06 to 6.2832 rad (got 3e+38)")),
    ("Robot 3e38 ticks per BEMF", lambda: sim.Robot(ticks_per_second_per_bemf=3e38),
     (ValueError, "ticks_per_second_per_bemf must be from 0.001 to 1000 ticks/s per BEMF unit (got 3e+38)")),
    ("Robot diverging friction", lambda: sim.Robot(viscous_friction=100), (ValueError, re.compile("viscous_friction must be at most"))),
    ("DistanceSensor 90 rad", lambda: sim.DistanceSensor(2, angle=90), (ValueError, "sensor angle must be from -6.2832 to 6.2832 rad (got 90)")),
    ("set_digital port 16", lambda: sim.Simulator().set_digital(16, True), (ValueError, "port must be a digital port from 0 to 15 (got 16)")),
    ("set_analog 1024", lambda: sim.Simulator().set_analog(0, 1024), (ValueError, "value must be an analog reading from 0 to 1023 (got 1024)")),
    ("set_analog beyond int32", lambda: sim.Simulator().set_analog(0, 2**31), NO_MATCH),
    ("press at NaN", lambda: sim.Simulator().press(0, at=math.nan), (ValueError, "at must be a finite number of seconds, 0 or more (got nan)")),
    ("press no duration", lambda: sim.Simulator().press(0, duration=0), (ValueError, "duration must be a finite number of seconds above 0 (got 0)")),
    ("Pose y NaN", lambda: sim.Pose(y=math.nan), (ValueError, "pose y must be from -100000 to 100000 cm (got nan)")),
    ("place no pose", lambda: sim.Simulator().place(None), NO_MATCH),
    ("advance NaN", lambda: sim.VirtualClock().advance(math.nan), (ValueError, None)),
    ("advance inf", lambda: sim.VirtualClock().advance(math.inf), (ValueError, None)),
    ("advance backwards", lambda: sim.VirtualClock().advance(-1), (ValueError, None)),
    ("advance beyond a day", lambda: sim.VirtualClock().advance(1e18), (ValueError, None)),
    ("VirtualClock read_cost negative", lambda: sim.VirtualClock(read_cost=-1e-9), (ValueError, re.compile("^read_cost must be a finite number from 0 to 0.01 seconds"))),
    ("VirtualClock read_cost above 0.01", lambda: sim.VirtualClock(read_cost=0.0101), (ValueError, re.compile("^read_cost must be"))),
    ("VirtualClock read_cost NaN", lambda: sim.VirtualClock(read_cost=math.nan), (ValueError, re.compile("^read_cost must be"))),
    ("VirtualClock read_cost inf", lambda: sim.VirtualClock(read_cost=math.inf), (ValueError, re.compile("^read_cost must be"))),
    ("VirtualClock read_cost text", lambda: sim.VirtualClock(read_cost="0.1"), NO_MATCH),
    ("VirtualClock read_cost 0.01", lambda: sim.VirtualClock(read_cost=0.01), ACCEPTED),
    ("set read_cost negative", lambda: setattr(sim.VirtualClock(), "read_cost", -1), (ValueError, re.compile("^read_cost must be"))),
    ("set read_limit NaN", lambda: setattr(sim.VirtualClock(), "read_limit", math.nan), (ValueError, "read_limit must be a number of seconds, not NaN")),
    ("run read_cost above 0.01", lambda: sim.run(lambda: None, read_cost=0.02), (ValueError, re.compile("^read_cost must be"))),
    ("motor_record beyond int32", lambda: sim.motor_record(2**31), NO_MATCH),
    ("motor_record port 7", lambda: sim.motor_record(7), PORT),
    ("seed_noise negative", lambda: sim.seed_noise(-1), NO_MATCH),
    ("Simulator trail_limit 1", lambda: sim.Simulator(trail_limit=1), (ValueError, re.compile("trail limit must be at least 2 "))),
    ("Simulator trail_limit negative", lambda: sim.Simulator(trail_limit=-1), NO_MATCH),
    ("Simulator trail_limit beyond 64 bits", lambda: sim.Simulator(trail_limit=2**70), NO_MATCH),
    ("Simulator trail_limit positional", lambda: sim.Simulator(sim.Robot(), sim.World(), sim.Pose(), 1, 10), NO_MATCH),
    ("set_trail_limit 2**63", lambda: sim.Simulator().set_trail_limit(2**63), (ValueError, re.compile("at most 100000000 "))),
    ("set_trail_limit NaN", lambda: sim.Simulator().set_trail_limit(math.nan), NO_MATCH),
]


@pytest.mark.parametrize("call, expected", [pytest.param(c, e, id=name) for name, c, e in SIM_CALLS])
def test_simulator_descriptions_refuse_bad_numbers(call, expected):
    check(call, expected)


def test_the_strongest_accepted_friction_keeps_the_simulated_robot_finite():
    # Just below the divergence limit for the default time constant of 0.1 s (32.13 per second).
    robot = sim.Robot(viscous_friction=32.0)
    clock = sim.VirtualClock()
    with sim.Simulator(robot=robot, world=sim.World()).attach(clock) as simulator:
        left, right = devio.Motor(0), devio.Motor(1)
        left.set_speed(50)
        right.set_speed(-80)
        clock.advance(10.0)
        pose = simulator.pose
        assert all(math.isfinite(v) for v in (pose.x, pose.y, pose.heading)), pose
        assert all(abs(rate) < 100 for rate in simulator.wheel_rates), simulator.wheel_rates
