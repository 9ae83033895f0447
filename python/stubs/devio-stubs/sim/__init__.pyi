"""The drive simulator of the mock platform: describe a robot and its world, attach a Simulator, run it on a virtual clock, inspect what the program commanded and draw where the robot went."""

import os
from collections.abc import Callable, Iterable, Mapping, Sequence
from contextlib import AbstractContextManager
from dataclasses import dataclass
from pathlib import Path
from types import TracebackType
from typing import Any, ClassVar, Self, TypeVar, final

import numpy as np
import numpy.typing as npt

from .. import _Pybind11Enum

_Path = TypeVar("_Path", str, os.PathLike[str])

class Pose:
    """A pose in the simulated world: x and y of the robot's pose point in cm (-100000 to 100000), heading in rad (-6.2832 to 6.2832), counter-clockwise from the x axis. Not ostrel.foundation.Pose, which is in metres."""

    __hash__: ClassVar[None]  # type: ignore[assignment]
    def __init__(self, x: float = 0.0, y: float = 0.0, heading: float = 0.0) -> None: ...
    @property
    def x(self) -> float: ...
    @property
    def y(self) -> float: ...
    @property
    def heading(self) -> float: ...
    def __eq__(self, other: object) -> bool: ...

@final
class ShapeKind(_Pybind11Enum):
    """What a world shape is: a LINE on the floor or a WALL."""

    LINE: ClassVar[ShapeKind]
    WALL: ClassVar[ShapeKind]
    __members__: ClassVar[dict[str, ShapeKind]]

class Shape:
    """A straight wall or floor line between two end points (cm). Made by Wall() and Line()."""

    @property
    def kind(self) -> ShapeKind: ...
    @property
    def x1(self) -> float: ...
    @property
    def y1(self) -> float: ...
    @property
    def x2(self) -> float: ...
    @property
    def y2(self) -> float: ...
    @property
    def thickness(self) -> float: ...

def Wall(x1: float, y1: float, x2: float, y2: float, thickness: float = 0.0) -> Shape:
    """A wall from (x1, y1) to (x2, y2) in cm (-100000 to 100000), `thickness` cm wide (0 to 10000; 0: a thin wall). The robot stops at it or slides along it, and distance sensors see it."""

def Line(x1: float, y1: float, x2: float, y2: float, thickness: float = 1.5) -> Shape:
    """A line on the floor from (x1, y1) to (x2, y2) in cm (-100000 to 100000), `thickness` cm wide (0 to 10000; line sensors see at least 1.5 cm). Only line sensors see it."""

@final
class ObjectShape(_Pybind11Enum):
    """The shape of an object: a BOX or a CYLINDER."""

    BOX: ClassVar[ObjectShape]
    CYLINDER: ClassVar[ObjectShape]
    __members__: ClassVar[dict[str, ObjectShape]]

class Object:
    """A box or cylinder on the floor, or a moving obstacle. Made by Box() and Cylinder()."""

    @property
    def shape(self) -> ObjectShape: ...
    @property
    def name(self) -> str: ...
    @property
    def x(self) -> float:
        """cm, the centre at the start"""

    @property
    def y(self) -> float:
        """cm"""

    @property
    def heading(self) -> float:
        """rad"""

    @property
    def length(self) -> float:
        """cm along the heading (a cylinder: its diameter)"""

    @property
    def width(self) -> float:
        """cm across the heading (a cylinder: its diameter)"""

    @property
    def diameter(self) -> float:
        """cm (a box: its width)"""

    @property
    def mass(self) -> float:
        """kg"""

    @property
    def friction(self) -> float:
        """coefficient of friction against the floor"""

    @property
    def speed(self) -> float:
        """cm/s along the path of a moving obstacle"""

    @property
    def path(self) -> list[tuple[float, float]]:
        """the [x, y] points (cm) of a moving obstacle's path"""

    @property
    def moving(self) -> bool:
        """whether it is a moving obstacle (has a path)"""

def Box(
    x: float,
    y: float,
    heading: float = 0.0,
    *,
    length: float = 10.0,
    width: float = 10.0,
    mass: float = 0.2,
    friction: float = 0.4,
    speed: float = 10.0,
    path: Sequence[tuple[float, float]] = ...,
    name: str = "",
) -> Object:
    """A box centred at (x, y), `length` cm along its heading and `width` across. It slides and turns on the floor when pushed, slowed by its floor friction, stops against walls and other objects, and distance sensors, bump sensors and contacts meet it as they meet a wall (line sensors see through it). Given a `path` of [x, y] points (cm), it is a moving obstacle instead: from its start it goes in straight lines through the points and back to its start, round and round, at `speed`, keeping its heading; it pushes what is in its way and nothing pushes it. A value outside its range raises ValueError naming it, its unit and the range.

    Arguments (unit, accepted range, default):
      x: cm, -100000.0 to 100000.0
      y: cm, -100000.0 to 100000.0
      heading: rad, -6.2832 to 6.2832, default 0.0
      length: cm, 1.0 to 1000.0, default 10.0
      width: cm, 1.0 to 1000.0, default 10.0
      mass: kg, 0.001 to 1000.0, default 0.2
      friction: a plain number, 0.0 to 2.0, default 0.4
      speed: cm/s, 0.0 to 1000.0, default 10.0
      path: a list of [x, y] points in cm (-100000 to 100000), default none
      name: a label for contacts and read-outs, default ""
    """

