"""Replays of a run: one self-contained HTML page that animates what the simulator's
timeline recorded, over the simulator's own picture.

The page carries everything inline (the picture as SVG, the timeline as JSON, the
script); its content security policy lets it fetch nothing.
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


def _timeline(simulator):
    robot = simulator.robot
    samples = simulator.timeline
    # The ports that drive wheels, and any other that was commanded.
    ports = sorted(set(robot.wheels.ports) |
                   {port for port in range(4) if any(s.motor_rates[port] for s in samples)})
    sensors = robot.sensors
    return {
        "robot": {
            "length": robot.footprint_length, "width": robot.footprint_width,
            "pivot_x": robot.pivot_x, "pivot_y": robot.pivot_y, "max_wheel_rate": robot.max_wheel_rate,
            "sensors": [{"port": s.port, "kind": s.kind.name.lower(), "name": s.name,
                         "x": s.x, "y": s.y, "angle": s.angle} for s in sensors],
        },
        "t": [round(s.time, 4) for s in samples],
        "x": [_number(s.pose.x, 2) for s in samples],
        "y": [_number(s.pose.y, 2) for s in samples],
        "heading": [_number(s.pose.heading, 4) for s in samples],
        "motors": {port: [_number(s.motor_rates[port], 3) for s in samples] for port in ports},
        "readings": {s.port: [sample.readings.get(s.port) for sample in samples] for s in sensors},
        "reaches": {s.port: [_number(sample.reaches.get(s.port, 0.0), 2) for sample in samples] for s in sensors},
        "objects": _objects(simulator, samples),
    }


def _objects(simulator, samples):
    """Each object's size and shape, and its pose at every sample."""
    return [{"name": o.name, "shape": o.shape.name.lower(), "length": o.length, "width": o.width, "moving": o.moving,
             "x": [_number(s.objects[k].x, 2) for s in samples],
             "y": [_number(s.objects[k].y, 2) for s in samples],
             "heading": [_number(s.objects[k].heading, 4) for s in samples]}
            for k, o in enumerate(simulator.world.objects)]


def _contacts(simulator):
    """[time, x, y] of each start of a wall contact, oldest first."""
    return [[round(e.time, 4), _number(e.x, 2), _number(e.y, 2)] for e in simulator.contact_events]


def replay_html(simulator):
    """One self-contained HTML page (inline SVG and script; no network, no external script or font)
    that replays the simulator's timeline: play and pause, a time slider, playback speed, the
    footprint, the sensor rays with their readings, the trail so far, the objects with the paths
    they took so far and the motor commands over time."""
    picture, colours = _background(simulator)
    data = {"name": simulator.robot.name, "colours": colours or ["#1f77b4"], "contacts": _contacts(simulator),
            **_timeline(simulator)}
    # "<" escaped, so no text in the data can end the script element early.
    text = json.dumps(data, separators=(",", ":"), ensure_ascii=False, allow_nan=False).replace("<", "\\u003c")
    # Next to this file: devio.sim is a native module, which importlib.resources cannot read from.
    template = pathlib.Path(__file__).with_name("_replay.html").read_text(encoding="utf-8")
    parts = {"{{picture}}": picture, "{{data}}": text}
    return re.sub(r"\{\{(picture|data)\}\}", lambda m: parts[m.group(0)], template)


def save_replay(simulator, path):
    """Writes replay_html(simulator) to `path` (UTF-8) and returns `path`."""
    with open(os.fspath(path), "w", encoding="utf-8") as out:
        out.write(replay_html(simulator))
    return path
