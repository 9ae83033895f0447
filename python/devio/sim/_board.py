"""Boards: an arena, its walls and floor lines, the start poses and the robot, in one TOML
file that can be shared and run with `python -m devio.sim run PROGRAM.py --world FILE`.

    name = "wall stop"

    [arena]                      # cm; walls along the border when both sizes are set
    width = 200
    height = 100

    [[walls]]                    # a polyline of walls, `thickness` cm wide (0: thin)
    points = [[150, 10], [150, 90]]
    thickness = 3

    [[lines]]                    # a polyline on the floor, for line sensors
    points = [[30, 40], [130, 40]]
    thickness = 3

    [[objects]]                  # shape "box" (length, width) or "cylinder" (diameter), cm;
    shape = "cylinder"           # x, y in cm, heading_deg; mass in kg; friction against the
    x = 100                      # floor; a path of [x, y] points and a speed in cm/s make a
    y = 50                       # moving obstacle; name, a label
    diameter = 6.6
    mass = 0.35

    [[starts]]                   # the first is where a run starts unless told otherwise
    x = 30
    y = 50
    heading_deg = 0

    [robot]                      # the keyword arguments of devio.sim.Robot (drive geometry in m)
    wheel_radius = 0.03
    wheels = { layout = "two", left_port = 0, right_port = 1 }

    [[robot.sensors]]            # kind "line" or "distance"; x, y in cm; angle_deg; range in cm;
    kind = "distance"            # noise in reading counts (0: exact)
    port = 2
    x = 10
    noise = 4

    [[robot.bumpers]]            # a digital port; side "front", "rear", "left" or "right",
    port = 0                     # or the ends x1, y1, x2, y2 in cm of a stretch of the outline
    side = "front"

A fault is reported as "FILE:LINE: FIELD: what is wrong", FIELD written as in Python
(`walls[0].thickness`, counting from 0).
"""

import itertools
import math
import os
import re
import tomllib
from dataclasses import dataclass
from pathlib import Path
from typing import Any

from devio import sim
from devio.sim._start_check import start_fault, wall_name


class BoardError(ValueError):
    """A board file that cannot be read: `path`, `line` (1-based, None if unknown), `field`,
    and what is wrong (`message`)."""

    def __init__(self, path, line, field, message):
        self.path, self.line, self.field, self.message = path, line, field, message
        where = f"{path}:{line}" if line else str(path)
        super().__init__(f"{where}: {field}: {message}" if field else f"{where}: {message}")


@dataclass
class Board:
    """A board read by load_board: its `name`, `world`, `robot`, `starts` (Poses) and `path`."""

    name: str
    world: Any  # devio.sim.World
    robot: Any  # devio.sim.Robot
    starts: list[Any]  # devio.sim.Pose
    path: Path


_HEADER = re.compile(r"\s*(\[\[?)\s*([A-Za-z0-9_\-\"'. ]+?)\s*\]\]?\s*(#.*)?$")
_KEY = re.compile(r"\s*([A-Za-z0-9_\-\"'. ]+?)\s*=(.*)")
_STRINGS_AND_COMMENT = re.compile(r"\"(\\.|[^\"\\])*\"|'[^']*'|#.*")


def _names(dotted):
    return [part.strip().strip("\"'") for part in dotted.split(".")]


def _depth(text):
    """How many more brackets `text` opens than it closes, strings and comments left out."""
    bare = _STRINGS_AND_COMMENT.sub("", text)
    return bare.count("[") + bare.count("{") - bare.count("]") - bare.count("}")


def field_lines(text):
    """The line of every table and key of a TOML text, by path (("walls", 0, "thickness")).
    tomllib reports lines only for syntax errors; this finds them for the values it read."""
    lines, arrays, table, open_brackets = {}, {}, (), 0

    def resolve(names, new_element=False):
        path = ()
        for i, name in enumerate(names):
            path += (name,)
            if new_element and i == len(names) - 1:
                arrays[path] = arrays.get(path, -1) + 1
            if path in arrays:
                path += (arrays[path],)
        return path

    for number, line in enumerate(text.splitlines(), start=1):
        if open_brackets > 0:  # inside a value written over several lines
            open_brackets += _depth(line)
            continue
        header = _HEADER.match(line)
        if header:
            table = resolve(_names(header[2]), new_element=header[1] == "[[")
            lines.setdefault(table, number)
            continue
        key = _KEY.match(line)
        if key:
            lines.setdefault(table + tuple(_names(key[1])), number)
            open_brackets = _depth(key[2])
    return lines


