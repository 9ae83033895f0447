import math

import pytest
from ostrel.foundation import MotorCalibration, Pose


def test_calibration_defaults_and_keywords():
    c = MotorCalibration()
    assert (c.ticks_to_rad, c.vel_lpf_alpha) == (math.pi / 720, 0.5)
    assert MotorCalibration(vel_lpf_alpha=1.0) == MotorCalibration(math.pi / 720, 1.0)
    assert repr(MotorCalibration(1.0, 0.25)) == "MotorCalibration(ticks_to_rad=1.0, vel_lpf_alpha=0.25)"


@pytest.mark.parametrize(
    "ticks, alpha, message",
    [
        (0.0, 0.5, "MotorCalibration: ticks_to_rad must be > 0"),
        (0.0, 7.0, "MotorCalibration: ticks_to_rad must be > 0"),
        (1.0, 1.5, "MotorCalibration: vel_lpf_alpha must be in [0, 1]"),
        (1.0, float("nan"), "MotorCalibration: vel_lpf_alpha must be in [0, 1]"),
    ],
)
def test_calibration_validate_raises_value_error(ticks, alpha, message):
    with pytest.raises(ValueError, match=None) as e:
        MotorCalibration(ticks, alpha).validate()
    assert str(e.value) == message


def test_pose_fields_repr_and_equality():
    p = Pose(x=1.5, y=-0.25, heading=0.5)
    assert (p.x, p.y, p.heading) == (1.5, -0.25, 0.5)
    assert p == Pose(1.5, -0.25, 0.5)
    assert repr(p) == "Pose(x=1.5, y=-0.25, heading=0.5)"
