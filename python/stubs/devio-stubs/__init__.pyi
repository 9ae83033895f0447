"""Python bindings for tessik-devio"""

from ostrel.foundation import MotorCalibration

from . import platform as platform
from . import sim as sim

_Vector3 = tuple[float, float, float]

# What pybind11 gives each enumeration of the submodules: name, value, int(), comparison
# and pickling.
class _Pybind11Enum:
    def __init__(self, value: int) -> None: ...
    @property
    def name(self) -> str: ...
    @property
    def value(self) -> int: ...
    def __int__(self) -> int: ...
    def __index__(self) -> int: ...
    def __eq__(self, other: object) -> bool: ...
    def __ne__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    def __getstate__(self) -> int: ...
    def __setstate__(self, state: int) -> None: ...

# With a devio.sim.Simulator attached, every reading follows the simulated body: heading
# in rad integrated from the z gyro (same sign, not wrapped), linear acceleration in
# m/s^2 and integrated velocity in m/s in the body frame (x forward, y left), with the
# mock's noise; without one, heading and those two triples are exactly zero.
class IMU:
    def __init__(self) -> None:
        """Create an IMU instance"""

    def read(self) -> tuple[_Vector3, _Vector3, _Vector3]:
        """Read acceleration, gyroscope, and magnetometer data"""

    def get_angular_velocity(self) -> _Vector3:
        """Get angular velocity (gyroscope) as (x, y, z) in rad/s"""

    def get_yaw_rate(self) -> float:
        """Get angular rate along the configured turn axis in rad/s (default mode: world_z)"""

    def set_yaw_rate_axis_mode(self, mode: str) -> None:
        """Set turn-rate axis mode used by get_yaw_rate(): 'world_z' (default), 'body_x', 'body_y', or 'body_z'"""

    def get_yaw_rate_axis_mode(self) -> str:
        """Get current turn-rate axis mode string"""

    def get_linear_acceleration(self) -> _Vector3:
        """Get gravity-compensated linear acceleration as (x, y, z) in m/s²"""

    def get_integrated_velocity(self) -> _Vector3:
        """Get firmware-integrated velocity as (x, y, z) in m/s"""

    def reset_integrated_velocity(self) -> None:
        """Reset the firmware-integrated velocity accumulator"""

    def calibrate(self) -> None:
        """Calibrate the IMU sensor"""

    def get_heading(self) -> float:
        """Get firmware-computed heading in radians"""

class AnalogSensor:
    # Raises IndexError "Port number out of range" outside 0-5.
    def __init__(self, port: int) -> None: ...
    def read(self) -> int: ...
    @property
    def port(self) -> int: ...

class DigitalSensor:
    # Raises IndexError "Port number out of range" outside 0-15.
    def __init__(self, port: int) -> None: ...
    def read(self) -> bool: ...
    @property
    def port(self) -> int: ...

# Not constructible from Python: the interface of every motor that native code hands out.
# Units: percent -100..100; velocity in BEMF units; positions in encoder ticks. With a
# devio.sim.Simulator attached, move_to_position and move_relative (relative to the
# current position) run the coprocessor's position control on the simulated wheel at
# |velocity|, is_done() is False until the goal is reached, and any later set_speed,
# set_velocity, off or brake cancels the move; without one they do nothing and is_done()
# is always True.
class IMotor:
    def set_speed(self, percent: int) -> None: ...
    def set_velocity(self, velocity: int) -> None:
        """Set velocity target in BEMF units - firmware handles PID"""

    def move_to_position(self, velocity: int, goal_position: int) -> None:
        """Move to absolute position at given velocity"""

    def move_relative(self, velocity: int, delta_position: int) -> None:
        """Move relative position at given velocity"""

    def get_position(self) -> int: ...
    def get_bemf(self) -> int:
        """Read current BEMF velocity value from firmware"""

    def is_done(self) -> bool:
        """Check if position move is complete"""

    def brake(self) -> None: ...
    def off(self) -> None:
        """Disable motor completely (no power, no brake — free-spinning)"""

    def reset_position_counter(self) -> None:
        """Reset the position counter to zero"""

    @property
    def port(self) -> int: ...
    @property
    def inverted(self) -> bool: ...
    def get_calibration(self) -> MotorCalibration: ...
    def set_calibration(self, calibration: MotorCalibration) -> None: ...

class Motor(IMotor):
    # Ports 0-4 (IndexError otherwise); set_speed takes -100..100 (IndexError "speed -100 - 100").
    def __init__(self, port: int, inverted: bool = False, calibration: MotorCalibration = ...) -> None: ...
    @staticmethod
    def disable_all() -> None: ...
    @staticmethod
    def enable_all() -> None: ...
    @staticmethod
    def send_heartbeat() -> None:
        """Send a heartbeat to coprod to keep the hardware watchdog alive."""

    def set_calibration(self, calibration: MotorCalibration) -> None:
        """Update motor calibration (including ticks_to_rad)"""

class Servo:
    # Ports 0-4 (IndexError otherwise).
    def __init__(self, port: int) -> None: ...
    def set_position(self, position: float) -> None: ...
    def get_position(self) -> float: ...
    def enable(self) -> None: ...
    def disable(self) -> None: ...
    @property
    def port(self) -> int: ...
    @staticmethod
    def fully_disable_all() -> None: ...
    def set_smooth_position(self, target_deg: float, speed_deg_per_sec: float, easing: int = 3) -> None: ...

class IOdometryBridge:
    """Abstract interface for coprocessor odometry communication."""

class OdometryBridge(IOdometryBridge):
    """Platform-provided odometry bridge for coprocessor communication."""

    def __init__(self) -> None: ...

def set_console_log_level(level: str) -> None:
    """Shows only lines at `level` and above on the console (trace, debug, info, warning, error, critical or off; trace, everything, at first). The log file keeps every line."""
