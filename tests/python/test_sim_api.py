"""devio.sim description types: keyword construction, defaults, validation, reprs."""

import math

import pytest

from devio import sim

NAN = float("nan")
INF = float("inf")


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda: sim.TwoWheel(left_port=4), "wheel port 4 is outside the motor ports 0-3"),
        (lambda: sim.TwoWheel(right_port=-1), "wheel port -1"),
        (lambda: sim.FourWheel(ports=(0, 1, 2, 7)), "wheel port 7"),
        (lambda: sim.FourWheel(ports=(0, 1, 2)), "4 ports"),
        (lambda: sim.Pose(NAN, 0), "pose x must be from -100000 to 100000 cm"),
        (lambda: sim.Pose(heading=INF), "pose heading"),
        (lambda: sim.Wall(0, 0, NAN, 1), "wall end point"),
        (lambda: sim.Line(0, 0, 1, 1, thickness=-1), "line thickness must be from 0 to 10000 cm"),
        (lambda: sim.World(width=-5), "arena width"),
        (lambda: sim.LineSensor(6), "sensor port 6 is outside the analog ports 0-5"),
        (lambda: sim.DistanceSensor(2, range=0), "sensor range must be from 0.1 to 10000 cm"),
        (lambda: sim.Robot(wheel_radius=0), "wheel_radius must be from 0.005 to 0.5 m"),
        (lambda: sim.Robot(track_width=NAN), "track_width must be from 0.02 to 2 m"),
        (lambda: sim.Robot(max_wheel_rate=1e40), "max_wheel_rate must be from 0.1 to 1000 rad/s"),  # overflows a float
        (lambda: sim.Robot(coulomb_friction=-1), "coulomb_friction"),
        (lambda: sim.Robot(sensors=[sim.LineSensor(1), sim.DistanceSensor(1)]), "two sensors on analog port 1"),
    ],
)
def test_bad_descriptions_raise_value_error_naming_the_fault(make, message):
    with pytest.raises(ValueError, match=message):
        make()


@pytest.mark.parametrize(
    "make",
    [
        lambda: sim.Robot(0.03),  # keywords only
        lambda: sim.LineSensor(1.5),
        lambda: sim.Robot(sensors=[sim.Wall(0, 0, 1, 1)]),
        lambda: sim.Simulator(robot=sim.World()),
    ],
)
def test_arguments_of_the_wrong_type_raise_type_error(make):
    with pytest.raises(TypeError):
        make()


def test_defaults_describe_a_small_two_wheeled_robot_in_an_empty_world():
    robot = sim.Robot()
    assert robot.wheels.layout == sim.DriveLayout.TWO_WHEEL
    assert robot.wheels.ports == (0, 1) and robot.wheels.reversed == (False, False)
    assert robot.wheel_radius == pytest.approx(0.03)
    assert 0.1 <= robot.track_width <= 0.3
    assert 10 <= robot.footprint_length <= 30
    # Full speed is a plausible 0.3-1 m/s.
    assert 0.3 <= robot.max_wheel_rate * robot.wheel_radius <= 1.0
    assert robot.sensors == [] and robot.bemf_noise == 0
    simulator = sim.Simulator()
    assert simulator.pose == sim.Pose(0, 0, 0)
    assert simulator.world.shapes == [] and not simulator.attached


def test_descriptions_keep_what_was_given():
    wheels = sim.FourWheel(ports=[3, 2, 1, 0], reversed=[True, False, False, True])
    front = sim.DistanceSensor(port=2, x=10, y=-1, angle=0.5, range=120, name="front")
    robot = sim.Robot(wheels=wheels, sensors=[front, sim.LineSensor(0, x=8)], name="rover", pivot_x=2)
    assert robot.wheels.layout == sim.DriveLayout.FOUR_WHEEL
    assert robot.wheels.ports == (3, 2, 1, 0) and robot.wheels.reversed == (True, False, False, True)
    assert [s.port for s in robot.sensors] == [0, 2]  # by port
    got = robot.sensors[1]
    assert (got.kind, got.x, got.y, got.range, got.name) == (sim.SensorKind.DISTANCE, 10, -1, 120, "front")
    assert got.angle == pytest.approx(0.5)
    assert (robot.name, robot.pivot_x) == ("rover", 2)
    wall = sim.Wall(1, 2, 3, 4, thickness=5)
    assert (wall.kind, wall.x1, wall.y2, wall.thickness) == (sim.ShapeKind.WALL, 1, 4, 5)
    assert sim.Line(0, 0, 1, 0).kind == sim.ShapeKind.LINE


@pytest.mark.parametrize(
    "value, text",
    [
        (sim.Pose(1, 2.5), "Pose(x=1.0, y=2.5, heading=0.0)"),
        (sim.Wall(0, 0, 100, 0, thickness=2), "Wall(0.0, 0.0, 100.0, 0.0, thickness=2.0)"),
        (sim.Line(0, 0.1, 5, 5), "Line(0.0, 0.1, 5.0, 5.0, thickness=1.5)"),
        (sim.World(200, 100), "World(width=200.0, height=100.0, shapes=[])"),
        (sim.LineSensor(0, x=8, y=2), "LineSensor(port=0, x=8.0, y=2.0)"),
        (
            sim.DistanceSensor(2, x=10, name="front"),
            "DistanceSensor(port=2, x=10.0, y=0.0, angle=0.0, range=80.0, name='front')",
        ),
        (sim.FourWheel(), "FourWheel(ports=(0, 1, 2, 3), reversed=(False, False, False, False))"),
        (sim.Robot(), "Robot()"),
        (
            sim.Robot(track_width=0.2, sensors=[sim.LineSensor(0)]),
            "Robot(track_width=0.2, sensors=[LineSensor(port=0, x=0.0, y=0.0)])",
        ),
        (
            sim.Robot(wheels=sim.TwoWheel(left_reversed=True)),
            "Robot(wheels=TwoWheel(left_port=0, right_port=1, left_reversed=True, right_reversed=False))",
        ),
    ],
)
def test_reprs_read_as_the_call_that_makes_the_value(value, text):
    assert repr(value) == text
    assert repr(eval(text, dict(vars(sim)))) == text


def test_descriptions_are_read_only():
    with pytest.raises(AttributeError):
        sim.Pose().x = 1
    with pytest.raises(AttributeError):
        sim.Robot().wheel_radius = 0.05


def test_poses_compare_by_value():
    assert sim.Pose(1, 2, 0.5) == sim.Pose(x=1, y=2, heading=0.5)
    assert sim.Pose(1, 2, 0.5) != sim.Pose(1, 2, 0.25)
    assert sim.Pose() != (0, 0, 0)
    assert sim.Pose(heading=math.pi).heading == pytest.approx(math.pi)
