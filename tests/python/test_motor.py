import math

import numpy as np
import pytest
from ostrel.foundation import MotorCalibration

import devio
from devio_log import devio_log  # noqa: F401  (fixture)

DEFAULT_TICKS_TO_RAD = 0.004363323129985824


def docstring(function):
    """The user docstring after pybind11's signature line, or "" when there is none."""
    return function.__doc__.split("\n", 1)[1].strip() if "\n" in function.__doc__.strip() else ""


def test_motor_derives_from_imotor_which_cannot_be_constructed():
    assert devio.IMotor in devio.Motor.__mro__
    with pytest.raises(TypeError) as e:
        devio.IMotor()
    assert str(e.value).endswith(": No constructor defined!")


OFF_DOC = "Disable motor completely (no power, no brake — free-spinning)"
RESET_DOC = "Reset the position counter to zero"


@pytest.mark.parametrize(
    "name, imotor_doc, motor_doc",
    [
        ("set_speed", "", ""),
        ("set_velocity", "Set velocity target in BEMF units - firmware handles PID", ""),
        ("move_to_position", "Move to absolute position at given velocity", ""),
        ("move_relative", "Move relative position at given velocity", ""),
        ("get_position", "", ""),
        ("get_bemf", "Read current BEMF velocity value from firmware", ""),
        ("is_done", "Check if position move is complete", ""),
        ("brake", "", ""),
        ("off", OFF_DOC, OFF_DOC),
        ("reset_position_counter", RESET_DOC, RESET_DOC),
        ("get_calibration", "", ""),
        ("set_calibration", "", "Update motor calibration (including ticks_to_rad)"),
    ],
)
def test_motor_defines_every_method_again_with_its_own_docstring(name, imotor_doc, motor_doc):
    assert name in vars(devio.Motor)
    assert docstring(getattr(devio.IMotor, name)) == imotor_doc
    assert docstring(getattr(devio.Motor, name)) == motor_doc


def test_static_methods_and_their_docstrings():
    assert docstring(devio.Motor.send_heartbeat) == "Send a heartbeat to coprod to keep the hardware watchdog alive."
    assert docstring(devio.Motor.disable_all) == docstring(devio.Motor.enable_all) == ""
    assert devio.Motor.send_heartbeat() is None
    assert devio.Motor.enable_all() is None


def test_keyword_names_and_default_calibration():
    m = devio.Motor(port=1, inverted=True)
    c = m.get_calibration()
    assert (c.ticks_to_rad, c.vel_lpf_alpha) == (DEFAULT_TICKS_TO_RAD, 0.5)
    assert math.isclose(c.ticks_to_rad, math.pi / 720)
    m.set_speed(percent=10)
    m.set_velocity(velocity=10)
    m.move_to_position(velocity=10, goal_position=100)
    m.move_relative(velocity=10, delta_position=-100)
    m.set_calibration(calibration=MotorCalibration(0.5, 0.25))
    assert m.get_calibration() == MotorCalibration(0.5, 0.25)


def test_port_and_inverted_are_read_only_properties():
    m = devio.Motor(2, np.bool_(True))  # numpy booleans convert like bool
    assert (m.port, m.inverted) == (2, True)
    with pytest.raises(AttributeError):
        m.port = 1
    with pytest.raises(AttributeError):
        m.inverted = False


def test_get_calibration_returns_a_copy():
    m = devio.Motor(0)
    c = m.get_calibration()
    c.ticks_to_rad = 9.0
    assert m.get_calibration().ticks_to_rad == DEFAULT_TICKS_TO_RAD


@pytest.mark.parametrize("port", [5, -1, 2**31 - 1])
def test_ports_outside_zero_to_four_raise_index_error(port):
    with pytest.raises(IndexError) as e:
        devio.Motor(port)
    assert str(e.value) == "Port number out of range"


@pytest.mark.parametrize("args", [(0.0,), (2**31,), ("0",), (0, False, "calibration")])
def test_arguments_of_the_wrong_type_raise_type_error(args):
    with pytest.raises(TypeError):
        devio.Motor(*args)


def test_port_four_is_accepted_and_reads_zero():
    m = devio.Motor(4)
    m.set_speed(100)
    assert m.get_position() == 0


def test_readback_without_a_simulator():
    m = devio.Motor(3)
    m.set_speed(-70)
    m.set_velocity(500)
    assert m.get_position() == 0
    assert m.get_bemf() == 0
    assert m.is_done() is True
    assert m.reset_position_counter() is None


@pytest.mark.parametrize("percent", [-100, 0, 100])
def test_speed_limits_are_accepted(percent):
    devio.Motor(0).set_speed(percent)


@pytest.mark.parametrize("percent", [101, -101])
def test_speed_beyond_limits_raises_index_error(percent):
    with pytest.raises(IndexError) as e:
        devio.Motor(0).set_speed(percent)
    assert str(e.value) == "speed -100 - 100"


@pytest.mark.parametrize(
    "calibration, message",
    [
        (MotorCalibration(0.0, 0.5), "MotorCalibration: ticks_to_rad must be > 0"),
        (MotorCalibration(-1.0, 7.0), "MotorCalibration: ticks_to_rad must be > 0"),
        (MotorCalibration(0.1, 1.5), "MotorCalibration: vel_lpf_alpha must be in [0, 1]"),
    ],
)
def test_bad_calibration_raises_value_error_and_keeps_the_old_one(calibration, message):
    with pytest.raises(ValueError) as e:
        devio.Motor(9, calibration=calibration)  # checked before the port
    assert str(e.value) == message

    m = devio.Motor(0, calibration=MotorCalibration(0.2, 0.0))
    with pytest.raises(ValueError) as e:
        m.set_calibration(calibration)
    assert str(e.value) == message
    assert m.get_calibration() == MotorCalibration(0.2, 0.0)


def test_log_lines_of_a_motor_life(devio_log):
    m = devio.Motor(1, inverted=True)
    m.brake()
    m.off()
    m.set_calibration(MotorCalibration(0.001, 1.0))
    del m
    assert devio_log.lines("Motor.cpp", "info") == [
        ("info", "Mock Motor ctor port=1 inverted=true"),
        ("info", "Mock Motor port=1 brake"),
        ("info", "Mock Motor port=1 off"),
        ("info", "Mock Motor port=1 setCalibration ticks_to_rad=0.001"),
        ("info", "Mock Motor port=1 brake"),
    ]


def test_deleting_a_motor_frees_its_port(devio_log):
    m = devio.Motor(2)
    del m
    devio_log.clear()
    again = devio.Motor(2)
    assert devio_log.lines("Motor.cpp", "warning") == []
    assert again.port == 2


def test_disable_all_and_enable_all_log_without_any_motor(devio_log):
    devio.Motor.disable_all()
    devio.Motor.enable_all()
    assert devio_log.lines("Motor.cpp") == [
        ("info", "Mock Motor disableAll executed"),
        ("info", "Mock Motor enableAll executed (no-op on mock)"),
    ]