def Cylinder(
    x: float,
    y: float,
    heading: float = 0.0,
    *,
    diameter: float = 10.0,
    mass: float = 0.2,
    friction: float = 0.4,
    speed: float = 10.0,
    path: Sequence[tuple[float, float]] = ...,
    name: str = "",
) -> Object:
    """A cylinder (a can, a ball that slides) centred at (x, y). It slides and turns on the floor when pushed, slowed by its floor friction, stops against walls and other objects, and distance sensors, bump sensors and contacts meet it as they meet a wall (line sensors see through it). Given a `path` of [x, y] points (cm), it is a moving obstacle instead: from its start it goes in straight lines through the points and back to its start, round and round, at `speed`, keeping its heading; it pushes what is in its way and nothing pushes it. A value outside its range raises ValueError naming it, its unit and the range.

    Arguments (unit, accepted range, default):
      x: cm, -100000.0 to 100000.0
      y: cm, -100000.0 to 100000.0
      heading: rad, -6.2832 to 6.2832, default 0.0
      diameter: cm, 1.0 to 1000.0, default 10.0
      mass: kg, 0.001 to 1000.0, default 0.2
      friction: a plain number, 0.0 to 2.0, default 0.4
      speed: cm/s, 0.0 to 1000.0, default 10.0
      path: a list of [x, y] points in cm (-100000 to 100000), default none
      name: a label for contacts and read-outs, default ""
    """

class World:
    """The simulated world: an arena of `width` x `height` cm (each 0 to 100000) with walls along its border (none when either is 0), walls (at most MAX_WALLS) and floor lines, and objects (sim.Box, sim.Cylinder) on the floor."""

    MAX_WALLS: ClassVar[int]

    def __init__(
        self, width: float = 0.0, height: float = 0.0, shapes: Sequence[Shape] = ..., objects: Sequence[Object] = ...
    ) -> None: ...
    @property
    def width(self) -> float: ...
    @property
    def height(self) -> float: ...
    @property
    def shapes(self) -> list[Shape]: ...
    @property
    def objects(self) -> list[Object]: ...

@final
class SensorKind(_Pybind11Enum):
    """What a simulated analog sensor senses."""

    LINE: ClassVar[SensorKind]
    DISTANCE: ClassVar[SensorKind]
    __members__: ClassVar[dict[str, SensorKind]]

class Sensor:
    """A simulated sensor on an analog port, mounted at (x, y) cm in the robot's frame, where the pose point sits at (pivot_x, pivot_y): x - pivot_x forward of it and y - pivot_y left. Made by LineSensor() and DistanceSensor()."""

    @property
    def port(self) -> int: ...
    @property
    def kind(self) -> SensorKind: ...
    @property
    def x(self) -> float: ...
    @property
    def y(self) -> float: ...
    @property
    def angle(self) -> float: ...
    @property
    def range(self) -> float: ...
    @property
    def name(self) -> str: ...
    @property
    def noise(self) -> float:
        """reading counts: the spread (standard deviation) of the noise on each reading; 0 reads exactly"""

def LineSensor(port: int, x: float = 0.0, y: float = 0.0, name: str = "", noise: float = 0.0) -> Sensor:
    """A floor line sensor on analog `port` (0-5), mounted at `x`, `y` cm (-500 to 500) in the robot's frame: reads 0 over a line and 1023 elsewhere. `noise` is the spread (standard deviation, 0 to 1023, default 0: exact) of the Gaussian noise on each reading, in reading counts, drawn from the simulator's seed; the noisy reading is clamped to 0-1023."""

def DistanceSensor(
    port: int,
    x: float = 0.0,
    y: float = 0.0,
    angle: float = 0.0,
    range: float = 80.0,
    name: str = "",
    noise: float = 0.0,
) -> Sensor:
    """An infrared distance sensor on analog `port` (0-5), mounted at `x`, `y` cm (-500 to 500) in the robot's frame, looking `angle` rad (-6.2832 to 6.2832) from the robot's heading and seeing walls up to `range` cm (0.1 to 10000) away. Its reading, by the distance d to the wall: 0 at contact, rising by 242.5 per cm (121 at 0.5 cm, 242 at 1 cm, 485 at 2 cm) to 727 at 3 cm; 727 from 3 to 10 cm; then falling (421 at 20 cm, 279 at 30 cm) to about 200 just below 45 cm; 188 from 45 cm on; 275 when no wall is within `range`. `noise` is the spread (standard deviation, 0 to 1023, default 0: exact) of the Gaussian noise on each reading, in reading counts, drawn from the simulator's seed; the noisy reading is clamped to 0-1023."""

class BumpSensor:
    """A bump (touch) sensor on digital `port` (0-15): reads True while the stretch of the footprint's outline from (`x1`, `y1`) to (`x2`, `y2`) touches a wall (comes within 0.05 cm of it). The ends are in cm in the robot's frame (forward, left of the pose point) and must lie on one side of the footprint, each within 0.5 cm of it; sim.Robot checks that. BumpSensor.front(port) and its kin cover a whole side."""

    def __init__(self, port: int, x1: float, y1: float, x2: float, y2: float, name: str = "") -> None: ...
    @property
    def port(self) -> int: ...
    @property
    def x1(self) -> float: ...
    @property
    def y1(self) -> float: ...
    @property
    def x2(self) -> float: ...
    @property
    def y2(self) -> float: ...
    @property
    def side(self) -> str | None:
        """"front", "rear", "left" or "right" for a whole side; None for a stretch"""

    @property
    def name(self) -> str: ...
    @staticmethod
    def front(port: int, name: str = "") -> BumpSensor:
        """A bump sensor on digital `port` (0-15) covering the whole front side of the footprint; sim.Robot fills in its ends."""

    @staticmethod
    def rear(port: int, name: str = "") -> BumpSensor:
        """A bump sensor on digital `port` (0-15) covering the whole rear side of the footprint; sim.Robot fills in its ends."""

    @staticmethod
    def left(port: int, name: str = "") -> BumpSensor:
        """A bump sensor on digital `port` (0-15) covering the whole left side of the footprint; sim.Robot fills in its ends."""

    @staticmethod
    def right(port: int, name: str = "") -> BumpSensor:
        """A bump sensor on digital `port` (0-15) covering the whole right side of the footprint; sim.Robot fills in its ends."""

