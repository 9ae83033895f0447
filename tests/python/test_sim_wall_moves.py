"""What a robot does at a wall, as robot programs on sim.run: the wall takes the part of the
motion that runs into it and the rest goes on, whatever the loop period; every wall it
meets leaves a trace; the gyro feels the turn the body makes; runs repeat bit for bit."""

import math
import os
import pathlib
import time

import pytest

import devio
from devio import sim

ARENA = sim.World(400, 300)  # the top side, y = 300, is the wall ahead of a robot facing up
UP = math.pi / 2


def driving(left_speed, right_speed, seconds, period=0.05, bumper=None, seen=None):
    """A program: both motors set every loop of `period` s for `seconds`; with a bump
    sensor's port, whether it was ever pressed goes into `seen`."""

    def program():
        left, right = devio.Motor(0), devio.Motor(1)
        pressed = devio.DigitalSensor(bumper) if bumper is not None else None
        for _ in range(round(seconds / period)):
            left.set_speed(left_speed)
            right.set_speed(right_speed)
            time.sleep(period)
            if pressed is not None and pressed.read():
                seen.append(True)
        left.off()
        right.off()

    return program


def run(program, start, world=ARENA, robot=None, seconds=30):
    result = sim.run(program, robot=robot, world=world, start=start, seconds=seconds)
    assert result.success, result.error
    return result


def degrees_between(a, b):
    return math.degrees(math.remainder(b - a, math.tau))


def test_pushed_in_two_degrees_off_head_on_it_stays_rather_than_turning_along_the_wall():
    start = sim.Pose(200, 200, UP + math.radians(2))
    result = run(driving(60, 60, 6), start)
    end = result.end_pose
    assert result.wall_contacts == 1 and result.simulator.touching
    assert abs(degrees_between(start.heading, end.heading)) < 3  # squared up at most
    assert abs(end.x - start.x) < 5  # not away along the wall


@pytest.mark.parametrize("off_normal", [10, 30, 45, 60, 70])
def test_a_wall_never_turns_the_robot_round(off_normal):
    # Between flush against the top side and parallel to it, the way it slides: never back.
    start = sim.Pose(200, 180, UP - math.radians(off_normal))
    result = run(driving(60, 60, 8), start)
    assert result.wall_contacts >= 1
    assert -1 <= math.degrees(result.end_pose.heading) <= 91
    assert result.end_pose.x >= start.x


@pytest.mark.parametrize("deflection", [1, 5, 20, 49])
def test_a_glancing_hit_is_a_contact_the_bumper_feels(deflection):
    # Nearly along the top side, turned `deflection` degrees into it, the front-left
    # corner (10 cm ahead, 9 cm to the left) a centimetre from it.
    robot = sim.Robot(bumpers=[sim.BumpSensor.front(0), sim.BumpSensor.left(1)])
    seen = []
    turn = math.radians(deflection)
    start = sim.Pose(50, 299 - 10 * math.sin(turn) - 9 * math.cos(turn), turn)
    result = run(driving(60, 60, 3, bumper=1 if deflection < 30 else 0, seen=seen), start, robot=robot)
    assert result.wall_contacts >= 1
    assert seen, "the bumper on the touching side was pressed"
    assert result.simulator.contact_events[0].wall == 2  # the top side


def test_the_loop_period_does_not_decide_the_outcome():
    # Both wheels at 50 % for 6 s toward a wall 5 degrees off head-on, then along it.
    start = sim.Pose(200, 200, UP - math.radians(5))
    ends = [run(driving(50, 50, 6, period), start).end_pose for period in (0.01, 0.02, 0.05)]
    driven = math.dist((start.x, start.y), (ends[0].x, ends[0].y))
    for end in ends[1:]:
        assert math.dist((end.x, end.y), (ends[0].x, ends[0].y)) <= 0.02 * driven
        assert abs(degrees_between(ends[0].heading, end.heading)) <= 3


def test_driving_past_the_end_of_a_thick_wall_goes_on_at_full_speed():
    # Scraping along the underside of a wall that ends at x = 200, then out past its end.
    world = sim.World(400, 300, [sim.Wall(50, 153, 200, 153, thickness=6)])
    open_ground = run(driving(60, 60, 6), sim.Pose(60, 120, 0), world=world)
    scraping = run(driving(60, 60, 6), sim.Pose(60, 135, math.radians(10)), world=world)
    assert scraping.wall_contacts >= 1 and not scraping.simulator.touching
    assert scraping.end_pose.x > 0.9 * open_ground.end_pose.x


