import struct

import pytest

import devio
from devio_log import devio_log  # noqa: F401  (fixture)

INVALID = "Invalid turn axis mode '{}'. Expected one of: [-]world_z, [-]body_x, [-]body_y, [-]body_z"


def is_float32(value):
    return struct.unpack("f", struct.pack("f", value))[0] == value


@pytest.mark.parametrize(
    "method, doc",
    [
        ("__init__", "Create an IMU instance"),
        ("read", "Read acceleration, gyroscope, and magnetometer data"),
        ("get_angular_velocity", "Get angular velocity (gyroscope) as (x, y, z) in rad/s"),
        ("get_yaw_rate", "Get angular rate along the configured turn axis in rad/s (default mode: world_z)"),
        (
            "set_yaw_rate_axis_mode",
            "Set turn-rate axis mode used by get_yaw_rate(): 'world_z' (default), 'body_x', 'body_y', or 'body_z'",
        ),
        ("get_yaw_rate_axis_mode", "Get current turn-rate axis mode string"),
        ("get_linear_acceleration", "Get gravity-compensated linear acceleration as (x, y, z) in m/s²"),
        ("get_integrated_velocity", "Get firmware-integrated velocity as (x, y, z) in m/s"),
        ("reset_integrated_velocity", "Reset the firmware-integrated velocity accumulator"),
        ("calibrate", "Calibrate the IMU sensor"),
        ("get_heading", "Get firmware-computed heading in radians"),
    ],
)
def test_method_docstrings(method, doc):
    signature, text = getattr(devio.IMU, method).__doc__.split("\n", 1)
    assert text.strip() == doc


def test_class_has_no_docstring_and_no_devio_base():
    assert devio.IMU.__doc__ is None
    assert not any(base.__module__ == "devio" for base in devio.IMU.__mro__[1:])


@pytest.mark.parametrize(
    "mode, name",
    [
        ("X", "body_x"),
        ("-body_x", "body_x"),
        ("Body-Y", "body_y"),
        ("world z", "world_z"),
        ("YAW", "world_z"),
        ("Heading", "world_z"),
        ("z", "body_z"),
        ("", "world_z"),
        ("-", "world_z"),
    ],
)
def test_mode_names_carry_no_sign(mode, name):
    imu = devio.IMU()
    assert imu.get_yaw_rate_axis_mode() == "world_z"
    assert imu.set_yaw_rate_axis_mode(mode) is None
    assert imu.get_yaw_rate_axis_mode() == name


@pytest.mark.parametrize("mode", ["--z", " body_x", "pitch"])
def test_invalid_mode_raises_value_error_and_keeps_the_mode(mode):
    imu = devio.IMU()
    imu.set_yaw_rate_axis_mode("body_y")
    with pytest.raises(ValueError) as e:
        imu.set_yaw_rate_axis_mode(mode=mode)
    assert str(e.value) == INVALID.format(mode)
    assert imu.get_yaw_rate_axis_mode() == "body_y"


@pytest.mark.parametrize("mode", [None, 1, b"yaw"])
def test_mode_that_is_no_str_raises_type_error(mode):
    with pytest.raises(TypeError):
        devio.IMU().set_yaw_rate_axis_mode(mode)


@pytest.mark.parametrize("mode", ["world_z", "body_z", "-body_x", "y"])
def test_yaw_rate_is_a_32_bit_float_near_zero(mode):
    imu = devio.IMU()
    imu.set_yaw_rate_axis_mode(mode)
    rate = imu.get_yaw_rate()
    assert type(rate) is float and is_float32(rate)
    assert abs(rate) < 0.1  # noise of standard deviation 0.01 around 0


def test_readings_sit_near_the_mock_defaults():
    imu = devio.IMU()
    acceleration, angular_velocity, magnetic_field = imu.read()
    assert all(type(v) is float for triple in imu.read() for v in triple)
    assert abs(acceleration[2] - 9.81) < 0.1
    assert abs(magnetic_field[2] - 1.0) < 0.1
    assert all(abs(v) < 0.1 for v in angular_velocity + imu.get_angular_velocity())
    assert imu.get_linear_acceleration() == (0.0, 0.0, 0.0)
    assert imu.get_integrated_velocity() == (0.0, 0.0, 0.0)
    assert imu.get_heading() == 0.0
    assert imu.reset_integrated_velocity() is None


def test_second_imu_warns_once_and_a_deleted_one_frees_the_next(devio_log):
    first = devio.IMU()
    devio_log.clear()
    second = devio.IMU()
    assert devio_log.lines("MPU9250.cpp") == [("warning", "IMU is already initialized!")]
    del second
    third = devio.IMU()
    assert devio_log.lines("MPU9250.cpp") == []
    assert first.get_yaw_rate_axis_mode() == third.get_yaw_rate_axis_mode()


def test_calibrate_logs_at_info(devio_log):
    assert devio.IMU().calibrate() is None
    assert devio_log.lines("MPU9250.cpp", "info") == [("info", "[IMU Mock] Calibration complete (simulated).")]