@final
class DriveLayout(_Pybind11Enum):
    """How the wheels drive the robot."""

    TWO_WHEEL: ClassVar[DriveLayout]
    FOUR_WHEEL: ClassVar[DriveLayout]
    __members__: ClassVar[dict[str, DriveLayout]]

class Wheels:
    """Which motor port drives each wheel, and whether it turns against its motor. Made by TwoWheel() and FourWheel()."""

    @property
    def layout(self) -> DriveLayout: ...
    @property
    def ports(self) -> tuple[int, ...]: ...
    @property
    def reversed(self) -> tuple[bool, ...]: ...

def TwoWheel(left_port: int = 0, right_port: int = 1, left_reversed: bool = False, right_reversed: bool = False) -> Wheels:
    """Differential drive: a left and a right wheel on motor ports 0-3."""

def FourWheel(ports: Sequence[int] = ..., reversed: Sequence[bool] = ...) -> Wheels:
    """Four omnidirectional wheels on motor ports 0-3: wheels 0 and 2 on the left, 1 and 3 on the right."""

class Robot:
    """A simulated robot. The drive geometry is in m, the footprint, pivot and sensor mounts in cm. The defaults describe a small two-wheeled robot with motors on ports 0 (left) and 1 (right), 6 cm wheels and, with their friction, 0.56 m/s at full speed (top_speed). A value outside its range raises ValueError naming the parameter, its unit and the range. rad_per_tick is the encoder's tick size; a devio.Motor on a wheel's port must be calibrated with the same ticks_to_rad while the simulator is attached.

    Keyword arguments (unit, accepted range, default):
      wheel_radius: m, 0.005 to 0.5, default 0.03
      track_width: m, 0.02 to 2.0, default 0.15
      wheel_base: m, 0.02 to 2.0, default 0.15
      footprint_width: cm, 1.0 to 500.0, default 18.0
      footprint_length: cm, 1.0 to 500.0, default 20.0
      pivot_x: cm, -500.0 to 500.0, default 0.0
      pivot_y: cm, -500.0 to 500.0, default 0.0
      max_wheel_rate: rad/s, 0.1 to 1000.0, default 20.0
      time_constant: s, 0.0 to 10.0, default 0.1
      rad_per_tick: rad, 1e-06 to 6.2832, default 0.004363323
      ticks_per_second_per_bemf: ticks/s per BEMF unit, 0.001 to 1000.0, default 1.0
      viscous_friction: 1/s, 0.0 to 1000.0, default 0.5
      coulomb_friction: rad/s^2, 0.0 to 10000.0, default 1.0
      bemf_noise: BEMF units, 0.0 to 10000.0, default 0.0
      wall_friction: coefficient, 0.0 to 10.0, default 0.3
      wheels: sim.TwoWheel() or sim.FourWheel(); sensors: a list of sim.LineSensor and sim.DistanceSensor; bumpers: a list of sim.BumpSensor (on the footprint's outline, one per digital port)
    """

    def __init__(
        self,
        *,
        name: str = "robot",
        wheels: Wheels = ...,
        wheel_radius: float = 0.03,
        track_width: float = 0.15,
        wheel_base: float = 0.15,
        footprint_width: float = 18.0,
        footprint_length: float = 20.0,
        pivot_x: float = 0.0,
        pivot_y: float = 0.0,
        max_wheel_rate: float = 20.0,
        time_constant: float = 0.1,
        rad_per_tick: float = 0.004363323,
        ticks_per_second_per_bemf: float = 1.0,
        viscous_friction: float = 0.5,
        coulomb_friction: float = 1.0,
        bemf_noise: float = 0.0,
        wall_friction: float = 0.3,
        sensors: Sequence[Sensor] = ...,
        bumpers: Sequence[BumpSensor] = ...,
    ) -> None: ...
    @property
    def name(self) -> str: ...
    @property
    def wheels(self) -> Wheels: ...
    @property
    def wheel_radius(self) -> float:
        """m"""

    @property
    def track_width(self) -> float:
        """m between the left and right wheels"""

    @property
    def wheel_base(self) -> float:
        """m between front and rear axles (FourWheel)"""

    @property
    def footprint_width(self) -> float:
        """cm across the heading"""

    @property
    def footprint_length(self) -> float:
        """cm along the heading"""

    @property
    def pivot_x(self) -> float:
        """cm: where the pose point (about which the robot turns) sits in the chassis, forward"""

    @property
    def pivot_y(self) -> float:
        """cm: the same, to the left"""

    @property
    def max_wheel_rate(self) -> float:
        """rad/s of a wheel at 100 %"""

    @property
    def time_constant(self) -> float:
        """s for a wheel to follow its command"""

    @property
    def rad_per_tick(self) -> float:
        """rad: wheel angle of one encoder tick (a Motor's calibration ticks_to_rad must match it)"""

    @property
    def ticks_per_second_per_bemf(self) -> float:
        """encoder ticks per second of one BEMF unit"""

    @property
    def viscous_friction(self) -> float:
        """1/s"""

    @property
    def coulomb_friction(self) -> float:
        """rad/s^2; a wheel at rest moves only once its drive exceeds it"""

    @property
    def bemf_noise(self) -> float:
        """BEMF units of noise; 0 reads exactly"""

    @property
    def wall_friction(self) -> float:
        """coefficient of friction between the footprint and a wall: how much of a slide along it a push into it holds back"""

    @property
    def sensors(self) -> list[Sensor]: ...
    @property
    def bumpers(self) -> list[BumpSensor]: ...
    @property
    def top_speed(self) -> float:
        """m/s the robot settles at driving straight ahead with every wheel at 100 %: max_wheel_rate less what the friction takes, times wheel_radius (0 when the motors cannot overcome the static friction). Figured for the virtual clock's 0.05 s steps; shorter steps settle slightly faster."""

