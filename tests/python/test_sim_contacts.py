"""Contact with walls read from the Simulator, and the bounded trail."""

import math

import pytest

import devio
from devio import sim
from devio_testing.pytest_plugin import devio_clean  # noqa: F401  (fixture)

WALL_AT = 100.0  # x of the face of a wall across the arena


@pytest.fixture
def drive(devio_clean):
    """drive(simulator, left, right, seconds): both motors at these speeds for that long."""
    motors = devio.Motor(0), devio.Motor(1)  # kept for the test: a dropped Motor stops

    def run(simulator, left, right, seconds):
        motors[0].set_speed(left)
        motors[1].set_speed(right)
        simulator.clock.advance(seconds)

    return run


@pytest.fixture
def walled(drive):
    """A 20 x 18 robot facing a thick wall whose face is at x = 100, in a 200 x 100 arena."""
    world = sim.World(200, 100, [sim.Line(10, 50, 190, 50), sim.Wall(102, 10, 102, 90, thickness=4)])
    with sim.Simulator(sim.Robot(), world, sim.Pose(40, 50, 0)).attach(sim.VirtualClock()) as simulator:
        yield simulator


def test_a_robot_on_an_open_course_never_touches_a_wall(walled, drive):
    drive(walled, 40, 42, 1.0)
    drive(walled, -30, -30, 1.0)
    assert not walled.touching
    assert walled.contacts == [] and walled.contact_count == 0 and walled.contact_events == []


def test_driving_into_a_wall_touches_it_once_where_the_front_meets_it(walled, drive):
    drive(walled, 60, 60, 3.0)
    assert walled.touching
    assert walled.pose.x == pytest.approx(WALL_AT - 10, abs=0.01)  # the front against the face
    [contact] = walled.contacts
    assert contact.wall == 1  # world.shapes[1], the wall (the line is shapes[0])
    assert contact.x == pytest.approx(WALL_AT, abs=0.05)
    assert contact.y == pytest.approx(50, abs=0.5)
    assert contact.robot_x == pytest.approx(10, abs=0.05)  # the front edge, forward of the pose point
    assert contact.depth <= 0.001
    assert repr(contact).startswith("Contact(x=")

    assert walled.contact_count == 1
    [event] = walled.contact_events
    assert event.wall == 1 and event.x == pytest.approx(WALL_AT, abs=0.05)
    assert 0 < event.time < 3.0 and event.time <= walled.time == pytest.approx(3.0)
    assert repr(event).startswith("ContactEvent(time=")


def test_each_new_contact_counts_and_clearing_the_trail_keeps_the_count(walled, drive):
    for _ in range(3):
        drive(walled, 60, 60, 2.0)
        assert walled.touching
        drive(walled, -60, -60, 0.5)
        assert not walled.touching
    assert walled.contact_count == 3
    times = [event.time for event in walled.contact_events]
    assert times == sorted(times) and len(times) == 3
    walled.clear_trail()
    assert walled.contact_count == 3


def test_the_arena_sides_follow_the_shapes(drive):
    world = sim.World(120, 80, [sim.Line(0, 40, 120, 40)])
    with sim.Simulator(sim.Robot(), world, sim.Pose(60, 40, 1.5707964)).attach(sim.VirtualClock()) as simulator:
        drive(simulator, 50, 50, 3.0)  # up into the top side
        assert [c.wall for c in simulator.contacts] == [len(world.shapes) + 2]


def test_spinning_beside_a_wall_never_turns_into_it(drive):
    # A 40 cm long robot 12 cm from the left side: half a turn would swing its end 8 cm through the wall.
    # The wall stops the end; the wheels' grip lets the robot be shoved off it only a little, and holds it there.
    robot = sim.Robot(footprint_length=40, footprint_width=10)
    with sim.Simulator(robot, sim.World(200, 100), sim.Pose(12, 50, 1.5707964)).attach(sim.VirtualClock()) as simulator:
        drive(simulator, -50, 50, 2.0)
        for pose in simulator.trail:
            assert 12 <= pose.x < 12.5
        assert simulator.touching and simulator.contacts[0].wall == 3  # the left side
        assert all(c.depth <= 0.01 for c in simulator.contacts)
        held = simulator.pose.heading
        drive(simulator, -50, 50, 1.0)
        assert simulator.pose.heading == pytest.approx(held, abs=1e-3)