def _field_on(lines, number):
    """The field written on line `number` (the last table or key at or above it), or None."""
    above = [(line, len(path), path) for path, line in lines.items() if line <= number]
    return max(above)[2] if above else None


def _deepest_line(text):
    """The line on which brackets open deepest, strings and comments left out."""
    depth, deepest, line = 0, -1, 1
    for number, content in enumerate(text.splitlines(), start=1):
        for char in _STRINGS_AND_COMMENT.sub("", content):
            depth += (char in "[{") - (char in "]}")
            if depth > deepest:
                deepest, line = depth, number
    return line


def _field_text(path):
    text = ""
    for part in path:
        text += f"[{part}]" if isinstance(part, int) else f".{part}" if text else part
    return text


class _Reader:
    """Reads the parsed tables, naming the file, line and field of each fault."""

    def __init__(self, path, text):
        self.path = path
        self.lines = field_lines(text)

    def fail(self, where, message):
        line = next((self.lines[where[:n]] for n in range(len(where), 0, -1) if where[:n] in self.lines), None)
        raise BoardError(self.path, line, _field_text(where), message)

    def table(self, value, where, known):
        if not isinstance(value, dict):
            self.fail(where, f"must be a table, not {type(value).__name__}")
        for key in value:
            if key not in known:
                self.fail((*where, key), f"unknown field (known here: {', '.join(known)})")
        return value

    def tables(self, value, where, known):
        if not isinstance(value, list):
            self.fail(where, f"must be an array of tables ([[{_field_text(where)}]]), not {type(value).__name__}")
        return [self.table(item, (*where, i), known) for i, item in enumerate(value)]

    def number(self, table, where, key, default=None):
        value = table.get(key, default)
        if value is None:
            self.fail((*where, key), "missing")
        if not _finite(value):
            self.fail((*where, key), f"must be a finite number, not {_short(value)}")
        return float(value)

    def integer(self, table, where, key, default=None):
        value = table.get(key, default)
        if value is None:
            self.fail((*where, key), "missing")
        if isinstance(value, bool) or not isinstance(value, int):
            self.fail((*where, key), f"must be a whole number, not {value!r}")
        if not _INT_LOW <= value <= _INT_HIGH:
            self.fail((*where, key), f"{_short(value)} is out of range")
        return value

    def text(self, table, where, key, default=None):
        value = table.get(key, default)
        if not isinstance(value, str):
            self.fail((*where, key), f"must be a text in quotes, not {value!r}")
        return value

    def flag(self, table, where, key, default=False):
        value = table.get(key, default)
        if not isinstance(value, bool):
            self.fail((*where, key), f"must be true or false, not {value!r}")
        return value

    def points(self, table, where, key="points", least=2):
        value = table.get(key)
        if not isinstance(value, list) or len(value) < least:
            self.fail((*where, key), f"must list at least {'two [x, y] points' if least == 2 else 'one [x, y] point'}"
                                     ", e.g. [[0, 0], [50, 0]]")
        for point in value:
            if not isinstance(point, list) or len(point) != 2 or not all(_finite(c) for c in point):
                self.fail((*where, key), f"every point is [x, y] in cm, finite numbers, not {_short(point)}")
        return [(float(x), float(y)) for x, y in value]

    def made(self, where, table, make, *args, **kwargs):
        """make(...) of devio.sim, its ValueError told as a fault of the field of `table` it
        names (see _named_field), else of `where`."""
        try:
            return make(*args, **kwargs)
        except (ValueError, TypeError) as error:
            message = str(error).splitlines()[0]
            key = _named_field(table, message)
            self.fail((*where, key) if key else where, message)


# What a C int of the native types holds; a whole number beyond it is out of every range.
_INT_LOW, _INT_HIGH = -(2**31), 2**31 - 1


