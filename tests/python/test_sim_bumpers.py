"""Bump sensors: a digital port that reads True while its stretch of the footprint's
outline touches a wall. A robot program written the way users write it, bump and turn
away, runs on the simulator; bad descriptions are refused naming the unit and range."""

import math

import pytest

import devio
from devio import sim
from devio_testing.pytest_plugin import devio_clean  # noqa: F401  (fixture)
from robot_moves import turn_left_by_heading

ARENA_WIDTH, ARENA_HEIGHT = 200.0, 100.0
FRONT = 0  # the digital port of the front bumper
# The default footprint: 20 cm long and 18 cm wide, centred on the pose point.
HALF_LENGTH, HALF_WIDTH = 10.0, 9.0


# --- the robot program ----------------------------------------------------------------


def bump_and_turn_away(bumper, left, right, imu, wait, bumps=3):
    """Drives ahead until the front bumper is pressed, backs off, turns left by about 90
    degrees and drives on; `bumps` times."""
    for _ in range(bumps):
        left.set_speed(50)
        right.set_speed(50)
        while not bumper.read():
            wait(0.02)
        left.set_speed(-40)
        right.set_speed(-40)
        wait(0.5)
        turn_left_by_heading(left, right, imu, wait)
    left.brake()
    right.brake()


# --- its test ---------------------------------------------------------------------------


def corners(pose):
    c, s = math.cos(pose.heading), math.sin(pose.heading)
    return [(pose.x + c * fx - s * fy, pose.y + s * fx + c * fy)
            for fx in (-HALF_LENGTH, HALF_LENGTH) for fy in (-HALF_WIDTH, HALF_WIDTH)]


@pytest.fixture
def arena(devio_clean):
    """The default robot with a front bumper in an empty 200 x 100 arena, facing the right side."""
    robot = sim.Robot(bumpers=[sim.BumpSensor.front(FRONT, name="front")])
    world = sim.World(ARENA_WIDTH, ARENA_HEIGHT)
    with sim.Simulator(robot, world, sim.Pose(60, 50, 0), seed=5).attach(sim.VirtualClock()) as simulator:
        yield simulator


def test_bump_and_turn_away_goes_round_the_arena_without_entering_a_wall(arena):
    bumper, left, right, imu = devio.DigitalSensor(FRONT), devio.Motor(0), devio.Motor(1), devio.IMU()
    bump_and_turn_away(bumper, left, right, imu, arena.clock.advance)

    # One bump at each of the right, top and left sides (walls 1, 2 and 3 of a world
    # without shapes), each where the front met it.
    events = arena.contact_events
    assert [e.wall for e in events] == [1, 2, 3]
    assert events[0].x == pytest.approx(ARENA_WIDTH, abs=0.1)
    assert events[1].y == pytest.approx(ARENA_HEIGHT, abs=0.1)
    assert events[2].x == pytest.approx(0, abs=0.1)
    # Three left turns of about 90 degrees (each a few degrees more, as it brakes): it
    # ends facing down, clear of every wall.
    end = arena.pose
    assert math.remainder(end.heading - 3 * math.pi / 2, 2 * math.pi) == pytest.approx(0, abs=math.radians(15))
    assert not arena.touching and not bumper.read()
    tolerance = 0.05  # cm a footprint may reach into a wall it touches
    for pose in arena.trail:
        for x, y in corners(pose):
            assert -tolerance <= x <= ARENA_WIDTH + tolerance and -tolerance <= y <= ARENA_HEIGHT + tolerance, pose


def test_the_bumper_reads_true_only_while_the_wall_touches_it(arena):
    bumper = devio.DigitalSensor(FRONT)
    assert not bumper.read()
    arena.place(sim.Pose(ARENA_WIDTH - HALF_LENGTH, 50, 0))  # the front flat against the right side
    assert bumper.read()
    arena.place(sim.Pose(ARENA_WIDTH - HALF_LENGTH - 1, 50, 0))
    assert not bumper.read()
    arena.place(sim.Pose(50, ARENA_HEIGHT - HALF_LENGTH, math.pi / 2))  # the front against the top
    assert bumper.read()
    arena.place(sim.Pose(HALF_LENGTH, 50, 0))  # the rear against the left side
    assert not bumper.read()


def test_a_scripted_value_answers_the_bumpers_port_in_its_place(arena):
    bumper = devio.DigitalSensor(FRONT)
    arena.place(sim.Pose(ARENA_WIDTH - HALF_LENGTH, 50, 0))
    arena.set_digital(FRONT, False)
    assert not bumper.read()
    arena.set_digital(FRONT, True)
    arena.place(sim.Pose(60, 50, 0))
    assert bumper.read()


