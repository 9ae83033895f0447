"""python -m devio.sim run PROGRAM.py: one run of a robot program on the simulator."""

import argparse
import math
import sys

HELP = "run a robot program on the simulator, on virtual time, and summarise the run"


def start_pose(text):
    """X,Y,HEADING_DEG (cm, cm, degrees) -> devio.sim.Pose."""
    from devio import sim

    try:
        x, y, heading = (float(part) for part in text.split(","))
        return sim.Pose(x, y, math.radians(heading))
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected X,Y,HEADING_DEG in cm, cm and degrees, got {text!r}") from None


def param_value(text):
    """NAME=VALUE, the value an int, else a float, else kept as text."""
    name, equals, value = text.partition("=")
    if not equals or not name:
        raise argparse.ArgumentTypeError(f"expected NAME=VALUE, got {text!r}")
    for kind in (int, float):
        try:
            return name, kind(value)
        except ValueError:
            pass
    return name, value


def configure(parser):
    parser.add_argument("program", metavar="PROGRAM.py", help="the robot program, run as its own __main__")
    parser.add_argument("--world", metavar="BOARD.toml", help="board file: arena, walls, lines, start poses, robot")
    parser.add_argument("--seconds", type=float, default=60.0, metavar="S",
                        help="simulated seconds before the run is stopped (default 60)")
    parser.add_argument("--seed", type=int, default=0, metavar="N", help="seed of the sensor and BEMF noise")
    parser.add_argument("--start", type=start_pose, metavar="X,Y,HEADING_DEG",
                        help="start pose (default: the board's first, or 0,0,0)")
    parser.add_argument("--param", type=param_value, action="append", default=[], metavar="NAME=VALUE",
                        help="a parameter the program reads with devio.sim.param(NAME); repeatable")
    parser.add_argument("--picture", metavar="out.svg", help="write the picture of the run (.svg, or .png)")
    parser.add_argument("--replay", metavar="out.html", help="write the replay of the run, one HTML file")
    parser.add_argument("--result", metavar="out.json", help="write the result as JSON")
    parser.add_argument("--quiet", action="store_true", help="no progress and no summary")


def summary(result):
    pose = result.end_pose
    lines = [
        f"outcome        {result.outcome}" + ("" if result.success else " (failed)"),
        f"simulated time {result.sim_seconds:.2f} s",
        f"distance       {result.distance_cm:.1f} cm",
        f"wall contacts  {result.wall_contacts}",
        f"end pose       x={pose.x:.1f} cm  y={pose.y:.1f} cm  heading={math.degrees(pose.heading):.1f} deg",
    ]
    if result.error:
        lines.append(f"error          {result.error}")
    return "\n".join(lines)


def main(args):
    from devio.sim._progress import progress_reporter
    from devio.sim._runner import run

    board = None
    if args.world:
        from devio.sim._board import BoardError, load_board

        try:
            board = load_board(args.world)
        except (BoardError, OSError) as error:
            print(f"python -m devio.sim run: error: {error}", file=sys.stderr)
            return 2
    try:
        with progress_reporter(args.seconds, quiet=args.quiet) as progress:
            result = run(args.program, board=board, start=args.start, seconds=args.seconds, seed=args.seed,
                             params=dict(args.param), progress=progress)
    except (FileNotFoundError, ValueError) as error:  # the program's own errors are in the result
        print(f"python -m devio.sim run: error: {error}", file=sys.stderr)
        return 2
    if result.traceback:
        print(result.traceback, file=sys.stderr, end="")
    if not args.quiet:
        print(summary(result))
    if args.result:
        import json

        with open(args.result, "w", encoding="utf-8") as out:
            json.dump(result.to_dict(), out, indent=1)
            out.write("\n")
    for option, save in ((args.picture, result.save_picture), (args.replay, result.save_replay)):
        if option:
            save(option)
            if not args.quiet:
                print(f"wrote {option}")
    return 0 if result.success else 1