def _finite(value):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return False
    try:
        return math.isfinite(value)
    except OverflowError:  # a whole number too large for a float
        return False


def _short(value):
    text = repr(value)
    return text if len(text) <= 40 else text[:37] + "..."


def _named_field(table, message):
    """The key of `table` that a native check's message is about: the first one it names
    (as the keyword, "max_wheel_rate", or in words, "wall thickness"); else one whose words
    it names ("pose heading" for heading_deg, "end point" for points), the one whose value
    it quotes when several do ("wheel port 7" for left_port = 7); else None."""
    def at(pattern):
        found = re.search(rf"\b{pattern}\b", message, re.IGNORECASE)
        return found.start() if found else None

    named = [(position, key) for key in table
             if (position := min((p for p in (at(re.escape(key)), at(re.escape(key.replace("_", " "))))
                                  if p is not None), default=None)) is not None]
    if named:
        return min(named)[1]
    worded = [key for key in table
              if any(len(word) > 2 and at(re.escape(word.removesuffix("s"))) is not None for word in key.split("_"))]
    quoted = [key for key in worded if isinstance(table[key], (int, float)) and at(re.escape(f"{table[key]:g}"))]
    return (quoted or worded or [None])[0]


def _robot_number_fields():
    # The float keyword arguments of sim.Robot, read from its signature line, so a new one
    # is accepted in board files without a change here.
    signature = sim.Robot.__init__.__doc__.split("\n", 1)[0]
    return tuple(re.findall(r"(\w+): float", signature))


def _shapes(reader, board, key, make):
    """The shapes of the polylines under `key`, and the field each comes from (walls[1])."""
    where = (key,)
    shapes, fields = [], []
    for i, item in enumerate(reader.tables(board.get(key, []), where, ("points", "thickness"))):
        points = reader.points(item, (*where, i))
        thickness = {} if "thickness" not in item else {"thickness": reader.number(item, (*where, i), "thickness")}
        shapes += [reader.made((*where, i), item, make, *a, *b, **thickness) for a, b in zip(points, points[1:])]
        fields += [_field_text((*where, i))] * (len(points) - 1)
    return shapes, fields


_OBJECT_SIZES = {"box": ("length", "width"), "cylinder": ("diameter",)}
_OBJECT_FIELDS = ("shape", "name", "x", "y", "heading_deg", "length", "width", "diameter", "mass", "friction",
                  "speed", "path")


def _object(reader, item, at):
    shape = reader.text(item, at, "shape", "box")
    if shape not in _OBJECT_SIZES:
        reader.fail((*at, "shape"), f'must be "box" or "cylinder", not {shape!r}')
    for key in ("length", "width", "diameter"):
        if key in item and key not in _OBJECT_SIZES[shape]:
            reader.fail((*at, key), f"a {shape} has no {key}: its size is its {' and '.join(_OBJECT_SIZES[shape])}")
    kwargs = {key: reader.number(item, at, key)
              for key in (*_OBJECT_SIZES[shape], "mass", "friction", "speed") if key in item}
    if "path" in item:
        kwargs["path"] = reader.points(item, at, "path", least=1)
    x, y = reader.number(item, at, "x"), reader.number(item, at, "y")
    heading = math.radians(reader.number(item, at, "heading_deg", 0))
    make = sim.Box if shape == "box" else sim.Cylinder
    return reader.made(at, item, make, x, y, heading, name=reader.text(item, at, "name", ""), **kwargs)


def _objects(reader, board):
    where = ("objects",)
    items = reader.tables(board.get("objects", []), where, _OBJECT_FIELDS)
    return [_object(reader, item, (*where, i)) for i, item in enumerate(items)]


def _world(reader, board):
    """The world, and the field of each of its shapes."""
    arena = reader.table(board.get("arena", {}), ("arena",), ("width", "height"))
    walls, wall_fields = _shapes(reader, board, "walls", sim.Wall)
    if len(walls) > sim.World.MAX_WALLS:
        # Told at the polyline that passes the limit, before any world is made of them.
        pieces = itertools.accumulate(len(item.get("points", ())) - 1 for item in board["walls"])
        over = next(i for i, count in enumerate(pieces) if count > sim.World.MAX_WALLS)
        reader.fail(("walls", over, "points"), f"the board's walls come to {len(walls)} pieces, more than a world "
                                                f"holds (MAX_WALLS, {sim.World.MAX_WALLS})")
    lines, line_fields = _shapes(reader, board, "lines", sim.Line)
    size = (reader.number(arena, ("arena",), "width", 0), reader.number(arena, ("arena",), "height", 0))
    return reader.made(("arena",), arena, sim.World, *size, walls + lines,
                       _objects(reader, board)), wall_fields + line_fields


