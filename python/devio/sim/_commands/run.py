"""python -m devio.sim run PROGRAM.py: one run of a robot program on the simulator."""

import argparse
import math
import os
import sys

HELP = "run a robot program on the simulator, on virtual time, and summarise the run"

# The environment variable through which a sweep hands a run the read end of its lifeline.
LIFELINE = "DEVIO_SIM_LIFELINE"


def start_pose(text):
    """X,Y,HEADING_DEG (cm, cm, degrees) -> devio.sim.Pose."""
    from devio import sim

    try:
        x, y, heading = (float(part) for part in text.split(","))
        return sim.Pose(x, y, math.radians(heading))
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected X,Y,HEADING_DEG in cm, cm and degrees, got {text!r}") from None


def param_value(text):
    """NAME=VALUE, the value read as devio.sim._params.parse_value reads it."""
    from devio.sim._params import parse_value

    name, equals, value = text.partition("=")
    if not equals or not name:
        raise argparse.ArgumentTypeError(f"expected NAME=VALUE, got {text!r}")
    return name, parse_value(value)


def digital_ports(text):
    """0,3 -> [0, 3]: digital ports 0-15."""
    try:
        ports = [int(part) for part in text.split(",")]
    except ValueError:
        ports = None
    if not ports or not all(0 <= port <= 15 for port in ports):
        raise argparse.ArgumentTypeError(f"expected digital ports 0-15 separated by commas, got {text!r}")
    return ports


def add_live_arguments(parser):
    """Where the live view listens. (Set up for every `python -m devio.sim`, each run of a
    sweep too: the server itself loads only for a live run.)"""
    parser.add_argument("--host", default="127.0.0.1", metavar="ADDRESS",
                        help="address the live view listens on (default 127.0.0.1, this machine only); "
                             "any other needs the token in the printed URL")
    parser.add_argument("--port", type=int, default=0, metavar="N", help="port of the live view (default: any free)")


def configure(parser):
    parser.add_argument("program", metavar="PROGRAM.py", help="the robot program, run as its own __main__")
    parser.add_argument("--world", metavar="BOARD.toml", help="board file: arena, walls, lines, start poses, robot")
    parser.add_argument("--seconds", type=float, default=60.0, metavar="S",
                        help="simulated seconds before the run is stopped (default 60)")
    parser.add_argument("--seed", type=int, default=0, metavar="N", help="seed of the sensor and BEMF noise")
    parser.add_argument("--start", type=start_pose, metavar="X,Y,HEADING_DEG",
                        help="start pose (default: the board's first, or 0,0,0)")
    parser.add_argument("--param", type=param_value, action="append", default=[], metavar="NAME=VALUE",
                        help="a parameter the program reads with devio.sim.param(NAME): true or false, a number, or a text "
                             "(in double quotes if it reads as one of those); repeatable")
    parser.add_argument("--picture", metavar="out.svg", help="write the picture of the run (.svg, or .png)")
    parser.add_argument("--replay", metavar="out.html", help="write the replay of the run, one HTML file")
    parser.add_argument("--result", metavar="out.json", help="write the result as JSON")
    parser.add_argument("--quiet", action="store_true", help="no progress and no summary")
    parser.add_argument("--live", action="store_true",
                        help="watch the run in a browser while it runs, at --pace times real time; "
                             "the page becomes the replay at the end")
    parser.add_argument("--teleop", type=digital_ports, nargs="?", const=list(range(16)), metavar="PORTS",
                        help="watch live, with buttons on the page that play these digital inputs of the program "
                             "(e.g. 0,3; default all)")
    add_live_arguments(parser)
    parser.add_argument("--pace", type=float, default=1.0, metavar="N",
                        help="with --live, simulated seconds per real second (default 1: real time)")


