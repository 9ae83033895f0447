"""A robot program on the simulated platform: the line follower (line_follow.py) on the
line of boards/line_follow.toml, on virtual time, with its progress printed as it goes
and a picture of where it went.

    ./dev demo [PATH]

PATH is a directory for the picture, or a file name whose stem the pictures take; the
default is sim-line-follow in the working directory. The picture is written as SVG,
and as PNG as well when matplotlib is importable.
"""

import importlib.util
import math
import pathlib
import sys

from devio import sim

HERE = pathlib.Path(__file__).resolve().parent
PROGRAM = HERE / "line_follow.py"
BOARD = HERE / "boards" / "line_follow.toml"

DEFAULT_NAME = "sim-line-follow"
REPORT_EVERY_S = 1.0


def picture_stem(argument):
    if argument is None:
        return pathlib.Path.cwd() / DEFAULT_NAME
    path = pathlib.Path(argument)
    if path.is_dir():
        return path / DEFAULT_NAME
    return path.with_suffix("") if path.suffix.lower() in (".svg", ".png") else path


def main(argv):
    stem = picture_stem(argv[1] if len(argv) > 1 else None)
    next_report = 0.0

    def report(simulator):
        nonlocal next_report
        if simulator.clock.now + 1e-9 < next_report:
            return
        next_report += REPORT_EVERY_S
        pose = simulator.pose
        left, right = simulator.wheel_rates
        print(f"t={simulator.clock.now:5.1f} s  x={pose.x:6.1f} cm  y={pose.y:6.1f} cm  "
              f"heading={math.degrees(pose.heading):5.0f} deg  wheels {left:5.1f} {right:5.1f} rad/s", flush=True)

    print("following the line on a virtual clock ...", flush=True)
    board = sim.load_board(BOARD)
    result = sim.run(PROGRAM, board=board, progress=report)
    if not result.success:
        print(f"the line follower failed: {result.error or result.outcome}", file=sys.stderr)
        return 1
    simulator, end, line_end = result.simulator, result.end_pose, board.world.shapes[-1]
    gap = math.hypot(end.x - line_end.x2, end.y - line_end.y2)
    print(f"line followed to its end: stopped {gap:.1f} cm from it after {result.sim_seconds:.1f} simulated s")

    stem.parent.mkdir(parents=True, exist_ok=True)
    print("picture:", simulator.save_picture(stem.with_suffix(".svg").resolve()))
    if importlib.util.find_spec("matplotlib") is not None:
        print("picture:", simulator.save_picture(stem.with_suffix(".png").resolve()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