def _check_starts(reader, robot, world, shape_fields, starts):
    """Every start inside the arena and clear of the walls and objects, each named by its field."""

    def name(world, contact):
        if contact.object is not None:
            return _field_text(("objects", contact.object))
        return shape_fields[contact.wall] if contact.wall < len(shape_fields) else wall_name(world, contact.wall)

    for i, pose in enumerate(starts):
        fault = start_fault(robot, world, pose, name)
        if fault is not None:
            reader.fail(("starts", i), fault)


def _starts(reader, board):
    where = ("starts",)
    starts = []
    for i, item in enumerate(reader.tables(board.get("starts", []), where, ("x", "y", "heading_deg"))):
        at = (*where, i)
        x, y = reader.number(item, at, "x"), reader.number(item, at, "y")
        heading = math.radians(reader.number(item, at, "heading_deg", 0))
        starts.append(reader.made(at, item, sim.Pose, x, y, heading))
    return starts


def _wheels(reader, robot):
    where = ("robot", "wheels")
    wheels = reader.table(robot["wheels"], where,
                          ("layout", "left_port", "right_port", "left_reversed", "right_reversed", "ports", "reversed"))
    layout = reader.text(wheels, where, "layout", "two")
    if layout == "two":
        ports = [reader.integer(wheels, where, key, default) for key, default in (("left_port", 0), ("right_port", 1))]
        flags = [reader.flag(wheels, where, key) for key in ("left_reversed", "right_reversed")]
        return reader.made(where, wheels, sim.TwoWheel, *ports, *flags)
    if layout == "four":
        ports = wheels.get("ports", [0, 1, 2, 3])
        reversed_ = wheels.get("reversed", [False] * 4)
        if not (isinstance(ports, list)
                and all(isinstance(p, int) and not isinstance(p, bool) and _INT_LOW <= p <= _INT_HIGH for p in ports)):
            reader.fail((*where, "ports"), f"must be a list of 4 motor ports, not {ports!r}")
        if not (isinstance(reversed_, list) and all(isinstance(r, bool) for r in reversed_)):
            reader.fail((*where, "reversed"), f"must be a list of 4 true/false, not {reversed_!r}")
        return reader.made(where, wheels, sim.FourWheel, ports, reversed_)
    reader.fail((*where, "layout"), f'must be "two" or "four", not {layout!r}')


def _sensor(reader, item, at):
    kind = reader.text(item, at, "kind")
    port = reader.integer(item, at, "port")
    place = {"x": reader.number(item, at, "x", 0), "y": reader.number(item, at, "y", 0),
             "name": reader.text(item, at, "name", "")}
    if "noise" in item:
        place["noise"] = reader.number(item, at, "noise")
    if kind == "line":
        for key in ("angle_deg", "range"):
            if key in item:
                reader.fail((*at, key), "a line sensor looks straight down: only a distance sensor has it")
        return reader.made(at, item, sim.LineSensor, port, **place)
    if kind == "distance":
        angle = math.radians(reader.number(item, at, "angle_deg", 0))
        extra = {} if "range" not in item else {"range": reader.number(item, at, "range")}
        return reader.made(at, item, sim.DistanceSensor, port, angle=angle, **place, **extra)
    reader.fail((*at, "kind"), f'must be "line" or "distance", not {kind!r}')


_BUMP_ENDS = ("x1", "y1", "x2", "y2")
_BUMP_SIDES = ("front", "rear", "left", "right")


