"""Pictures of a run: SVG with no extra dependency, PNG through matplotlib."""

import pathlib
import xml.etree.ElementTree as ET

import pytest

import devio
from devio import sim
from devio_testing.pytest_plugin import devio_clean  # noqa: F401  (fixture)

SVG = "{http://www.w3.org/2000/svg}"


def trail_points(root):
    """The trail's points in order, its colour bands (which share their end points) joined."""
    points = []
    for band in (e for e in root.iter(SVG + "polyline") if e.get("class") == "trail"):
        pairs = band.get("points").split()
        points += pairs[1:] if points else pairs
    return points


@pytest.fixture
def run(devio_clean):
    """A robot that drove a little way past a floor line toward a wall, detached."""
    world = sim.World(150, 80, [sim.Line(40, 0, 40, 80, thickness=3), sim.Wall(120, 10, 120, 70, thickness=4)])
    robot = sim.Robot(name="probe", sensors=[sim.LineSensor(0, x=10), sim.DistanceSensor(1, x=10)])
    simulator = sim.Simulator(robot, world, sim.Pose(20, 40, 0)).attach(sim.VirtualClock())
    left, right = devio.Motor(0), devio.Motor(1)
    left.set_speed(40)
    right.set_speed(40)
    simulator.clock.advance(1.0)
    simulator.detach()
    return simulator


def test_svg_file_shows_world_trail_robot_and_sensors(run, tmp_path):
    path = tmp_path / "run.svg"
    assert run.save_picture(path) == path
    text = path.read_text(encoding="utf-8")
    assert text == run.svg()
    root = ET.fromstring(text)
    roles = [element.get("class") for element in root.iter() if element.get("class")]
    for role in ("arena", "grid", "axis", "scale", "legend", "line", "wall", "trail", "start", "footprint",
                 "sensor", "ray"):
        assert role in roles, role
    assert len(trail_points(root)) == len(run.trail) + 1  # from the start pose on
    assert "probe: 20 steps" in root.find(SVG + "text").text
    assert roles.index("start") > roles.index("footprint")  # drawn over the robot


@pytest.mark.parametrize("name", ["run.txt", "run", "run.svg.gz"])
def test_other_suffixes_are_refused(run, tmp_path, name):
    with pytest.raises(ValueError, match=r"\.svg or \.png"):
        run.save_picture(tmp_path / name)
    assert not (tmp_path / name).exists()


def test_unwritable_path_raises_os_error(run, tmp_path):
    with pytest.raises(FileNotFoundError):
        run.save_picture(tmp_path / "missing" / "run.svg")


def test_png_is_drawn_with_matplotlib(run, tmp_path):
    pytest.importorskip("matplotlib")
    path = run.save_picture(str(tmp_path / "run.PNG"))
    assert pathlib.Path(path).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_png_without_matplotlib_says_what_is_missing(child):
    result = child(
        """
        import sys
        sys.modules["matplotlib"] = None  # as if it were not installed
        from devio import sim
        try:
            sim.Simulator().save_picture("run.png")
        except ImportError as e:
            print("ImportError:", e)
        """
    )
    assert "ImportError: a PNG picture needs matplotlib; save it as .svg instead" in result.stdout, result.stderr


def test_trail_is_coloured_by_time_and_the_legend_gives_the_run_time(run):
    root = ET.fromstring(run.svg())
    colours = [e.get("stroke") for e in root.iter(SVG + "polyline") if e.get("class") == "trail"]
    assert len(set(colours)) == len(colours) > 1
    legend = [e.text for e in root.iter(SVG + "text") if e.get("class") == "legend"]
    assert legend == ["0 s", "1.0 s"]


@pytest.mark.parametrize("name", ["bell\a", "nul\0here", "esc\x1b[31m", "form\x0cfeed", "\ufffe", "robot <&>"])
def test_any_robot_name_gives_well_formed_xml(devio_clean, name):
    text = sim.Simulator(sim.Robot(name=name)).svg()
    caption = ET.fromstring(text).find(SVG + "text").text  # raises on a document that is not well-formed
    assert caption.endswith(": 0 steps, now at x 0.0 cm, y 0.0 cm, heading 0 deg")


def test_picture_of_a_runaway_robot_returns_promptly(child):
    # The fastest robot there is, at full speed for six hours, ends billions of cm away in an open world.
    result = child(
        """
        import xml.etree.ElementTree as ET
        import devio
        from devio import sim
        robot = sim.Robot(max_wheel_rate=1000, wheel_radius=0.5, viscous_friction=0, coulomb_friction=0)
        simulator = sim.Simulator(robot, sim.World(), sim.Pose(20, 60, 0)).attach(sim.VirtualClock())
        motors = [devio.Motor(port) for port in (0, 1)]
        for motor in motors:
            motor.set_speed(100)
        for seconds in (0.05, 1.0, 21600.0):
            simulator.clock.advance(seconds)
            text = simulator.svg()
            ET.fromstring(text)
            print("reached", simulator.pose.x, len(text))
        """,
        timeout=60,
    )
    assert result.returncode == 0, result.stderr
    reached = [line.split()[1:] for line in result.stdout.splitlines() if line.startswith("reached ")]
    assert len(reached) == 3, result.stdout
    assert float(reached[2][0]) > 1e9  # an open world: nothing stops it
    assert all(int(size) < 1_000_000 for _, size in reached)


def test_wall_contacts_are_marked_where_they_began(devio_clean):
    simulator = sim.Simulator(sim.Robot(), sim.World(100, 60), sim.Pose(50, 30, 0)).attach(sim.VirtualClock())
    motors = [devio.Motor(port) for port in (0, 1)]
    for motor in motors:
        motor.set_speed(60)
    simulator.clock.advance(3.0)  # into the arena's right wall
    events = simulator.contact_events
    assert events
    rings = [e for e in ET.fromstring(simulator.svg()).iter(SVG + "circle") if e.get("class") == "contact"]
    assert [(float(r.get("cx")), float(r.get("cy"))) for r in rings] == \
        [pytest.approx((e.x, e.y), abs=0.01) for e in events]