@final
class MotorDirection(_Pybind11Enum):
    """Direction of a motor command."""

    STOPPED: ClassVar[MotorDirection]
    BACKWARD: ClassVar[MotorDirection]
    FORWARD: ClassVar[MotorDirection]
    __members__: ClassVar[dict[str, MotorDirection]]

class MotorRecord:
    """The last command of a motor port: direction and magnitude (the duty 0-400 of a set_speed, 4 per percent, or |velocity| of a set_velocity)."""

    @property
    def direction(self) -> MotorDirection: ...
    @property
    def magnitude(self) -> int: ...

class ServoRecord:
    """The last command of a servo port: mode (0 fully disabled, 1 disabled, 2 enabled) and position."""

    @property
    def mode(self) -> int: ...
    @property
    def position(self) -> int: ...

class TimelineSample:
    """The simulator at one simulated time: pose, motor commands, sensor readings and objects."""

    @property
    def time(self) -> float:
        """Simulated seconds since the simulator was made."""

    @property
    def pose(self) -> Pose: ...
    @property
    def motor_rates(self) -> tuple[float, ...]:
        """rad/s of wheel target commanded on motor ports 0-3 (max_wheel_rate at 100 %)."""

    @property
    def command_rates(self) -> tuple[float, ...]:
        """rad/s each motor port 0-3 is driven at: its commanded target, or during a position move the move's speed toward the goal (0 on it)."""

    @property
    def wheel_rates(self) -> tuple[float, ...]:
        """rad/s the wheel of each motor port 0-3 turns at (0 for a port that drives no wheel)."""

    @property
    def encoders(self) -> tuple[int, ...]:
        """Encoder ticks of motor ports 0-3, as Motor.get_position reads them."""

    @property
    def imu_heading(self) -> float:
        """rad, the IMU's integrated heading (not wrapped)."""

    @property
    def digital(self) -> dict[int, bool]:
        """{digital port: value} of every port that answers: scripted inputs and bump sensors."""

    @property
    def placed(self) -> bool:
        """Whether the robot was put down (Simulator.place) here rather than driven from the sample before."""

    @property
    def event(self) -> bool:
        """Whether this sample was taken for something that happened (a contact began, a digital input changed, a placement) rather than by the interval."""

    @property
    def readings(self) -> dict[int, int]:
        """{analog port: reading 0-1023} of every mounted sensor at that time."""

    @property
    def reaches(self) -> dict[int, float]:
        """{analog port: cm} along each sensor's ray to what it sees (its range when nothing; 0 for a line sensor)."""

    @property
    def objects(self) -> list[Pose]:
        """The Pose (centre, heading) of each object of the world at that time, in world.objects order."""

class ObjectState:
    """An object of the world as the simulator has it now: its pose (centre in cm, heading in rad), velocity and the path it took. Simulator.objects lists them in the order of world.objects."""

    @property
    def pose(self) -> Pose: ...
    @property
    def velocity(self) -> tuple[float, float]:
        """(x, y) in cm/s"""

    @property
    def turn_rate(self) -> float:
        """rad/s, counter-clockwise"""

    @property
    def resting(self) -> bool:
        """whether it is at rest"""

    @property
    def track(self) -> list[Pose]:
        """The poses it passed through, oldest first (one every 0.25 cm or 0.02 rad it moved, thinned past 2000)"""

def motor_record(port: int) -> MotorRecord:
    """The last command the program sent to motor port 0-3."""

def servo_record(port: int) -> ServoRecord:
    """The last command the program sent to servo port 0-3."""

def is_attached() -> bool:
    """Whether a simulator is attached to the mock hardware state."""

def seed_noise(seed: int) -> None:
    """Restarts the sensor noise of the mock hardware state from `seed`, so a run repeats exactly."""

def reset_mock_state() -> None:
    """For test suites: puts the mock hardware state back to its start values (motor and servo records, odometry origin, forced probe failures, no simulator, real-time clock) without touching the port claims of live devices. Nothing in the library calls it."""

class Contact:
    """Where the robot touches a wall or an object (within 0.05 cm): x and y in world cm, the middle of the touching part of the footprint's outline; robot_x and robot_y the same point in cm forward of and to the left of the pose point; wall the index of the wall in world.shapes, or len(world.shapes) + 0, 1, 2, 3 for the arena's bottom, right, top and left side; for an object, wall is -1 and object its index in world.objects."""

    @property
    def x(self) -> float: ...
    @property
    def y(self) -> float: ...
    @property
    def wall(self) -> int: ...
    @property
    def object(self) -> int | None:
        """The index in world.objects of the object touched (wall is then -1); None for a wall."""

    @property
    def robot_x(self) -> float: ...
    @property
    def robot_y(self) -> float: ...
    @property
    def depth(self) -> float:
        """cm the footprint reaches into the wall; 0 or less when it only touches"""

