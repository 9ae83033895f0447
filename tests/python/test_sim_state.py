"""What a program commanded, read from the mock hardware state, and the test-suite reset."""

import pytest

import devio
from devio import sim
from devio_log import devio_log  # noqa: F401  (fixture)
from devio_testing.pytest_plugin import devio_clean  # noqa: F401  (fixture)

F, B, S = sim.MotorDirection.FORWARD, sim.MotorDirection.BACKWARD, sim.MotorDirection.STOPPED


@pytest.mark.parametrize(
    "port, inverted, command, direction, magnitude",
    [
        (0, False, lambda m: m.set_speed(50), F, 200),
        (1, True, lambda m: m.set_speed(50), B, 200),
        (2, False, lambda m: m.set_velocity(-300), B, 300),
        (3, False, lambda m: m.set_speed(0), S, 0),
        (0, False, lambda m: m.brake(), S, 0),
    ],
)
def test_motor_record_shows_the_last_command(devio_clean, port, inverted, command, direction, magnitude):
    motor = devio.Motor(port, inverted=inverted)
    command(motor)
    record = sim.motor_record(port)
    assert (record.direction, record.magnitude) == (direction, magnitude)
    assert repr(record).startswith("MotorRecord(direction=")


def test_servo_record_shows_mode_and_truncated_position(devio_clean):
    servo = devio.Servo(2)
    assert (sim.servo_record(2).mode, sim.servo_record(2).position) == (1, 1500)
    servo.set_position(90.7)
    assert (sim.servo_record(2).mode, sim.servo_record(2).position) == (2, 90)
    servo.disable()
    assert sim.servo_record(2).mode == 1
    assert repr(sim.servo_record(2)) == "ServoRecord(mode=1, position=90)"


@pytest.mark.parametrize("read, port", [(sim.motor_record, 4), (sim.motor_record, -1), (sim.servo_record, 4)])
def test_records_outside_the_state_ports_raise_index_error(read, port):
    with pytest.raises(IndexError, match="Port number out of range"):
        read(port)


def test_reset_restores_start_values_and_keeps_port_claims(devio_clean, devio_log):
    motor, servo = devio.Motor(1), devio.Servo(3)
    motor.set_speed(-75)
    servo.set_position(10)
    devio.platform.Platform.set_mock_probe_failure(devio.platform.Component.MOTORS, True)
    simulator = sim.Simulator().attach(sim.VirtualClock())
    assert devio.platform.Platform.probe().failed_components()

    sim.reset_mock_state()

    assert (sim.motor_record(1).direction, sim.motor_record(1).magnitude) == (S, 0)
    assert (sim.servo_record(3).mode, sim.servo_record(3).position) == (1, 1500)
    assert devio.platform.Platform.probe().failed_components() == []
    assert not sim.is_attached() and not simulator.attached
    # The live motor still holds its port: a second one on it is warned about.
    devio_log.clear()
    second = devio.Motor(1)
    assert devio_log.lines("Motor.cpp", "warning") == [("warning", "Motor port 1 is already in use!")]
    del second, motor, servo
