"""Objects in the world: the robot pushes boxes and cylinders, they slide to a stop on the
floor, stop at walls, stop the robot, and moving obstacles push the robot; sensors and
contacts see them; runs repeat bit for bit."""

import hashlib
import math
import subprocess
import sys

import pytest

import devio
from devio import sim
from devio_testing.pytest_plugin import devio_clean  # noqa: F401  (fixture)

G = 981.0  # cm/s^2
FRONT = 10.0  # cm from the default robot's pose point to its front


@pytest.fixture
def motors(devio_clean):
    return devio.Motor(0), devio.Motor(1)  # kept for the test: a dropped Motor stops


def attached(world, start=sim.Pose(0, 0, 0), **robot):
    return sim.Simulator(sim.Robot(**robot), world, start).attach(sim.VirtualClock())


def drive(simulator, motors, left, right, seconds, watch=None):
    """Both motors at these speeds for `seconds`, in 0.05 s slices; watch(simulator) after each."""
    motors[0].set_speed(left)
    motors[1].set_speed(right)
    for _ in range(round(seconds / 0.05)):
        simulator.clock.advance(0.05)
        if watch:
            watch(simulator)


def deepest(simulator):
    return max((c.depth for c in simulator.contacts), default=-math.inf)


def test_a_pushed_box_goes_straight_and_slides_on_as_far_as_friction_lets_it(motors):
    # Slippery, so the box leaves the braking robot and slides alone: from its speed v at
    # the release it goes v^2 / (2 mu g) further.
    mu = 0.05
    world = sim.World(objects=[sim.Box(30, 0, length=10, width=10, mass=0.2, friction=mu)])
    with attached(world) as simulator:
        overlaps = []
        drive(simulator, motors, 50, 50, 2.4, watch=lambda s: overlaps.append(deepest(s)))
        [box] = simulator.objects
        assert box.pose.x - 30 == pytest.approx(50, abs=3)  # pushed about 50 cm
        released_at, speed = box.pose.x, box.velocity[0]
        assert speed == pytest.approx(simulator.wheel_rates[0] * 3, rel=0.01)  # cm/s, as fast as the robot
        motors[0].brake()
        motors[1].brake()
        simulator.clock.advance(3.0)
        [box] = simulator.objects
        expected = released_at + speed**2 / (2 * mu * G)
        # Within 2 %: the release is within one 0.05 s slice of the brake.
        assert box.pose.x == pytest.approx(expected, rel=0.02)
        assert abs(box.pose.y) < 0.01 and abs(box.pose.heading) < 1e-3
        assert box.resting and box.velocity == (0.0, 0.0)
        assert max(overlaps) <= 0.01
        assert simulator.pose.x + FRONT < box.pose.x - 5  # it left the robot behind


def test_an_off_centre_push_turns_the_box_away_from_the_pushing_side(motors):
    world = sim.World(objects=[sim.Box(30, 11, length=10, width=10)])  # 2 cm of it in front of the robot
    with attached(world) as simulator:
        drive(simulator, motors, 40, 40, 2.0)
        [box] = simulator.objects
        # Pushed on its right half, it turns counter-clockwise and is pushed off to the left.
        assert box.pose.heading > math.radians(10)
        assert box.pose.y > 11.5
        assert [c.object for c in simulator.contacts] in ([0], [])


def test_a_box_pushed_into_a_wall_stops_there_and_so_does_the_robot(motors):
    world = sim.World(200, 100, [sim.Wall(100, 0, 100, 100)], [sim.Box(40, 50, length=10, width=10, mass=0.5)])
    with attached(world, sim.Pose(10, 50, 0)) as simulator:
        overlaps = []
        drive(simulator, motors, 60, 60, 4.0, watch=lambda s: overlaps.append(deepest(s)))
        held = simulator.pose.x
        drive(simulator, motors, 60, 60, 1.0, watch=lambda s: overlaps.append(deepest(s)))
        [box] = simulator.objects
        assert box.pose.x + 5 == pytest.approx(100, abs=0.05)  # flat against the wall
        # The box is between the robot and the wall: the robot is held there, wheels turning.
        assert simulator.pose.x == pytest.approx(held, abs=0.01)
        assert simulator.pose.x + FRONT == pytest.approx(box.pose.x - 5, abs=0.05)
        assert max(overlaps) <= 0.01
        assert {c.object for c in simulator.contacts} == {0}
        assert simulator.contact_events[0].object == 0