def _bumper(reader, item, at):
    port = reader.integer(item, at, "port")
    name = reader.text(item, at, "name", "")
    if "side" in item:
        for key in _BUMP_ENDS:
            if key in item:
                reader.fail((*at, key), "a bump sensor takes either a side or its ends x1, y1, x2, y2, not both")
        side = reader.text(item, at, "side")
        if side not in _BUMP_SIDES:
            reader.fail((*at, "side"), f'must be "front", "rear", "left" or "right", not {side!r}')
        return reader.made(at, item, getattr(sim.BumpSensor, side), port, name=name)
    ends = [reader.number(item, at, key) for key in _BUMP_ENDS]
    return reader.made(at, item, sim.BumpSensor, port, *ends, name=name)


def _bumpers(reader, robot, where, kwargs):
    """The bump sensors of the robot described by `kwargs`, each checked against its
    footprint alone first, so a stretch off the outline is told as a fault of its own entry."""
    items = reader.tables(robot.get("bumpers", []), (*where, "bumpers"), ("port", "side", *_BUMP_ENDS, "name"))
    bumpers = [_bumper(reader, item, (*where, "bumpers", i)) for i, item in enumerate(items)]
    for i, (item, bumper) in enumerate(zip(items, bumpers)):
        reader.made((*where, "bumpers", i), {}, sim.Robot, **kwargs, bumpers=[bumper])
    for i, item in enumerate(items):  # with the ones before it: a port taken twice is told at the second
        reader.made((*where, "bumpers", i), item, sim.Robot, **kwargs, bumpers=bumpers[:i + 1])
    return bumpers


def _robot(reader, board):
    where = ("robot",)
    numbers = _robot_number_fields()
    robot = reader.table(board.get("robot", {}), where, ("name", "wheels", "sensors", "bumpers", *numbers))
    kwargs = {key: reader.number(robot, where, key) for key in numbers if key in robot}
    if "name" in robot:
        kwargs["name"] = reader.text(robot, where, "name")
    if "wheels" in robot:
        kwargs["wheels"] = _wheels(reader, robot)
    sensors = reader.tables(robot.get("sensors", []), (*where, "sensors"),
                            ("kind", "port", "x", "y", "angle_deg", "range", "noise", "name"))
    kwargs["sensors"] = [_sensor(reader, item, (*where, "sensors", i)) for i, item in enumerate(sensors)]
    made = reader.made(where, robot, sim.Robot, **(kwargs | {"sensors": []}))
    for i, item in enumerate(sensors):  # with the sensors before it: a port taken twice is told at the second
        made = reader.made((*where, "sensors", i), item, sim.Robot, **(kwargs | {"sensors": kwargs["sensors"][:i + 1]}))
    if "bumpers" not in robot:
        return made
    return reader.made(where, {}, sim.Robot, **kwargs, bumpers=_bumpers(reader, robot, where, kwargs))


def load_board(path):
    """Reads the board file at `path` (TOML): the arena with its walls, floor lines and
    objects, the start poses and the robot. Raises BoardError (a ValueError) naming the file, the line and
    the field of a fault, FileNotFoundError for a missing file."""
    path = Path(os.fspath(path))
    data = path.read_bytes()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        line = data.count(b"\n", 0, error.start) + 1
        where = _field_on(field_lines(data.decode("utf-8", errors="replace")), line)
        raise BoardError(path, line, _field_text(where) if where else None,
                         f"not UTF-8 text (byte 0x{data[error.start]:02x})") from None
    try:
        board = tomllib.loads(text)
    except tomllib.TOMLDecodeError as error:
        at = re.search(r"\(at line (\d+), column \d+\)", str(error))
        message = re.sub(r"\s*\(at line \d+, column \d+\)", "", str(error))
        raise BoardError(path, int(at[1]) if at else None, None, message) from None
    except RecursionError:
        line = _deepest_line(text)
        where = _field_on(field_lines(text), line)
        raise BoardError(path, line, _field_text(where) if where else None, "nested too deeply") from None
    reader = _Reader(path, text)
    reader.table(board, (), ("name", "arena", "walls", "lines", "objects", "starts", "robot"))
    name = reader.text(board, (), "name", path.stem)
    world, shape_fields = _world(reader, board)
    robot = _robot(reader, board)
    starts = _starts(reader, board)
    _check_starts(reader, robot, world, shape_fields, starts)
    return Board(name=name, world=world, robot=robot, starts=starts, path=path)
