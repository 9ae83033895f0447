"""Board files: arena, walls, lines, start poses and the robot in one TOML file, read into
the simulator's types; a fault names the file, the line and the field."""

import math
import pathlib

import pytest

from devio import sim

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"

FULL = '''\
name = "test board"

[arena]
width = 200
height = 100

[[walls]]
points = [[150, 10], [150, 90], [180, 90]]
thickness = 3

[[lines]]
points = [[0, 50], [100, 50]]

[[starts]]
x = 30
y = 50

[[starts]]
x = 40
y = 60
heading_deg = 90

[robot]
name = "tester"
wheel_radius = 0.04
footprint_length = 22
bemf_noise = 2
wheels = { layout = "four", ports = [3, 2, 1, 0], reversed = [false, true, false, true] }

[[robot.sensors]]
kind = "line"
port = 0
x = 10

[[robot.sensors]]
kind = "distance"
port = 2
name = "side"
y = 5
angle_deg = 90
range = 60

[[robot.bumpers]]
port = 3
side = "front"
name = "nose"

[[robot.bumpers]]
port = 4
x1 = -11
y1 = 9
x2 = 0
y2 = 9

[[objects]]
shape = "cylinder"
name = "can"
x = 70
y = 60
diameter = 6.6
mass = 0.35

[[objects]]
x = 120
y = 20
heading_deg = 30
length = 20
path = [[120, 80]]
speed = 15
'''


def board_file(tmp_path, text, name="board.toml"):
    path = tmp_path / name
    path.write_bytes(text.encode(errors="surrogateescape"))  # "\udcff" writes the byte 0xff
    return path


def test_a_full_board_reads_into_the_simulators_types(tmp_path):
    board = sim.load_board(board_file(tmp_path, FULL))
    assert board.name == "test board" and board.path == tmp_path / "board.toml"
    assert (board.world.width, board.world.height) == (200, 100)
    assert [repr(s) for s in board.world.shapes] == [
        repr(sim.Wall(150, 10, 150, 90, thickness=3)), repr(sim.Wall(150, 90, 180, 90, thickness=3)),
        repr(sim.Line(0, 50, 100, 50))]
    assert board.starts == [sim.Pose(30, 50, 0), sim.Pose(40, 60, math.radians(90))]
    assert [repr(o) for o in board.world.objects] == [
        repr(sim.Cylinder(70, 60, diameter=6.6, mass=0.35, name="can")),
        repr(sim.Box(120, 20, math.radians(30), length=20, path=[(120, 80)], speed=15))]
    expected = sim.Robot(name="tester", wheel_radius=0.04, footprint_length=22, bemf_noise=2,
                         wheels=sim.FourWheel([3, 2, 1, 0], [False, True, False, True]),
                         sensors=[sim.LineSensor(0, x=10),
                                  sim.DistanceSensor(2, y=5, angle=math.radians(90), range=60, name="side")],
                         bumpers=[sim.BumpSensor.front(3, name="nose"), sim.BumpSensor(4, -11, 9, 0, 9)])
    assert repr(board.robot) == repr(expected)


def test_an_empty_board_is_the_defaults(tmp_path):
    board = sim.load_board(board_file(tmp_path, "", name="plain.toml"))
    assert board.name == "plain" and board.starts == []
    assert repr(board.world) == repr(sim.World()) and repr(board.robot) == repr(sim.Robot())


def test_example_boards_load():
    boards = sorted((EXAMPLES / "boards").glob("*.toml"))
    assert boards
    for path in boards:
        board = sim.load_board(path)
        assert board.starts and (board.world.width, board.world.height) > (0, 0), path
        # Their sensors read with the noise of real ones, so seeds mean something.
        assert all(0 < sensor.noise <= 20 for sensor in board.robot.sensors), path