class ContactEvent:
    """A start of contact with a wall: time in simulated seconds since the simulator was made, and x, y and wall as in Contact."""

    @property
    def time(self) -> float: ...
    @property
    def x(self) -> float: ...
    @property
    def y(self) -> float: ...
    @property
    def wall(self) -> int: ...
    @property
    def object(self) -> int | None:
        """The index in world.objects of the object touched (wall is then -1); None for a wall."""

class VirtualClock:
    """A clock for the simulator that moves only when the program says so. Attach a Simulator with it and call advance(seconds) where a robot program would sleep: the simulator steps in slices of at most 0.05 s, so a ten-second manoeuvre takes milliseconds and every run is the same."""

    max_advance: ClassVar[float]
    """The most seconds one advance takes: 86400, a day."""

    def __init__(self, read_cost: float = 0.0) -> None: ...
    @property
    def now(self) -> float:
        """Seconds advanced so far."""

    read_cost: float
    """Seconds (0 to 0.01; ValueError otherwise) that each device read the mock hardware state answers through this clock moves it on, so a program polling a device without sleeping sees time pass. A read right after the clock moved costs nothing. 0 by default: reads never move it."""
    read_limit: float
    """Seconds past which reads never move the clock (infinity by default; advance is not bound by it)."""

    @property
    def in_use(self) -> bool:
        """Whether the mock hardware state steps its simulator by this clock."""

    def advance(self, seconds: float) -> None:
        """Moves the clock on by `seconds` (0 to max_advance), stepping an attached simulator once per slice."""

class Simulator:
    """A drive simulator for a robot in a world. attach() hands it to the mock hardware state: motor commands, position moves included, then drive it; encoders, BEMF, every IMU reading, odometry, the simulated analog sensors and the scripted inputs read from it, and every such read advances it. `seed` fixes the BEMF noise, the IMU's drift and, on attach, the mock's sensor noise, so a run on a VirtualClock repeats bit for bit. Use it as a context manager to detach it at the end."""

    def __init__(
        self, robot: Robot = ..., world: World = ..., start: Pose = ..., seed: int = 5489, *, trail_limit: int = 100000
    ) -> None: ...
    def attach(self, clock: VirtualClock | None = None) -> Self:
        """Attaches this simulator (replacing any other) with stepping on: by `clock`, or without one by real time, each read it answers stepping it by the time passed (at most 0.05 s). Restarts the mock's sensor noise from the simulator's seed. Returns the simulator."""

    def detach(self) -> None:
        """Detaches this simulator if it is attached; devices read the stored values again. Its pose and trail stay readable."""

    @property
    def attached(self) -> bool: ...
    @property
    def clock(self) -> VirtualClock | None:
        """The VirtualClock of the last attach, or None."""

    def __enter__(self) -> Self: ...
    def __exit__(
        self, exc_type: type[BaseException] | None, exc: BaseException | None, traceback: TracebackType | None
    ) -> None: ...
    @property
    def robot(self) -> Robot: ...
    @property
    def world(self) -> World: ...
    @property
    def start(self) -> Pose: ...
    @property
    def pose(self) -> Pose:
        """Where the robot is now."""

    @property
    def yaw_rate(self) -> float:
        """rad/s, counter-clockwise."""

    @property
    def wheel_rates(self) -> tuple[float, ...]:
        """rad/s of each wheel, in wheel order."""

    @property
    def trail(self) -> list[Pose]:
        """The pose after every step, oldest first; past trail_limit poses every other one is dropped and later steps are kept at that spacing (see trail_stride)."""

    def trail_array(self) -> npt.NDArray[np.float32]:
        """The trail as a numpy array of shape (poses, 3): x, y, heading (needs numpy)."""

    def path_points(self, most: int) -> list[tuple[float, float]]:
        """(x, y) in cm of the start pose and then of the trail's poses: at most `most` (2 or more) of them, every so many evenly and always the last, picked before any becomes a Python object."""

    def clear_trail(self) -> None:
        """Empties the trail; its spacing starts again at every step."""

    @property
    def trail_limit(self) -> int:
        """The most poses the trail keeps (see set_trail_limit)."""

    def set_trail_limit(self, limit: int) -> None:
        """Keeps at most `limit` poses (2 to 100000000) in the trail; a longer trail is thinned at once."""

    @property
    def trail_stride(self) -> int:
        """Steps between two poses of the trail: 1 until the trail first reaches its limit, then 2, 4, ... (its last pose is always the current one)."""

    @property
    def touching(self) -> bool:
        """Whether the footprint touches a wall now (within 0.05 cm)."""

    @property
    def contacts(self) -> list[Contact]:
        """Where the footprint touches walls now, by wall index."""

    @property
    def contact_count(self) -> int:
        """How many times the robot came into contact with a wall (from touching none to touching one) since the simulator was made; clear_trail() keeps it."""

    @property
    def distance(self) -> float:
        """Centimetres the pose point has travelled, summed over every step since the simulator was made; placing the robot does not count, and a thinned trail does not shorten it."""

    @property
    def contact_events(self) -> list[ContactEvent]:
        """The starts of contact, oldest first: the newest 1000 of them."""

    @property
    def objects(self) -> list[ObjectState]:
        """Every object of the world as it is now (ObjectState), in the order of world.objects."""

    @property
    def timeline(self) -> list[TimelineSample]:
        """What the simulator did while attached, sampled on simulated time (every 0.05 s at first) and whenever a contact begins, a digital input changes or the robot is placed, oldest first and ending now: a list of TimelineSample. Bounded: at 4096 samples every second regular one is dropped and the spacing doubles, so a long run keeps evenly spaced samples over its whole time; the samples of events stay until they are half of all."""

    def snapshot(self) -> TimelineSample:
        """The simulator now, as a TimelineSample."""

    @property
    def time(self) -> float:
        """Simulated seconds since the simulator was made: the sum of its steps so far. Scripted inputs wait for it."""

    def place(self, pose: Pose) -> None:
        """Puts the robot down at `pose` (cm, cm, rad) at once, as a hand would: wheel rates, commands, trail and time go on, and the IMU feels no motion from the move."""

    def set_digital(self, port: int, value: bool, at: float | None = None) -> None:
        """Digital input `port` (0-15) reads `value` from `at` seconds of simulated time on (see `time`; now when None). While attached, the scripted value answers DigitalSensor.read() instead of the stored one."""

    def set_analog(self, port: int, value: int, at: float | None = None) -> None:
        """Analog input `port` (0-5) reads `value` (0-1023) from `at` seconds of simulated time on (now when None), without noise and in place of a simulated sensor on that port."""

    def press(self, port: int, at: float | None = None, duration: float = 0.2) -> None:
        """A button on digital input `port` (0-15) pressed at `at` seconds of simulated time (now when None) and released `duration` seconds (> 0) later: it reads True in between and False after."""

    def svg(self) -> str:
        """The picture as SVG text: the arena with axes in cm and a scale bar, the floor lines, the walls, the trail coloured by time, the wall contacts, the robot's footprint and sensors at its pose, and the start marker."""

    def save_picture(self, path: _Path) -> _Path:
        """Writes the picture to `path`: SVG for a .svg path, PNG for .png (needs matplotlib). Returns `path`."""

