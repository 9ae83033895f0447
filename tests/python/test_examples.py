"""The example robot programs reach their goals on the simulator, in the worlds of their
boards, run as functions and from the command line; and the demo writes its picture."""

import importlib
import json
import math
import pathlib
import subprocess
import sys
import xml.etree.ElementTree as ET

import pytest

import devio
from devio import sim
from devio_testing.pytest_plugin import devio_clean  # noqa: F401  (fixture)

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
BOARDS = sorted((EXAMPLES / "boards").glob("*.toml"))


@pytest.fixture
def example(devio_clean, monkeypatch):
    monkeypatch.syspath_prepend(str(EXAMPLES))
    return importlib.import_module


def run_on_board(name, program):
    """`program` on the board of the example `name`; returns (RunResult, Board)."""
    board = sim.load_board(EXAMPLES / "boards" / f"{name}.toml")
    result = sim.run(program, board=board)
    assert result.success, result.traceback or result.outcome
    return result, board


def line_points(world):
    """The floor line of a world as the points of its polyline."""
    lines = [s for s in world.shapes if s.kind == sim.ShapeKind.LINE]
    return [(s.x1, s.y1) for s in lines] + [(lines[-1].x2, lines[-1].y2)]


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
    result, board = run_on_board("square", lambda: square.drive_square(devio.Motor(0), devio.Motor(1)))
    simulator, end, start = result.simulator, result.end_pose, board.starts[0]
    assert math.hypot(end.x - start.x, end.y - start.y) < 3.0
    assert abs(end.heading - start.heading) < math.radians(5)
    # It went round a square of the side asked for, not on the spot.
    xs = [p.x for p in simulator.trail]
    assert max(xs) - min(xs) == pytest.approx(square.SIDE_CM, abs=3.0)


def test_line_is_followed_to_its_end(example):
    line_follow = example("line_follow")
    result, board = run_on_board("line_follow", lambda: line_follow.follow_line(
        devio.Motor(0), devio.Motor(1), devio.AnalogSensor(0), devio.AnalogSensor(1)))
    path, end = line_points(board.world), result.end_pose
    assert math.hypot(end.x - path[-1][0], end.y - path[-1][1]) < 12.0
    # The pose point, between the wheels, stays over the line all the way.
    width = board.world.shapes[0].thickness
    assert max(distance_to_path(p.x, p.y, path) for p in result.simulator.trail) < width


def test_robot_stops_before_the_wall(example):
    wall_stop = example("wall_stop")
    result, board = run_on_board(
        "wall_stop", lambda: wall_stop.stop_before_wall(devio.Motor(0), devio.Motor(1), devio.AnalogSensor(2)))
    simulator, reading, wall = result.simulator, result.value, board.world.shapes[0]
    front = simulator.pose.x + simulator.robot.footprint_length / 2
    face = wall.x1 - wall.thickness / 2
    assert reading >= wall_stop.STOP_READING
    assert 5.0 < face - front < 20.0, "stopped close to the wall without touching it"
    assert simulator.wheel_rates == (0.0, 0.0)


def test_threshold_lies_between_the_two_centroids(example):
    line_threshold = example("line_threshold")
    result, _ = run_on_board("line_threshold", lambda: line_threshold.calibrate_threshold(
        devio.Motor(0), devio.Motor(1), devio.AnalogSensor(0)))
    threshold, dark, bright, readings = result.value
    assert dark < threshold < bright
    assert min(readings) <= dark and bright <= max(readings)
    # The crossing saw both the floor and the line.
    assert any(r < threshold for r in readings) and any(r > threshold for r in readings)


@pytest.mark.parametrize("board", BOARDS, ids=lambda path: path.stem)
def test_each_board_runs_its_example_from_the_command_line(tmp_path, board):
    run = subprocess.run([sys.executable, "-m", "devio.sim", "run", str(EXAMPLES / f"{board.stem}.py"),
                          "--world", str(board), "--seconds", "40", "--result", "out.json"],
                         capture_output=True, text=True, timeout=120, cwd=tmp_path)
    assert run.returncode == 0, run.stdout + run.stderr
    result = json.loads((tmp_path / "out.json").read_text())
    assert result["outcome"] == "finished" and result["distance_cm"] > 40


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


def test_the_can_is_pushed_into_the_zone_and_the_run_scores_it(example):
    push_can = example("push_can")
    result, board = run_on_board("push_can", lambda: push_can.push_can(devio.Motor(0), devio.Motor(1)))
    [can] = result.objects
    assert can["name"] == "can" and can["shape"] == "cylinder"
    x1, y1, x2, y2 = push_can.ZONE
    assert x1 + 5 < can["x"] < x2 - 5 and abs(can["y"] - board.world.objects[0].y) < 1
    assert result.score is None  # a callable program names no scoring function of its own
    assert sim.run(lambda: push_can.push_can(devio.Motor(0), devio.Motor(1)), board=board,
                   score=push_can.can_in_zone).score == 1.0


def test_a_sweep_scores_the_push_over_seeds_and_start_poses(tmp_path):
    board = EXAMPLES / "boards" / "push_can.toml"
    swept = sim.sweep(EXAMPLES / "push_can.py", board=board, seeds=6, start_jitter=(3, 4), workers=3,
                      seconds=20, out=tmp_path, progress=False)
    scores = [run.score for run in swept.runs]
    assert len(scores) == 6 and set(scores) <= {0.0, 1.0} and sum(scores) >= 3
    # Each row says where the can ended, and the score follows from it.
    for run in swept.runs:
        [can] = run.objects
        assert run.score == float(150 <= can["x"] <= 190 and 40 <= can["y"] <= 80)
    summary = json.loads((tmp_path / "results.json").read_text())["summary"]["score"]
    assert summary["total"] == sum(scores) and summary["runs"] == 6
    header, *rows = (tmp_path / "results.csv").read_text().splitlines()
    assert {"score", "can_x", "can_y", "can_heading_deg"} <= set(header.split(","))
    assert "score: mean" in (tmp_path / "summary.txt").read_text()
    # The trails picture shows the can where it starts, and where each run left it.
    picture = ET.parse(tmp_path / "trails.svg").getroot()
    svg = "{http://www.w3.org/2000/svg}"
    circles = [(float(c.get("cx")), float(c.get("cy")), float(c.get("r"))) for c in picture.iter(f"{svg}circle")]
    start = sim.load_board(board).world.objects[0]
    assert sum(1 for c in picture.iter(f"{svg}circle") if c.get("class") == "object") == 1
    for run in swept.runs:
        [can] = run.objects
        assert any(abs(x - can["x"]) < 0.01 and abs(y - can["y"]) < 0.01 and r == pytest.approx(start.width / 2, abs=0.01)
                   for x, y, r in circles), run.seed
