"""The example robot programs reach their goals on the simulator, and the demo writes
its picture."""

import importlib
import math
import pathlib
import subprocess
import sys

import pytest

from devio_testing.pytest_plugin import devio_clean  # noqa: F401  (fixture)

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


@pytest.fixture
def example(devio_clean, monkeypatch):
    monkeypatch.syspath_prepend(str(EXAMPLES))
    return importlib.import_module


def distance_to_path(x, y, path):
    """Distance from (x, y) to the polyline through `path`."""
    best = math.inf
    for (x1, y1), (x2, y2) in zip(path, path[1:]):
        ex, ey = x2 - x1, y2 - y1
        k = max(0.0, min(1.0, ((x - x1) * ex + (y - y1) * ey) / (ex * ex + ey * ey)))
        best = min(best, math.hypot(x - x1 - k * ex, y - y1 - k * ey))
    return best


def test_square_closes(example):
    square = example("square")
    simulator = square.simulate()
    end, start = simulator.pose, square.START
    assert math.hypot(end.x - start.x, end.y - start.y) < 3.0
    assert abs(end.heading - start.heading) < math.radians(5)
    # It went round a square of the side asked for, not on the spot.
    xs = [p.x for p in simulator.trail]
    assert max(xs) - min(xs) == pytest.approx(square.SIDE_CM, abs=3.0)


def test_line_is_followed_to_its_end(example):
    line_follow = example("line_follow")
    simulator = line_follow.simulate()
    end = simulator.pose
    assert math.hypot(end.x - line_follow.END[0], end.y - line_follow.END[1]) < 12.0
    # The pose point, between the wheels, stays over the line all the way.
    assert max(distance_to_path(p.x, p.y, line_follow.PATH) for p in simulator.trail) < line_follow.LINE_WIDTH


def test_robot_stops_before_the_wall(example):
    wall_stop = example("wall_stop")
    simulator, reading = wall_stop.simulate()
    front = simulator.pose.x + simulator.robot.footprint_length / 2
    face = wall_stop.WALL_X - 1.5  # the wall is 3 cm thick
    assert reading >= wall_stop.STOP_READING
    assert 5.0 < face - front < 20.0, "stopped close to the wall without touching it"
    assert simulator.wheel_rates == (0.0, 0.0)


def test_threshold_lies_between_the_two_centroids(example):
    line_threshold = example("line_threshold")
    _, (threshold, dark, bright, readings) = line_threshold.simulate()
    assert dark < threshold < bright
    assert min(readings) <= dark and bright <= max(readings)
    # The crossing saw both the floor and the line.
    assert any(r < threshold for r in readings) and any(r > threshold for r in readings)


def test_demo_prints_progress_and_writes_its_picture(tmp_path):
    result = subprocess.run(
        [sys.executable, str(EXAMPLES / "demo.py"), str(tmp_path / "run.svg")],
        capture_output=True, text=True, timeout=120, cwd=tmp_path,
    )
    assert result.returncode == 0, result.stderr
    progress = [line for line in result.stdout.splitlines() if line.startswith("t=")]
    assert len(progress) >= 10
    assert "line followed to its end" in result.stdout
    pictures = [pathlib.Path(line.split(": ", 1)[1]) for line in result.stdout.splitlines() if line.startswith("picture: ")]
    assert tmp_path / "run.svg" in pictures
    assert all(p.is_file() for p in pictures)


def test_demo_writes_into_the_working_directory_by_default(tmp_path):
    result = subprocess.run([sys.executable, str(EXAMPLES / "demo.py")], capture_output=True, text=True, timeout=120,
                            cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "sim-line-follow.svg").is_file()
