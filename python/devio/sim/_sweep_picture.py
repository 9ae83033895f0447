"""One SVG picture of a whole sweep: the board's arena, walls and floor lines and objects
where they start, every run's trail over them (successes in blue, failures in red and on
top), and where each run ended, with its objects.

Drawn in world centimetres with y up, like the simulator's own picture, with a scale bar.
"""

import itertools
import math
import re
from collections.abc import Iterator
from xml.sax.saxutils import escape

SUCCESS = "#2f6fb0"
FAILURE = "#d1332e"


# What XML 1.0 cannot hold in a text, even escaped: control characters but tab, line feed
# and carriage return, lone surrogates, and U+FFFE and U+FFFF.
_NOT_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ud800-\udfff\ufffe\uffff]")


def _xml_text(text: str) -> str:
    """`text` escaped for XML, each character XML cannot hold written as its escape (\\x01)."""
    return escape(_NOT_XML.sub(lambda found: ascii(found[0])[1:-1], text))


def _world(board: str | None):
    if board is None:
        return None
    from devio.sim._board import load_board

    return load_board(board).world


def _bounds(points):
    """(x0, y0, x1, y1) around `points`, read once (an iterator will do)."""
    x0 = y0 = math.inf
    x1 = y1 = -math.inf
    for x, y, *_ in points:
        x0, y0, x1, y1 = min(x0, x), min(y0, y), max(x1, x), max(y1, y)
    return (x0, y0, x1, y1) if x0 <= x1 else (-50.0, -50.0, 50.0, 50.0)


def _scale_bar_cm(span: float) -> int:
    """The largest of 1, 2, 5, 10, 20, 50, ... cm that fits in a fifth of the picture."""
    bar = 1
    for step in (2, 2.5, 2) * 6:
        if bar * step > span / 5:
            break
        bar = int(bar * step)
    return bar


def svg_lines(runs, board: str | None, world=None) -> Iterator[str]:
    """The picture, line by line; `world` (a devio.sim.World) when the caller has the board
    read already. `runs` is read three times (the frame, then successes, then failures)
    and no trail is held longer than it takes to draw it."""
    world = world if world is not None else _world(board)
    shapes = list(world.shapes) if world else []
    corners = [(s.x1, s.y1) for s in shapes] + [(s.x2, s.y2) for s in shapes]
    if world and world.width > 0 and world.height > 0:
        corners += [(0.0, 0.0), (world.width, world.height)]
    x0, y0, x1, y1 = _bounds(itertools.chain(corners, (p for run in runs for p in run.trail)))
    margin = max(5.0, 0.05 * max(x1 - x0, y1 - y0))
    x0, y0, x1, y1 = x0 - margin, y0 - margin, x1 + margin, y1 + margin
    width, height = x1 - x0, y1 - y0
    line = max(width, height) / 400  # stroke widths in cm that read at any arena size

    yield (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="{x0:.2f} {-y1:.2f} {width:.2f} {height:.2f}" '
           f'width="{min(1000, 10 * width):.0f}" height="{min(1000, 10 * width) * height / width:.0f}">')
    yield f'<rect x="{x0:.2f}" y="{-y1:.2f}" width="{width:.2f}" height="{height:.2f}" fill="white"/>'
    yield '<g transform="scale(1,-1)">'
    if world and world.width > 0 and world.height > 0:
        yield (f'<rect class="arena" x="0" y="0" width="{world.width:g}" height="{world.height:g}" '
               f'fill="#f7f7f2" stroke="#333" stroke-width="{3 * line:.3f}"/>')
    for shape in shapes:
        wall = shape.kind.name == "WALL"
        yield (f'<line class="{"wall" if wall else "line"}" x1="{shape.x1:g}" y1="{shape.y1:g}" '
               f'x2="{shape.x2:g}" y2="{shape.y2:g}" stroke="{"#333" if wall else "#111"}" '
               f'stroke-width="{3 * line if wall else shape.thickness:.3f}" stroke-linecap="round"/>')
    objects = list(getattr(world, "objects", None) or []) if world else []
    for thing in objects:
        yield _object_outline(thing, thing.x, thing.y, thing.heading, 'class="object" fill="#e4ddd0" stroke="#777"',
                              line)
    # Successes first, so every failure stays visible on top of them.
    failed = 0
    for success in (True, False):
        for run in runs:
            if run.success != success:
                continue
            failed += not success
            yield from _run_lines(run, line, objects)
    yield "</g>"
    bar = _scale_bar_cm(width)
    bx, by = x0 + margin / 2, -y0 - margin / 2
    yield (f'<g class="scale"><line x1="{bx:.2f}" y1="{by:.2f}" x2="{bx + bar:.2f}" y2="{by:.2f}" '
           f'stroke="black" stroke-width="{line:.3f}"/><text x="{bx:.2f}" y="{by - line * 2:.2f}" '
           f'font-size="{margin / 3:.2f}" font-family="sans-serif">{bar} cm</text></g>')
    yield (f'<text class="legend" x="{bx:.2f}" y="{-y1 + margin * 0.6:.2f}" font-size="{margin / 3:.2f}" '
           f'font-family="sans-serif">{len(runs)} runs: <tspan fill="{SUCCESS}">{len(runs) - failed} succeeded'
           f'</tspan>, <tspan fill="{FAILURE}">{failed} failed</tspan></text>')
    yield "</svg>"


def _object_outline(thing, x: float, y: float, heading: float, style: str, line: float) -> str:
    """A box's rectangle or a cylinder's circle at (x, y) cm, heading in radians."""
    if thing.shape.name == "CYLINDER":
        return f'<circle cx="{x:.2f}" cy="{y:.2f}" r="{thing.width / 2:.2f}" {style} stroke-width="{line:.3f}"/>'
    c, s = math.cos(heading), math.sin(heading)
    a, b = thing.length / 2, thing.width / 2
    corners = " ".join(f"{x + c * u - s * v:.2f},{y + s * u + c * v:.2f}"
                       for u, v in ((a, b), (-a, b), (-a, -b), (a, -b)))
    return f'<polygon points="{corners}" {style} stroke-width="{line:.3f}"/>'


def _run_lines(run, line: float, objects=()) -> Iterator[str]:
    colour = SUCCESS if run.success else FAILURE
    label = _xml_text(" ".join([f"seed {run.seed}", *(f"{k}={v}" for k, v in run.params.items())])
                      + f": {run.outcome}")
    yield f'<g class="{"success" if run.success else "failure"}" data-seed="{run.seed}"><title>{label}</title>'
    trail = run.trail
    if len(trail) > 1:
        points = " ".join(f"{p[0]:.1f},{p[1]:.1f}" for p in trail)
        yield (f'<polyline points="{points}" fill="none" stroke="{colour}" stroke-opacity="0.45" '
               f'stroke-width="{line:.3f}" stroke-linejoin="round"/>')
    end = (run.end_pose["x"], run.end_pose["y"]) if run.end_pose else (trail[-1][:2] if trail else None)
    if end:
        yield f'<circle cx="{end[0]:.1f}" cy="{end[1]:.1f}" r="{2 * line:.3f}" fill="{colour}"/>'
    # Where the run left each object, outlined in its colour.
    for thing, at in zip(objects, run.objects or []):
        if at.get("x") is not None and at.get("y") is not None:
            yield _object_outline(thing, at["x"], at["y"], math.radians(at.get("heading_deg") or 0.0),
                                  f'fill="none" stroke="{colour}" stroke-opacity="0.6"', line)
    yield "</g>"