# The Python half of devio.sim: virtual time, run parameters, boards and the runner.

def virtual_time(clock: VirtualClock) -> AbstractContextManager[VirtualClock]:
    """Inside the block, time.sleep advances `clock` (a VirtualClock, stepping the simulator attached with it) instead of waiting; time.monotonic, time.perf_counter and their _ns forms read the clock's seconds, time.time the real time of entry plus them; asyncio event loops made inside (asyncio.run's) sleep on the clock too; each clock read moves the clock on by its read_cost (0 unless set), as its device reads do. This holds for the thread that enters the block and the threads it starts inside; other threads keep the real time. Yields the clock."""

params: Mapping[str, Any]
"""Read-only mapping of the current run's parameters; empty outside a run."""

def param(name: str, default: Any = None) -> Any:
    """The current run's parameter `name`, or `default` when the run has none of that name."""

class BoardError(ValueError):
    """A board file that cannot be read: `path`, `line` (1-based, None if unknown), `field`,
    and what is wrong (`message`)."""

    path: Path
    line: int | None
    field: str | None
    message: str
    def __init__(self, path: Path, line: int | None, field: str | None, message: str) -> None: ...

@dataclass
class Board:
    """A board read by load_board: its `name`, `world`, `robot`, `starts` (Poses) and `path`."""

    name: str
    world: World
    robot: Robot
    starts: list[Pose]
    path: Path

def load_board(path: str | os.PathLike[str]) -> Board:
    """Reads the board file at `path` (TOML): the arena with its walls and floor lines, the start poses and the robot. Raises BoardError (a ValueError) naming the file, the line and the field of a fault, FileNotFoundError for a missing file."""

class RunResult:
    """What a run of a program on the simulator came to."""

    seed: int
    params: dict[str, Any]
    success: bool
    outcome: str
    error: str | None
    exit_code: int | None
    sim_seconds: float
    distance_cm: float
    wall_contacts: int
    end_pose: Pose
    simulator: Simulator
    objects: list[dict[str, Any]]
    score: float | None
    value: Any
    traceback: str | None
    traces: list[tuple[float, str, float | None]]
    events: list[tuple[float, str, str]]
    __hash__: ClassVar[None]  # type: ignore[assignment]
    def __init__(
        self,
        seed: int,
        params: dict[str, Any],
        success: bool,
        outcome: str,
        error: str | None,
        exit_code: int | None,
        sim_seconds: float,
        distance_cm: float,
        wall_contacts: int,
        end_pose: Pose,
        simulator: Simulator,
        objects: list[dict[str, Any]] | None = None,
        score: float | None = None,
        value: Any = None,
        traceback: str | None = None,
        traces: list[tuple[float, str, float | None]] | None = None,
        events: list[tuple[float, str, str]] | None = None,
    ) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def about(self) -> dict[str, Any]:
        """What the replay's title says of the run."""

    def to_dict(self) -> dict[str, Any]:
        """The result as JSON-able values, with the trail thinned to at most 500 points."""

    def save_picture(self, path: _Path) -> _Path:
        """Writes the run's picture (SVG, or PNG for a .png path); returns `path`."""

    def save_replay(self, path: _Path) -> _Path:
        """Writes the run's replay, one self-contained HTML file; returns `path`."""

