"""Replays of a run: one self-contained HTML page that animates what the simulator's
timeline recorded, over the simulator's own picture, with charts of the motors, the
IMU, the encoders, the digital inputs and the program's traces, and a list of events.

The page carries everything inline (the picture as SVG, the timeline as JSON, the
script); its content security policy lets it fetch nothing. The live view serves the
same page and feeds it samples as they happen (see _live).
"""

import json
import math
import os
import pathlib
import re

# Marks of the picture that show the end of the run; the replay draws them as time goes.
LIVE = frozenset({"caption", "trail", "contact", "footprint", "heading", "pose", "sensor", "ray", "object",
                  "object-path"})
MARK = re.compile(r'<\w+ class="(?P<role>[^"]*)"')
STROKE = re.compile(r' stroke="([^"]*)"')
MOTOR_PORTS = 4


def _number(value, digits):
    """Rounded for a small file; None (JSON null) where a runaway robot left no number."""
    return round(value, digits) if math.isfinite(value) else None


def _background(simulator):
    """The simulator's picture without its live marks, and the trail's time colours.

    The picture has one element per line, its role as its class: lines are dropped whole."""
    kept, colours = [], []
    for line in simulator.svg().splitlines():
        role = MARK.match(line)
        if role and role["role"] == "trail":
            colours.append(STROKE.search(line)[1])
        if not (role and role["role"] in LIVE):
            kept.append(line)
    return "\n".join(kept), colours


def robot_data(simulator):
    """What the page needs of the robot and of the start the picture marks."""
    robot = simulator.robot
    start = simulator.start
    return {
        "name": robot.name,
        "robot": {
            "length": robot.footprint_length, "width": robot.footprint_width,
            "pivot_x": robot.pivot_x, "pivot_y": robot.pivot_y, "max_wheel_rate": robot.max_wheel_rate,
            "sensors": [{"port": s.port, "kind": s.kind.name.lower(), "name": s.name,
                         "x": s.x, "y": s.y, "angle": s.angle} for s in robot.sensors],
            "bumpers": [{"port": b.port, "name": b.name} for b in robot.bumpers],
        },
        "picture_start": [_number(start.x, 3), _number(start.y, 3), _number(start.heading, 5)],
        "object_shapes": [{"name": o.name, "shape": o.shape.name.lower(), "length": o.length, "width": o.width,
                           "moving": o.moving} for o in simulator.world.objects],
    }


# Each column of the timeline: its name in the page's data and how a sample gives it.
# A column by port is {port: [value per sample]}.
def _columns(robot):
    sensors = [s.port for s in robot.sensors]
    return {
        "t": lambda s: round(s.time, 4),
        "x": lambda s: _number(s.pose.x, 2),
        "y": lambda s: _number(s.pose.y, 2),
        "heading": lambda s: _number(s.pose.heading, 4),
        "imu": lambda s: _number(s.imu_heading, 4),
        "placed": lambda s: 1 if s.placed else 0,
        "motors": lambda s: {p: _number(s.command_rates[p], 3) for p in range(MOTOR_PORTS)},
        "wheels": lambda s: {p: _number(s.wheel_rates[p], 3) for p in range(MOTOR_PORTS)},
        "encoders": lambda s: {p: s.encoders[p] for p in range(MOTOR_PORTS)},
        "digital": lambda s: {p: int(v) for p, v in s.digital.items()},
        "readings": lambda s: {p: s.readings.get(p) for p in sensors},
        "reaches": lambda s: {p: _number(s.reaches.get(p, 0.0), 2) for p in sensors},
        "objects": lambda s: {k: [_number(o.x, 2), _number(o.y, 2), _number(o.heading, 4)]
                              for k, o in enumerate(s.objects)},
    }


def frame(simulator, sample, columns=None):
    """One sample as the page appends it: {column: value, or {port: value}}."""
    columns = columns or _columns(simulator.robot)
    return {name: value(sample) for name, value in columns.items()}


def _timeline(simulator):
    """The samples as columns, {port: [...]} where a column is by port; a port that
    answers in some samples only has None in the others."""
    columns = _columns(simulator.robot)
    samples = simulator.timeline
    frames = [frame(simulator, s, columns) for s in samples]
    out = {}
    for name in columns:
        if frames and isinstance(frames[0][name], dict):
            ports = sorted({p for f in frames for p in f[name]})
            out[name] = {p: [f[name].get(p) for f in frames] for p in ports}
        else:
            out[name] = [f[name] for f in frames]
    # Ports that drive wheels, and any other that was ever driven.
    used = set(simulator.robot.wheels.ports) | {p for p in range(MOTOR_PORTS)
                                                if any(out["motors"][p]) or any(out["wheels"][p])}
    for name in ("motors", "wheels", "encoders"):
        out[name] = {p: values for p, values in out[name].items() if p in used}
    return out


def _contacts(simulator):
    """[time, x, y] of each start of a wall contact, oldest first."""
    return [[round(e.time, 4), _number(e.x, 2), _number(e.y, 2)] for e in simulator.contact_events]


def _traces(traces):
    """{name: [[time, value], ...]} of (time, name, value) records."""
    out = {}
    for time, name, value in traces or ():
        out.setdefault(name, []).append([round(time, 4), None if value is None else _number(value, 5)])
    return out


def story(simulator, *, about=None, traces=None, events=None):
    """Everything the page shows of a run, as JSON-able values."""
    picture, colours = _background(simulator)
    data = {
        **robot_data(simulator),
        "about": dict(about or {}),
        "colours": colours or ["#1f77b4"],
        "contacts": _contacts(simulator),
        "traces": _traces(traces),
        "events": [[round(t, 4), kind, text] for t, kind, text in events or ()],
        **_timeline(simulator),
    }
    return picture, data


def page(picture, data, connect=False):
    """The page's HTML around `picture` (the SVG) and `data`; with `connect` its policy lets
    it talk to the server it came from (the live page), and to nothing else."""
    # "<" escaped, so no text in the data can end the script element early.
    text = json.dumps(data, separators=(",", ":"), ensure_ascii=False, allow_nan=False).replace("<", "\\u003c")
    # Next to this file: devio.sim is a native module, which importlib.resources cannot read from.
    template = pathlib.Path(__file__).with_name("_replay.html").read_text(encoding="utf-8")
    parts = {"{{picture}}": picture, "{{data}}": text, "{{connect}}": "; connect-src 'self'" if connect else ""}
    return re.sub(r"\{\{(picture|data|connect)\}\}", lambda m: parts[m.group(0)], template)


def replay_html(simulator, *, about=None, traces=None, events=None):
    """One self-contained HTML page (inline SVG and script; no network, no external script or font)
    that replays the simulator's timeline: play and pause, a time slider, playback speed up to 64×,
    the footprint with its heading arrow, the sensor rays with their readings, the trail so far
    (a placement as a jump), the objects with the paths they took so far, charts of the motor commands in effect and the wheel rates, the IMU's
    heading, the encoders, the digital inputs and the program's traces, and a list of events
    (contacts, presses, placements and `events`) to jump to. `about` ({"outcome", "error",
    "seed", "params", "test"}, any of them) goes into the title; `traces` are (time, name,
    value) records (see devio.sim.trace); `events` (time, kind, text) records."""
    return page(*story(simulator, about=about, traces=traces, events=events))


def save_replay(simulator, path, *, about=None, traces=None, events=None):
    """Writes replay_html(simulator, ...) to `path` (UTF-8) and returns `path`."""
    with open(os.fspath(path), "w", encoding="utf-8") as out:
        out.write(replay_html(simulator, about=about, traces=traces, events=events))
    return path