def test_a_front_corner_against_a_wall_scrapes_along_and_pivots_free():
    def program():
        left, right = devio.Motor(0), devio.Motor(1)
        for speeds, seconds in (((50, 50), 2.0), ((50, 20), 2.0)):
            left.set_speed(speeds[0])
            right.set_speed(speeds[1])
            time.sleep(seconds)

    result = run(program, sim.Pose(200, 255, math.radians(45)))
    assert result.wall_contacts >= 1
    assert math.degrees(result.end_pose.heading) < 0  # turned away, as the wheels said
    assert result.end_pose.y < 280


def test_the_gyro_and_the_imu_heading_feel_the_turn_the_body_makes():
    # Spinning with a long end against the left side: the wall holds the turn back.
    robot = sim.Robot(footprint_length=40, footprint_width=10)
    turns = []

    def program():
        imu = devio.IMU()
        left, right = devio.Motor(0), devio.Motor(1)
        left.set_speed(-50)
        right.set_speed(50)
        for _ in range(100):
            time.sleep(0.02)
            turns.append(imu.get_yaw_rate() * 0.02)
        turns.append(imu.get_heading())

    result = run(program, sim.Pose(12, 150, UP), robot=robot)
    body_turn = degrees_between(UP, result.end_pose.heading)
    assert result.wall_contacts == 1 and 10 < body_turn < 60
    # Sampled every 0.02 s, the rate sums to the turn within the sampling's error; the
    # wheels alone would have turned the robot some 360 degrees.
    assert math.degrees(sum(turns[:-1])) == pytest.approx(body_turn, abs=3)
    assert math.degrees(turns[-1]) == pytest.approx(body_turn, abs=1)


def test_a_run_with_contacts_repeats_bit_for_bit_in_a_fresh_process(child):
    code = """
        import hashlib, math, struct, time
        import devio
        from devio import sim

        def program():
            left, right = devio.Motor(0), devio.Motor(1)
            for speeds in ((60, 60), (70, 30), (-40, 60), (80, 80), (20, 90)):
                left.set_speed(speeds[0])
                right.set_speed(speeds[1])
                time.sleep(2.5)

        world = sim.World(240, 120, [sim.Wall(100, 0, 100, 70, thickness=4), sim.Wall(160, 120, 200, 60)])
        result = sim.run(program, world=world, start=sim.Pose(40, 60, 0.3), seconds=20, seed=7)
        poses = b"".join(struct.pack("<3f", p.x, p.y, p.heading) for p in result.simulator.trail)
        print("RESULT", result.wall_contacts, len(result.simulator.trail), hashlib.sha256(poses).hexdigest())
    """
    lines = []
    for _ in range(2):
        out = child(code)
        lines.append([line for line in out.stdout.splitlines() if line.startswith("RESULT")])
        assert lines[-1], out.stderr
    assert lines[0] == lines[1]
    lines = lines[0]
    assert int(lines[0].split()[1]) >= 1, lines[0]


def test_the_readme_picture_of_a_slide_along_a_wall_and_off_its_end():
    """Straight ahead 15 degrees into the underside of a wall: it slides along it, its
    heading kept, off its end, past the corner of a second wall that deflects it, and
    squares up against the arena's side. With TESSIK_DOCS_IMAGES set to a folder, the
    picture the README shows is left there."""
    world = sim.World(300, 160, [sim.Wall(40, 100, 180, 100, thickness=4), sim.Wall(240, 114, 240, 160, thickness=4)])
    result = run(driving(60, 60, 9), sim.Pose(30, 70, math.radians(15)), world=world)
    trail = result.simulator.trail
    along = [p for p in trail if 100 < p.x < 160]
    assert along and all(abs(p.y - along[0].y) < 0.05 for p in along)  # held to the wall's underside
    assert all(abs(math.degrees(p.heading) - 15) < 1 for p in along)  # sliding, not turned along it
    assert [e.wall for e in result.simulator.contact_events] == [0, 1, 3]  # the walls, then the right side
    assert result.end_pose.x == pytest.approx(300 - 10, abs=0.02) and abs(result.end_pose.heading) < 1e-3
    if folder := os.environ.get("TESSIK_DOCS_IMAGES"):
        pathlib.Path(folder).mkdir(parents=True, exist_ok=True)
        result.save_picture(pathlib.Path(folder) / "sim-wall-contacts.svg")


@pytest.mark.parametrize("wall_friction, slides", [(0.0, True), (1.0, False)])
def test_friction_at_the_wall_decides_whether_a_push_slides(wall_friction, slides):
    # Thirty degrees off head-on: without friction the push slides the robot along the
    # wall, heading kept; with it the front corner holds and the robot squares up.
    robot = sim.Robot(wall_friction=wall_friction)
    start = sim.Pose(200, 250, UP - math.radians(30))
    result = run(driving(60, 60, 4), start, robot=robot)
    assert result.wall_contacts == 1 and robot.wall_friction == wall_friction
    assert (result.end_pose.x - start.x > 50) == slides
    assert (abs(degrees_between(result.end_pose.heading, UP)) < 1) != slides