def test_a_long_run_keeps_a_bounded_trail_that_covers_it_all(drive):
    with sim.Simulator(sim.Robot(), sim.World(), trail_limit=100).attach(sim.VirtualClock()) as simulator:
        drive(simulator, 30, 30, 50.0)  # 1000 steps
        trail = simulator.trail
        assert len(trail) <= 100 and simulator.trail_stride == 16
        assert trail[-1] == simulator.pose
        assert trail[0].x < trail[-1].x / 20  # from the start on: the pose after step 16
        assert simulator.trail_array().shape == (len(trail), 3)
        assert simulator.svg() == simulator.svg()  # drawn from the thinned trail
        assert "1000 steps" in simulator.svg()

        simulator.set_trail_limit(10)
        assert len(simulator.trail) <= 10 and simulator.trail[-1] == simulator.pose
        simulator.clear_trail()
        assert simulator.trail_stride == 1 and simulator.trail_limit == 10


def test_the_distance_travelled_sums_every_step_however_thin_the_trail_and_skips_placements(drive):
    def circle(trail_limit):
        start = sim.Pose(100, 100, 0)
        with sim.Simulator(sim.Robot(), sim.World(), start, trail_limit=trail_limit).attach(
            sim.VirtualClock()
        ) as simulator:
            drive(simulator, 20, 40, 20.0)
            poses = [start, *simulator.trail]
            return simulator, math.fsum(map(math.dist, [(p.x, p.y) for p in poses[:-1]],
                                                       [(p.x, p.y) for p in poses[1:]]))

    full, summed_full = circle(100_000)
    thin, summed_thin = circle(10)
    assert full.distance == pytest.approx(summed_full, rel=1e-9) and full.distance > 100
    assert thin.distance == full.distance
    assert summed_thin < 0.9 * full.distance  # what a thinned trail would have claimed

    before = full.distance
    full.place(sim.Pose(0, 0, 0))
    assert full.distance == before


@pytest.mark.parametrize("limit", [0, 1, 100_000_001])
def test_a_trail_limit_outside_its_range_is_refused(devio_clean, limit):
    with pytest.raises(ValueError, match="trail limit must be at least 2 and at most 100000000"):
        sim.Simulator(trail_limit=limit)
    simulator = sim.Simulator()
    with pytest.raises(ValueError, match="trail limit must be at least 2 and at most 100000000"):
        simulator.set_trail_limit(limit)
    assert simulator.trail_limit == 100_000


# The pose point sits 5 cm to the left of the chassis origin, the footprint's centre
# (20 cm long, 18 wide). A distance sensor at the chassis origin looks left toward a wall
# along y = 100 and sees it only within 9.5 cm: just beyond the footprint's left side.
PIVOTED = sim.Robot(pivot_y=5, sensors=[sim.DistanceSensor(2, x=0, y=0, angle=math.pi / 2, range=9.5)])
LEFT_WALL = sim.World(shapes=[sim.Wall(-100, 100, 100, 100)])


@pytest.mark.parametrize("gap, touching", [(0.02, True), (0.4, False)])
def test_the_footprint_and_the_sensors_sit_on_the_same_chassis(devio_clean, gap, touching):
    # The chassis origin `gap` cm plus half the width from the wall; the pose point 5 cm left of it.
    centre_y = 100 - 9 - gap
    eye = devio.AnalogSensor(2)
    with sim.Simulator(PIVOTED, LEFT_WALL, sim.Pose(0, centre_y + 5, 0)).attach(sim.VirtualClock()) as simulator:
        assert simulator.touching == touching
        assert eye.read() != 275, "the wall is within the sensor's 9.5 cm"
        if touching:
            # The left side, 9 cm left of the chassis origin, is 4 cm left of the pose point.
            assert simulator.contacts[0].robot_y == pytest.approx(4, abs=0.06)
