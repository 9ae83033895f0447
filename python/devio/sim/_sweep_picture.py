"""One SVG picture of a whole sweep: the board's arena, walls and floor lines, every run's
trail over them (successes in blue, failures in red and on top), and where each run ended.

Drawn in world centimetres with y up, like the simulator's own picture, with a scale bar.
"""

from xml.sax.saxutils import escape

SUCCESS = "#2f6fb0"
FAILURE = "#d1332e"


def _world(board: str | None):
    if board is None:
        return None
    from devio.sim._board import load_board

    return load_board(board).world


def _bounds(points):
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (min(xs), min(ys), max(xs), max(ys)) if xs else (-50.0, -50.0, 50.0, 50.0)


def _scale_bar_cm(span: float) -> int:
    """The largest of 1, 2, 5, 10, 20, 50, ... cm that fits in a fifth of the picture."""
    bar = 1
    for step in (2, 2.5, 2) * 6:
        if bar * step > span / 5:
            break
        bar = int(bar * step)
    return bar


def trails_svg(runs, board: str | None) -> str:
    world = _world(board)
    shapes = list(world.shapes) if world else []
    corners = [(s.x1, s.y1) for s in shapes] + [(s.x2, s.y2) for s in shapes]
    if world and world.width > 0 and world.height > 0:
        corners += [(0.0, 0.0), (world.width, world.height)]
    trails = [(run, [tuple(p[:2]) for p in run.trail]) for run in runs]
    x0, y0, x1, y1 = _bounds(corners + [p for _, trail in trails for p in trail])
    margin = max(5.0, 0.05 * max(x1 - x0, y1 - y0))
    x0, y0, x1, y1 = x0 - margin, y0 - margin, x1 + margin, y1 + margin
    width, height = x1 - x0, y1 - y0
    line = max(width, height) / 400  # stroke widths in cm that read at any arena size

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="{x0:.2f} {-y1:.2f} {width:.2f} {height:.2f}" '
           f'width="{min(1000, 10 * width):.0f}" height="{min(1000, 10 * width) * height / width:.0f}">',
           f'<rect x="{x0:.2f}" y="{-y1:.2f}" width="{width:.2f}" height="{height:.2f}" fill="white"/>',
           '<g transform="scale(1,-1)">']
    if world and world.width > 0 and world.height > 0:
        out.append(f'<rect class="arena" x="0" y="0" width="{world.width:g}" height="{world.height:g}" '
                   f'fill="#f7f7f2" stroke="#333" stroke-width="{3 * line:.3f}"/>')
    for shape in shapes:
        wall = shape.kind.name == "WALL"
        out.append(f'<line class="{"wall" if wall else "line"}" x1="{shape.x1:g}" y1="{shape.y1:g}" '
                   f'x2="{shape.x2:g}" y2="{shape.y2:g}" stroke="{"#333" if wall else "#111"}" '
                   f'stroke-width="{3 * line if wall else shape.thickness:.3f}" stroke-linecap="round"/>')
    # Successes first, so every failure stays visible on top of them.
    for run, trail in sorted(trails, key=lambda item: item[0].success, reverse=True):
        colour = SUCCESS if run.success else FAILURE
        label = escape(" ".join([f"seed {run.seed}", *(f"{k}={v}" for k, v in run.params.items())]) + f": {run.outcome}")
        out.append(f'<g class="{"success" if run.success else "failure"}" data-seed="{run.seed}"><title>{label}</title>')
        if len(trail) > 1:
            points = " ".join(f"{x:.1f},{y:.1f}" for x, y in trail)
            out.append(f'<polyline points="{points}" fill="none" stroke="{colour}" stroke-opacity="0.45" '
                       f'stroke-width="{line:.3f}" stroke-linejoin="round"/>')
        end = (run.end_pose["x"], run.end_pose["y"]) if run.end_pose else (trail[-1] if trail else None)
        if end:
            out.append(f'<circle cx="{end[0]:.1f}" cy="{end[1]:.1f}" r="{2 * line:.3f}" fill="{colour}"/>')
        out.append("</g>")
    out.append("</g>")
    bar = _scale_bar_cm(width)
    bx, by = x0 + margin / 2, -y0 - margin / 2
    out.append(f'<g class="scale"><line x1="{bx:.2f}" y1="{by:.2f}" x2="{bx + bar:.2f}" y2="{by:.2f}" '
               f'stroke="black" stroke-width="{line:.3f}"/><text x="{bx:.2f}" y="{by - line * 2:.2f}" '
               f'font-size="{margin / 3:.2f}" font-family="sans-serif">{bar} cm</text></g>')
    failed = sum(not run.success for run in runs)
    out.append(f'<text class="legend" x="{bx:.2f}" y="{-y1 + margin * 0.6:.2f}" font-size="{margin / 3:.2f}" '
               f'font-family="sans-serif">{len(runs)} runs: <tspan fill="{SUCCESS}">{len(runs) - failed} succeeded'
               f'</tspan>, <tspan fill="{FAILURE}">{failed} failed</tspan></text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"