def summary(result):
    pose = result.end_pose
    lines = [
        f"outcome        {result.outcome}" + ("" if result.success else " (failed)"),
        f"simulated time {result.sim_seconds:.2f} s",
        f"distance       {result.distance_cm:.1f} cm",
        f"wall contacts  {result.wall_contacts}",
        f"end pose       x={pose.x:.1f} cm  y={pose.y:.1f} cm  heading={math.degrees(pose.heading):.1f} deg",
    ]
    for o in result.objects:
        label = f"{o['shape']} {o['name']}".strip()
        lines.append(f"{label:<14} x={o['x']:.1f} cm  y={o['y']:.1f} cm  heading={o['heading_deg']:.1f} deg")
    if result.score is not None:
        lines.append(f"score          {result.score:g}")
    if result.error:
        lines.append(f"error          {result.error}")
    return "\n".join(lines)


def _end_with_the_sweep():
    """In a sweep's run: a thread that waits on the lifeline pipe the sweep's worker holds
    the other end of (see _sweep_task.run_task), and ends this run's whole process group
    when the worker is gone, however it went."""
    fd = os.environ.pop(LIFELINE, None)
    if fd is None:
        return
    import signal
    import threading

    def watch():
        try:
            while os.read(int(fd), 1):
                pass
        except OSError:
            pass
        os.killpg(os.getpgrp(), signal.SIGKILL)

    threading.Thread(target=watch, name="devio-sweep-lifeline", daemon=True).start()


PICTURE_SUFFIXES = (".svg", ".png")


def resolve_outputs(args):
    """Makes --picture, --replay and --result absolute paths before the program runs (it
    may change the working folder); ValueError for one that could not be written."""
    for option in ("picture", "replay", "result"):
        given = getattr(args, option)
        if given is None:
            continue
        path = os.path.abspath(given)
        if not os.path.isdir(os.path.dirname(path)):
            raise ValueError(f"--{option} {given}: no folder {os.path.dirname(path)}")
        if os.path.isdir(path):
            raise ValueError(f"--{option} {given}: a folder, not a file")
        setattr(args, option, path)
    if args.picture is not None:
        suffix = os.path.splitext(args.picture)[1].lower()
        if suffix not in PICTURE_SUFFIXES:
            raise ValueError(f"--picture: a picture is saved as .svg or .png, not '{suffix}'")
        import importlib.util

        if suffix == ".png" and importlib.util.find_spec("matplotlib") is None:
            raise ValueError("--picture: a PNG picture needs matplotlib; save it as .svg instead")


def main(args):
    from devio.sim._params import json_ready
    from devio.sim._progress import progress_reporter
    from devio.sim._runner import run

    _end_with_the_sweep()
    board = None
    try:
        resolve_outputs(args)
        if args.world:  # the board reader loads only for a run that reads a board
            from devio.sim._board import load_board

            board = load_board(args.world)
    except (OSError, ValueError) as error:  # a BoardError is a ValueError
        print(f"python -m devio.sim run: error: {error}", file=sys.stderr)
        return 2
    live = False
    if args.live or args.teleop is not None:
        from devio.sim._live import LiveView, announce

        live = LiveView(args.host, args.port, on_ready=announce, teleop=args.teleop or ())
    try:
        with progress_reporter(args.seconds, quiet=args.quiet) as progress:
            result = run(args.program, board=board, start=args.start, seconds=args.seconds, seed=args.seed,
                         params=dict(args.param), progress=progress, live=live, pace=args.pace)
    except (FileNotFoundError, ValueError) as error:  # the program's own errors are in the result
        print(f"python -m devio.sim run: error: {error}", file=sys.stderr)
        return 2
    if result.traceback:
        print(result.traceback, file=sys.stderr, end="")
    elif result.error:  # an exit with a message, which Python would print
        print(result.error, file=sys.stderr)
    if not args.quiet:
        print(summary(result))
    if args.result:
        import json

        with open(args.result, "w", encoding="utf-8") as out:
            json.dump(json_ready(result.to_dict()), out, indent=1, allow_nan=False)
            out.write("\n")
    for option, save in ((args.picture, result.save_picture), (args.replay, result.save_replay)):
        if option:
            save(option)
            if not args.quiet:
                print(f"wrote {option}")
    return 0 if result.success else 1