def test_a_side_bumper_does_not_feel_a_wall_flat_against_the_front(devio_clean):
    robot = sim.Robot(bumpers=[sim.BumpSensor.front(0), sim.BumpSensor.right(1),
                               sim.BumpSensor(2, 10, 0, 10, 9, name="front left")])
    with sim.Simulator(robot, sim.World(ARENA_WIDTH, ARENA_HEIGHT), sim.Pose(60, 50, 0)).attach(sim.VirtualClock()) as s:
        front, side, front_left = devio.DigitalSensor(0), devio.DigitalSensor(1), devio.DigitalSensor(2)
        s.place(sim.Pose(ARENA_WIDTH - HALF_LENGTH, 50, 0))
        assert (front.read(), side.read(), front_left.read()) == (True, False, True)
        # Turned a little, only the foremost front corner touches: the front-left one
        # turned right, the front-right one turned left, with the right side still facing
        # away from the wall.
        heading = 0.2
        reach = HALF_LENGTH * math.cos(heading) + HALF_WIDTH * math.sin(heading)
        s.place(sim.Pose(ARENA_WIDTH - reach, 50, -heading))
        assert (front.read(), side.read(), front_left.read()) == (True, False, True)
        s.place(sim.Pose(ARENA_WIDTH - reach, 50, heading))
        assert (front.read(), side.read(), front_left.read()) == (True, False, False)
        # Turned by 45 degrees, the corner is felt on both of its sides.
        reach = (HALF_LENGTH + HALF_WIDTH) * math.sqrt(0.5)
        s.place(sim.Pose(ARENA_WIDTH - reach, 50, math.pi / 4))
        assert (front.read(), side.read(), front_left.read()) == (True, True, False)


def test_a_robot_keeps_its_bumpers_with_named_sides_filled_in():
    robot = sim.Robot(footprint_length=30, pivot_x=5,
                      bumpers=[sim.BumpSensor.rear(7, name="back"), sim.BumpSensor(2, 10, -3, 10.3, 3)])
    assert [b.port for b in robot.bumpers] == [2, 7]
    rear = robot.bumpers[1]
    assert (rear.side, rear.name, rear.x1, rear.y1, rear.x2, rear.y2) == ("rear", "back", -20, -9, -20, 9)
    assert robot.bumpers[0].side is None and robot.bumpers[0].x2 == pytest.approx(10.3)
    assert repr(robot) == ("Robot(footprint_length=30.0, pivot_x=5.0, "
                           "bumpers=[BumpSensor(2, 10.0, -3.0, 10.3, 3.0), BumpSensor.rear(7, name='back')])")


OUTLINE = "must lie on one side of the footprint's outline, within 0.5 cm"
BAD_BUMPERS = [
    ("port 16", lambda: sim.BumpSensor.front(16), "bump sensor port 16 is outside the digital ports 0-15"),
    ("port -1", lambda: sim.BumpSensor(-1, 10, 0, 10, 5), "bump sensor port -1 is outside the digital ports 0-15"),
    ("end NaN", lambda: sim.BumpSensor(0, 10, math.nan, 10, 5), "bump sensor y1 must be from -500 to 500 cm (got nan)"),
    ("end 6 m out", lambda: sim.BumpSensor(0, 10, 0, 600, 0), "bump sensor x2 must be from -500 to 500 cm (got 600)"),
    ("inside the footprint", lambda: sim.Robot(bumpers=[sim.BumpSensor(3, 10, -4, 5, 4)]),
     f"bump sensor on port 3: its ends (10, -4) and (5, 4) cm {OUTLINE} (one is 5 cm off)"),
    ("round a corner", lambda: sim.Robot(bumpers=[sim.BumpSensor(3, 10, 4, 4, 9)]), OUTLINE),
    ("just beyond the tolerance", lambda: sim.Robot(bumpers=[sim.BumpSensor(3, 10.6, -4, 10.6, 4)]),
     f"{OUTLINE} (one is 0.6 cm off)"),
    ("off a smaller footprint", lambda: sim.Robot(footprint_length=10, bumpers=[sim.BumpSensor(3, 10, -4, 10, 4)]),
     OUTLINE),
    ("two on one port", lambda: sim.Robot(bumpers=[sim.BumpSensor.front(5), sim.BumpSensor.rear(5)]),
     "two bump sensors on digital port 5"),
]


@pytest.mark.parametrize("make, message", [pytest.param(m, e, id=name) for name, m, e in BAD_BUMPERS])
def test_a_bad_bump_sensor_is_refused_naming_unit_and_range(make, message):
    with pytest.raises(ValueError) as caught:
        make()
    assert message in str(caught.value)


def test_ends_within_the_tolerance_are_accepted():
    robot = sim.Robot(bumpers=[sim.BumpSensor(0, 10.4, -9, 9.6, 9.3), sim.BumpSensor.left(1)])
    assert len(robot.bumpers) == 2
