import pytest

import devio


@pytest.mark.parametrize("port", [5, -1])
def test_ports_outside_zero_to_four_raise_index_error(port):
    with pytest.raises(IndexError) as e:
        devio.Servo(port)
    assert str(e.value) == "Port number out of range"


def test_new_servo_has_position_zero_and_a_read_only_port():
    servo = devio.Servo(port=4)
    assert servo.get_position() == 0.0
    assert servo.port == 4
    with pytest.raises(AttributeError):
        servo.port = 1


def test_position_reads_back_as_a_32_bit_float():
    servo = devio.Servo(1)
    servo.set_position(position=90.7)
    assert servo.get_position() == 90.69999694824219
    servo.set_position(30)  # ints are accepted for float parameters
    assert servo.get_position() == 30.0


def test_smooth_position_moves_at_once_with_easing_3_by_default():
    servo = devio.Servo(2)
    assert servo.set_smooth_position(45.0, 10.0) is None
    assert servo.get_position() == 45.0
    servo.set_smooth_position(target_deg=-20, speed_deg_per_sec=5, easing=1)
    assert servo.get_position() == -20.0
    assert "easing: int = 3" in devio.Servo.set_smooth_position.__doc__


@pytest.mark.parametrize(
    "call",
    [
        lambda s: s.set_smooth_position(1.0, 1.0, 2.5),  # easing takes integers only
        lambda s: s.set_position("1"),
        lambda s: s.set_smooth_position(1.0),
    ],
)
def test_arguments_of_the_wrong_type_raise_type_error(call):
    with pytest.raises(TypeError):
        call(devio.Servo(3))


def test_fully_disable_all_needs_no_servo_and_keeps_positions():
    devio.Servo.fully_disable_all()
    servo = devio.Servo(0)
    servo.set_position(12.5)
    devio.Servo.fully_disable_all()
    assert servo.get_position() == 12.5


def test_enable_and_disable_return_none():
    servo = devio.Servo(0)
    assert servo.disable() is None
    assert servo.enable() is None