# (text changed in FULL, or a whole text, line of the fault, field, part of the message)
FAULTS = [
    ("thickness = 3", "thickness = -3", 9, "walls[0].thickness", "thickness"),
    ("width = 200", "widht = 200", 4, "arena.widht", "unknown field"),
    ("heading_deg = 90", "heading_deg = \"north\"", 21, "starts[1].heading_deg", "number"),
    ("y = 60\n", "", 18, "starts[1].y", "missing"),
    ("port = 2", "port = 9", 37, "robot.sensors[1].port", "port"),
    ("port = 2", "port = 2.5", 37, "robot.sensors[1].port", "whole number"),
    ('kind = "line"', 'kind = "sonar"', 31, "robot.sensors[0].kind", '"line" or "distance"'),
    ("x = 10\n", "x = 10\nrange = 4\n", 34, "robot.sensors[0].range", "only a distance sensor"),
    ("x = 10\n", "x = 10\nnoise = -1\n", 34, "robot.sensors[0].noise", "sensor noise must be from 0 to 1023"),
    ("bemf_noise = 2", "bemf_noise = nan", 27, "robot.bemf_noise", "finite number"),
    ("[3, 2, 1, 0]", "[3, 2, 1]", 28, "robot.wheels.ports", "4 ports"),
    ('layout = "four"', 'layout = "three"', 28, "robot.wheels.layout", '"two" or "four"'),
    ("[[0, 50], [100, 50]]", "[[0, 50]]", 12, "lines[0].points", "at least two"),
    ("[[0, 50], [100, 50]]", "[[0, 50], [100]]", 12, "lines[0].points", "[x, y]"),
    ("[robot]", "[robots]", 23, "robots", "unknown field"),
    ("[[starts]]\nx = 30", "[[starts]]\nx = 30\nx = 31", 16, None, "Cannot overwrite a value"),
    ('side = "front"', 'side = "top"', 45, "robot.bumpers[0].side", '"front", "rear", "left" or "right"'),
    ('side = "front"', 'side = "front"\nx1 = 3', 46, "robot.bumpers[0].x1", "either a side or its ends"),
    ("port = 3", "port = 16", 44, "robot.bumpers[0].port", "outside the digital ports 0-15"),
    ("y2 = 9", "y2 = 0", 48, "robot.bumpers[1]", "must lie on one side of the footprint's outline, within 0.5 cm"),
    ("port = 4", "port = 3", 49, "robot.bumpers[1].port", "two bump sensors on digital port 3"),
    ("y1 = 9", "", 48, "robot.bumpers[1].y1", "missing"),
    # Each fault on its own line, whatever the value: numbers out of range, out of every
    # range, or too large for a float; ports taken twice; bytes that are no text; nesting
    # deeper than the reader goes.
    ("bemf_noise = 2", "max_wheel_rate = 1e30", 27, "robot.max_wheel_rate", "max_wheel_rate must be from"),
    ("port = 2", "port = 0", 37, "robot.sensors[1].port", "two sensors on analog port 0"),
    ("port = 2", "port = 99999999999999999999", 37, "robot.sensors[1].port", "out of range"),
    ("[3, 2, 1, 0]", "[3, 2, 1, 99999999999999999999]", 28, "robot.wheels.ports", "4 motor ports"),
    ('layout = "four", ports = [3, 2, 1, 0], reversed = [false, true, false, true]', "left_port = 7", 28,
     "robot.wheels.left_port", "wheel port 7 is outside"),
    ("x = 40", "x = 4" + "0" * 400, 19, "starts[1].x", "finite number"),
    ("heading_deg = 90", "heading_deg = 1e300", 21, "starts[1].heading_deg", "pose heading"),
    ("[180, 90]", "[1" + "0" * 400 + ", 90]", 8, "walls[0].points", "finite numbers"),
    ("[180, 90]", "[1e39, 90]", 8, "walls[0].points", "wall end point"),
    ("[[0, 50], [100, 50]]", "[[0, 50], [100, 50], " + "[" * 5000 + "]" * 5000 + "]", 12, "lines[0].points",
     "nested too deeply"),
    ('name = "tester"', 'name = "test\udcffer"', 24, "robot.name", "not UTF-8 text (byte 0xff)"),
    ('shape = "cylinder"', 'shape = "ball"', 56, "objects[0].shape", '"box" or "cylinder"'),
    ("diameter = 6.6", "length = 6.6", 60, "objects[0].length", "a cylinder has no length"),
    ("diameter = 6.6", "diameter = 0.5", 60, "objects[0].diameter", "from 1 to 1000 cm"),
    ("mass = 0.35", "mass = 0", 61, "objects[0].mass", "cylinder mass must be from 0.001 to 1000 kg"),
    ("x = 120\n", "", 63, "objects[1].x", "missing"),
    ("path = [[120, 80]]", "path = []", 68, "objects[1].path", "at least one [x, y] point"),
    ("path = [[120, 80]]", "path = [[120, 1e9]]", 68, "objects[1].path", "box path point must be from"),
    # A start must leave the robot clear of the walls and inside the arena.
    ("x = 40\ny = 60", "x = 150\ny = 60", 18, "starts[1]", "overlaps walls[0] by "),
    ("x = 30\ny = 50", "x = 2\ny = 50", 14, "starts[0]", "overlaps the arena's left side by "),
    ("x = 30\ny = 50", "x = 230\ny = 50", 14, "starts[0]", "outside the arena (0 to 200 cm by 0 to 100 cm)"),
    ("x = 40\ny = 60", "x = 70\ny = 60", 18, "starts[1]", "overlaps objects[0] by "),
]


@pytest.mark.parametrize("old, new, line, field, message", FAULTS, ids=[f"{f[3]}-{f[4]}" for f in FAULTS])
def test_a_fault_names_the_file_the_line_and_the_field(tmp_path, old, new, line, field, message):
    assert old in FULL
    path = board_file(tmp_path, FULL.replace(old, new, 1))
    with pytest.raises(sim.BoardError) as caught:
        sim.load_board(path)
    error = caught.value
    assert (error.path, error.line, error.field) == (path, line, field), str(error)
    assert str(error).startswith(f"{path}:{line}: " + (f"{field}: " if field else ""))
    assert message in str(error)
    assert isinstance(error, ValueError)


def test_lines_are_counted_past_values_written_over_several_lines(tmp_path):
    text = (EXAMPLES / "boards" / "line_follow.toml").read_text()
    assert text.count("[154.350, 48.266]") == 1  # the points run over lines that start with "["
    path = board_file(tmp_path, text.replace("thickness = 3", "thickness = -3"))
    with pytest.raises(sim.BoardError) as caught:
        sim.load_board(path)
    assert caught.value.line == text.splitlines().index("thickness = 3") + 1
    assert caught.value.field == "lines[0].thickness"


def test_walls_past_the_limit_are_told_at_the_polyline_that_passes_it(tmp_path, monkeypatch):
    monkeypatch.setattr(sim.World, "MAX_WALLS", 3)
    text = "[[walls]]\npoints = [[0, 0], [1, 0], [1, 1]]\n\n[[walls]]\npoints = [[5, 5], [6, 5], [6, 6]]\n"
    with pytest.raises(sim.BoardError) as caught:
        sim.load_board(board_file(tmp_path, text))
    assert (caught.value.line, caught.value.field) == (5, "walls[1].points")
    assert "4 pieces, more than a world holds (MAX_WALLS, 3)" in str(caught.value)


def test_a_missing_file_is_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError):
        sim.load_board(tmp_path / "nowhere.toml")