def run(
    program: str | os.PathLike[str] | Callable[[], object],
    *,
    board: Board | str | os.PathLike[str] | None = None,
    robot: Robot | None = None,
    world: World | None = None,
    start: Pose | int | None = None,
    seconds: float = 60.0,
    seed: int = 0,
    params: Mapping[str, Any] | None = None,
    progress: Callable[[Simulator], object] | None = None,
    read_cost: float = 0.0001,
    live: bool | LiveView = False,
    pace: float = 1.0,
    score: Callable[[RunResult], float] | None = None,
) -> RunResult:
    """Runs `program` (a path to a .py file, or a callable taking no arguments) on a Simulator of `robot` in `world` at `start`, on virtual time, for at most `seconds` simulated seconds.

    `board` (a Board or the path of a board file) gives the robot, the world and the start poses that the other arguments do not; `start` is a Pose or an index into the board's start poses. `seed` seeds the sensor and BEMF noise, so a run repeats exactly. `params` are what the program reads with devio.sim.param(). `progress(simulator)` is called after every sleep of the program. Every read of the clock (time.monotonic and the like) or of a device the simulator answers costs `read_cost` simulated seconds (0.0001 by default, at most 0.01), so a program that busy-waits without sleeping still sees time pass, and ends at the time limit too: at its next clock read or, in a loop that only reads devices, soon after the reads bring the clock to the limit, where they stop. `live` (True, or a LiveView to choose its address and controls) serves the run's page live while it runs, the virtual time held to `pace` times real time; at the end the page becomes the replay and the server stops. Returns a RunResult; the program's exception or exit does not propagate; ValueError for seconds that are not above 0, a seed that is not a 32-bit unsigned number, a read cost out of its range, or a start outside the arena or overlapping a wall.

    `score(result)`, or the function the program names with @devio.sim.scoring, is called with the RunResult once the program has ended; the number it returns is the result's `score`. A scoring function that raises or returns no number fails the run."""

_Scoring = TypeVar("_Scoring", bound=Callable[[RunResult], float])

def scoring(function: _Scoring) -> _Scoring:
    """Marks `function(result) -> number` as the current run's scoring function; returns it unchanged, so it works as a decorator. The last one named in a run counts."""

# Sweeps: many runs of one program, on this machine or a Dask cluster.

@dataclass(frozen=True)
class SweepRun:
    """One row of a sweep's table: the run's seed, parameters and start (None: the board's), whether it succeeded by the program's own check, its outcome ("finished", "time limit", "exception", "exit N", or "crashed", "hung", "no result", "lost" for a run that left no result) and error, the simulated seconds, distance, wall contacts and end pose (None when it left no result), the wall-clock seconds it took, and `replay`, the command that repeats it alone."""

    index: int
    seed: int
    params: dict[str, int | float | str]
    start: str | None
    success: bool
    outcome: str
    error: str | None
    exit_code: int | None
    sim_seconds: float | None
    distance_cm: float | None
    wall_contacts: int | None
    end_pose: dict[str, float] | None
    wall_seconds: float | None
    replay: str
    trail: list[list[float]] = ...
    objects: list[dict[str, Any]] | None = None
    score: float | None = None
    def to_dict(self) -> dict[str, object]:
        """The row as JSON writes it (without the trail)."""

    def badness(self) -> tuple[object, ...]:
        """Sort key, worst first: failures, then the most wall contacts, then the least distance."""

@dataclass
class SweepResult:
    """The runs of a sweep in plan order (each parameter combination, seed by seed), the success rate with its Wilson score interval, the worst runs; `interrupted` when Ctrl-C stopped it early, `planned` the number of runs asked for, `files` what save() wrote. A sweep's runs are read from the files it streamed them to, as they are asked for."""

    runs: Sequence[SweepRun]
    planned: int
    program: str
    board: str | None
    seconds: float
    where: str
    interrupted: bool = False
    wall_seconds: float = 0.0
    confidence: float = 0.95
    files: dict[str, Path] = ...
    world: World | None = None
    @property
    def successes(self) -> int: ...
    @property
    def success_rate(self) -> float: ...
    @property
    def interval(self) -> tuple[float, float]: ...
    @property
    def failures(self) -> list[SweepRun]: ...
    @property
    def scores(self) -> list[float]:
        """The scores of the runs that have one, in plan order."""

    def worst(self, count: int = 10) -> list[SweepRun]: ...
    def groups(self) -> list[list[SweepRun]]:
        """The runs of each parameter combination, in plan order."""

    def by_params(self) -> list[tuple[dict[str, int | float | str], int, int, tuple[float, float]]]:
        """Per parameter combination: its values, successes, runs and Wilson interval."""

    @property
    def seeds_alike(self) -> bool:
        """Whether, in every parameter combination, every seed gave the same run: then the success rate counts copies of one run per combination and its interval means nothing."""

    def summary(self) -> dict[str, object]: ...
    def summary_text(self, worst: int | None = 10) -> str:
        """The summary as text, with the replay command of the `worst` failed runs (None: of every failed run, as summary.txt has them)."""

    def to_dict(self) -> dict[str, object]: ...
    def save_json(self, path: str | os.PathLike[str]) -> Path:
        """The summary and every row, written row by row."""

    def save_jsonl(self, path: str | os.PathLike[str]) -> Path:
        """One JSON object a row (as results.json has them), a line each."""

    def save_csv(self, path: str | os.PathLike[str]) -> Path:
        """One line per run; a column per parameter, the end pose in three columns."""

    def save_picture(self, path: str | os.PathLike[str]) -> Path:
        """Every run's trail over the board, failures in red."""

    def save(self, folder: str | os.PathLike[str]) -> dict[str, Path]:
        """results.csv, results.jsonl, results.json, summary.txt and trails.svg in `folder` (made if needed); the table and the rows are there already where the sweep streamed them."""

