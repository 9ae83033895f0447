"""Shared foundation records of the ostrel robot stack"""

from typing import ClassVar

class MotorCalibration:
    """Encoder and velocity-filter calibration of a motor."""

    ticks_to_rad: float
    """Radians per encoder tick (> 0)."""
    vel_lpf_alpha: float
    """Smoothing factor of the velocity low-pass filter, in [0, 1]."""
    __hash__: ClassVar[None]  # type: ignore[assignment]
    def __init__(self, ticks_to_rad: float = 0.004363323129985824, vel_lpf_alpha: float = 0.5) -> None: ...
    def validate(self) -> None:
        """Raise ValueError if a field is out of range."""

    def __eq__(self, other: object) -> bool: ...

class Pose:
    """Planar pose: x, y in metres, heading in radians (counter-clockwise positive)."""

    x: float
    y: float
    heading: float
    __hash__: ClassVar[None]  # type: ignore[assignment]
    def __init__(self, x: float = 0.0, y: float = 0.0, heading: float = 0.0) -> None: ...
    def __eq__(self, other: object) -> bool: ...
