import numpy as np
import pytest

import devio

SENSORS = [(devio.AnalogSensor, 5), (devio.DigitalSensor, 15)]


@pytest.mark.parametrize("sensor, highest", SENSORS)
def test_ports_zero_to_highest_are_accepted(sensor, highest):
    assert sensor(0).port == 0
    assert sensor(port=highest).port == highest
    assert sensor(np.int64(1)).port == 1  # any integer with __index__


# Ports are compared as unsigned numbers, so every negative port is out of range too.
@pytest.mark.parametrize(
    "sensor, port",
    [(sensor, port) for sensor, highest in SENSORS for port in (highest + 1, -1, -(2**31))],
)
def test_ports_outside_the_range_raise_index_error(sensor, port):
    with pytest.raises(IndexError) as e:
        sensor(port)
    assert str(e.value) == "Port number out of range"


@pytest.mark.parametrize("sensor", [s for s, _ in SENSORS])
@pytest.mark.parametrize("port", [2.0, 2**31, -(2**31) - 1, "2", None])
def test_ports_that_are_no_32_bit_int_raise_type_error(sensor, port):
    with pytest.raises(TypeError):
        sensor(port)


@pytest.mark.parametrize("sensor", [s for s, _ in SENSORS])
def test_port_is_read_only(sensor):
    s = sensor(port=2)
    with pytest.raises(AttributeError):
        s.port = 3
    assert s.port == 2


def test_analog_read_is_512_with_noise_on_every_port():
    for port in range(6):
        value = devio.AnalogSensor(port).read()
        assert type(value) is int
        assert value in (511, 512)


def test_digital_read_is_false_without_input():
    value = devio.DigitalSensor(15).read()
    assert value is False