def sweep(
    program: str | os.PathLike[str],
    *,
    board: str | os.PathLike[str] | None = None,
    seeds: int | Iterable[int] = 100,
    start_jitter: tuple[float, float] | None = None,
    params: Mapping[str, Sequence[bool | int | float | str]] | None = None,
    workers: int | None = None,
    scheduler: str | object | None = None,
    seconds: float = 60.0,
    time_limit: float | None = None,
    out: str | os.PathLike[str] | None = None,
    progress: bool | None = None,
    resume: bool = False,
) -> SweepResult:
    """Runs the program file `program` once per seed (a whole number k stands for 0 to k - 1) under every combination of `params` ({name: values}, read by the program as devio.sim.params), each run a `python -m devio.sim run` process of its own with at most `seconds` simulated and `time_limit` wall-clock seconds (default 60 + seconds). `start_jitter` (cm, deg) moves each run's start from the board's first start by an amount drawn from the run's seed, so the row's own `run --seed ... --start ...` command (SweepRun.replay) repeats it exactly. The runs go to `workers` processes at a time on this machine (default one per core), or with `scheduler` (an address or a distributed.Client) to a Dask cluster. A crash, a hang or an exception is one failed row; Ctrl-C stops the sweep with the rows so far (`interrupted`). `out` is a folder for results.csv, results.jsonl, results.json, summary.txt and trails.svg; the rows go to results.csv and results.jsonl as the runs end, so the sweep holds none of them in memory. `resume`: keep the rows that `out` has from an earlier start of the same sweep and make only the others. `progress`: a bar on a terminal, plain lines elsewhere, False for none."""

# Replays of a run.

def replay_html(
    simulator: Simulator,
    *,
    about: Mapping[str, Any] | None = None,
    traces: Iterable[tuple[float, str, float | None]] | None = None,
    events: Iterable[tuple[float, str, str]] | None = None,
) -> str:
    """One self-contained HTML page (inline SVG and script; no network, no external script or font) that replays the simulator's timeline: play and pause, a time slider, playback speed up to 64×, the footprint with its heading arrow, the sensor rays with their readings, the trail so far (a placement as a jump), charts of the motor commands in effect and the wheel rates, the IMU's heading, the encoders, the digital inputs and the program's traces, and a list of events (contacts, presses, placements and `events`) to jump to. `about` ({"outcome", "error", "seed", "params", "test"}, any of them) goes into the title; `traces` are (time, name, value) records (see devio.sim.trace); `events` (time, kind, text) records."""

def save_replay(
    simulator: Simulator,
    path: _Path,
    *,
    about: Mapping[str, Any] | None = None,
    traces: Iterable[tuple[float, str, float | None]] | None = None,
    events: Iterable[tuple[float, str, str]] | None = None,
) -> _Path:
    """Writes replay_html(simulator, ...) to `path` (UTF-8) and returns `path`."""

# Program traces and the live view.

def trace(name: str, value: float) -> None:
    """Records `value` (a number, or True/False) under `name` at the simulator's time, for the replay's charts. A no-op unless a run on the simulator is recording."""

class LiveView:
    """Serves the live page of a run on `host`:`port` (port 0: any free one). `on_ready(url)` is called once the server listens (by default the URL goes to stderr). `controls`, if given, is called with each message of the page's drive controls ({"drive": [left %, right %]}, {"digital": {port: bool}}, {"finish": True}); `drive` shows the keys and gamepad, `digital` is a list of (port, name) the page shows buttons for."""

    host: str
    port: int
    token: str
    def __init__(
        self,
        host: str = "127.0.0.1",
        port: int = 0,
        *,
        on_ready: Callable[[str], object] | None = None,
        controls: Callable[[dict[str, Any]], object] | None = None,
        drive: bool = False,
        digital: Iterable[tuple[int, str]] = (),
        teleop: Iterable[int] = (),
    ) -> None: ...
    @property
    def url(self) -> str: ...
    def start(
        self,
        simulator: Simulator,
        traces: list[tuple[float, str, float | None]] | None = None,
        events: list[tuple[float, str, str]] | None = None,
    ) -> Self:
        """Serves `simulator`'s page; `traces` and `events` are the run's growing lists."""

    def finish(self, picture: str, story: dict[str, Any]) -> None:
        """The run has ended: open pages get `story` (the replay's data) and become the replay."""

    def close(self) -> None: ...
    def __enter__(self) -> Self: ...
    def __exit__(self, *exc: object) -> bool: ...

# Every public name, native or of the Python half (help() lists them all).
__all__ = [
    "ObjectShape", "Object", "Box", "Cylinder", "Pose", "ShapeKind", "Shape", "Wall", "Line", "World",
    "SensorKind", "Sensor", "LineSensor", "DistanceSensor", "BumpSensor", "DriveLayout", "Wheels",
    "TwoWheel", "FourWheel", "Robot", "MotorDirection", "MotorRecord", "ServoRecord", "motor_record",
    "servo_record", "is_attached", "seed_noise", "reset_mock_state", "Contact", "ContactEvent",
    "VirtualClock", "Simulator", "TimelineSample", "ObjectState", "Board", "BoardError", "LiveView",
    "RunResult", "SweepResult", "SweepRun", "load_board", "param", "params", "replay_html", "run",
    "save_replay", "scoring", "sweep", "trace", "virtual_time",
]
