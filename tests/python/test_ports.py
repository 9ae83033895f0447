"""A second live device on a port warns and works; one release frees the port."""

import pytest

import devio
from devio_log import devio_log  # noqa: F401  (fixture)

KINDS = [
    (devio.AnalogSensor, "Analog", "Analog.cpp"),
    (devio.DigitalSensor, "Digital", "Digital.cpp"),
    (devio.Motor, "Motor", "Motor.cpp"),
    (devio.Servo, "Servo", "Servo.cpp"),
]


@pytest.mark.parametrize("device, kind, source", KINDS, ids=[k for _, k, _ in KINDS])
def test_second_claim_warns_once_and_both_devices_work(devio_log, device, kind, source):
    first = device(3)
    devio_log.clear()
    second = device(3)
    assert devio_log.lines(source, "warning") == [("warning", f"{kind} port 3 is already in use!")]
    assert first.port == second.port == 3


@pytest.mark.parametrize("device, kind, source", KINDS, ids=[k for _, k, _ in KINDS])
def test_release_after_double_claim_frees_the_port(devio_log, device, kind, source):
    first = device(1)
    second = device(1)
    del second
    devio_log.clear()
    third = device(1)  # `first` still uses the port, but the registry no longer says so
    assert devio_log.lines(source, "warning") == []
    del first, third


def test_analog_and_digital_ports_are_independent(devio_log):
    analog = devio.AnalogSensor(2)
    digital = devio.DigitalSensor(2)
    assert devio_log.lines("Analog.cpp") == []
    assert devio_log.lines("Digital.cpp") == []
    assert analog.read() in (511, 512) and digital.read() is False


def test_failed_construction_claims_nothing(devio_log):
    from ostrel.foundation import MotorCalibration

    with pytest.raises(ValueError):
        devio.Motor(2, calibration=MotorCalibration(0.0, 0.5))
    devio_log.clear()
    motor = devio.Motor(2)
    assert devio_log.lines("Motor.cpp", "warning") == []
    del motor