def test_a_moving_obstacle_crossing_the_robots_way_pushes_it_aside(motors):
    # A cart going up along x = 40 and back; the robot stands in its way.
    cart = sim.Box(40, -40, length=12, width=12, path=[(40, 60)], speed=20)
    world = sim.World(objects=[cart])
    with attached(world, sim.Pose(40, 20, 0)) as simulator:
        drive(simulator, motors, 0, 0, 4.0)
        [now] = simulator.objects
        assert now.pose.x == 40 and now.pose.y == pytest.approx(-40 + 20 * 4.0, abs=0.01)  # on its route
        assert now.velocity[1] == pytest.approx(20, abs=0.01)
        assert simulator.pose.y > 20 + 10  # carried up ahead of it
        assert simulator.contact_count >= 1


@pytest.mark.parametrize("shape", [sim.Box(50, 0, width=20, length=4), sim.Cylinder(50, 0, diameter=20)],
                         ids=["box", "cylinder"])
def test_distance_sensors_and_bumpers_see_objects_and_line_sensors_do_not(motors, shape):
    robot = dict(sensors=[sim.DistanceSensor(2, x=10), sim.LineSensor(0, x=10)], bumpers=[sim.BumpSensor.front(0)])
    world = sim.World(shapes=[sim.Line(0, 0, 100, 0, thickness=3)], objects=[shape])
    with attached(world, **robot) as simulator:
        far = devio.AnalogSensor(2).read()
        bumper = devio.DigitalSensor(0)
        assert not bumper.read()
        face = 50 - (2 if shape.shape == sim.ObjectShape.BOX else 10)
        simulator.place(sim.Pose(face - FRONT - 20, 0, 0))  # 20 cm short of its face
        assert devio.AnalogSensor(2).read() == pytest.approx(421, abs=3) != far
        drive(simulator, motors, 30, 30, 2.0)
        assert bumper.read()
        assert devio.AnalogSensor(0).read() < 100  # the line under the object still reads as a line


def test_resting_objects_stay_put_and_far_objects_leave_free_motion_exact(motors):
    boxes = [sim.Box(300 + 20 * i, 300, mass=0.1) for i in range(5)]
    trails = []
    for world in (sim.World(), sim.World(objects=boxes)):
        with attached(world) as simulator:
            drive(simulator, motors, 40, 55, 3.0)
            trails.append(simulator.trail)
    among = simulator
    assert trails[0] == trails[1]
    assert [o.pose for o in among.objects] == [sim.Pose(b.x, b.y) for b in boxes]
    assert all(o.resting and o.track == [o.pose] for o in among.objects)


RUN = """
import hashlib, struct, devio
from devio import sim
world = sim.World(150, 100, [sim.Wall(120, 0, 120, 100)], [sim.Cylinder(40, 52, diameter=7, mass=0.35),
    sim.Box(60, 45, heading=0.4), sim.Box(20, 80, path=[(100, 80), (100, 20)], speed=30)])
with sim.Simulator(sim.Robot(), world, sim.Pose(10, 50, 0), seed=7).attach(sim.VirtualClock()) as s:
    motors = devio.Motor(0), devio.Motor(1)
    digest = hashlib.sha256()
    for i in range(300):
        motors[0].set_speed(60 if i % 70 < 50 else -40)
        motors[1].set_speed(55 if i % 90 < 60 else 20)
        s.clock.advance(0.03)
        for pose in [s.pose] + [o.pose for o in s.objects]:
            digest.update(struct.pack("3f", pose.x, pose.y, pose.heading))
    print("digest", digest.hexdigest(), s.contact_count)
"""


def test_a_run_with_objects_repeats_bit_for_bit_in_fresh_processes():
    outputs = {line for _ in range(2)
               for line in subprocess.run([sys.executable, "-c", RUN], capture_output=True, text=True,
                                          check=True).stdout.splitlines() if line.startswith("digest")}
    assert len(outputs) == 1
    assert int(outputs.pop().split()[2]) > 0  # the run did meet things
