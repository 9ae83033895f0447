"""Pictures of a run: SVG with no extra dependency, PNG through matplotlib."""

import pathlib
import xml.etree.ElementTree as ET

import pytest

import devio
from devio import sim
from devio_testing.pytest_plugin import devio_clean  # noqa: F401  (fixture)

SVG = "{http://www.w3.org/2000/svg}"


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
    for role in ("arena", "line", "wall", "trail", "start", "footprint", "sensor", "ray"):
        assert role in roles, role
    trail = next(e for e in root.iter(SVG + "polyline") if e.get("class") == "trail")
    assert len(trail.get("points").split()) == len(run.trail) + 1  # from the start pose on
    assert "probe: 20 steps" in root.find(SVG + "text").text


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
