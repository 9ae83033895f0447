"""python -m devio.sim sweep PROGRAM.py --world BOARD.toml --seeds N ...: many runs, a table and a summary."""

import argparse
import sys

HELP = "run a program over many seeds, start poses and parameter values, and summarise how often it works"


def _type(name):
    """An argparse type from the parser `name` of the sweep's plan, which raises ValueError,
    so that bad text is a usage error. The plan loads only when a sweep is parsed: every
    command's arguments are set up for each `python -m devio.sim`, each run of a sweep too."""

    def convert(text):
        from devio.sim import _sweep_plan

        try:
            return getattr(_sweep_plan, name)(text)
        except ValueError as error:
            raise argparse.ArgumentTypeError(str(error)) from None

    convert.__name__ = name
    return convert


def configure(parser: argparse.ArgumentParser) -> None:
    parser.add_argument("program", metavar="PROGRAM.py", help="the robot program")
    parser.add_argument("--world", metavar="BOARD.toml", help="the board: arena, robot and start poses")
    parser.add_argument("--seeds", type=_type("parse_count"), default=100, metavar="N",
                        help="run seeds 0 to N-1 (default 100) for every parameter combination")
    parser.add_argument("--start-jitter", type=_type("parse_pair"), metavar="CM,DEG",
                        help="move each run's start up to CM from the board's start and turn it up to DEG, "
                             "as the run's seed picks")
    parser.add_argument("--param", type=_type("parse_param"), action="append", default=[], metavar="NAME=VALUES",
                        help="a program parameter (devio.sim.params): START:STOP:COUNT, A,B,C or one value; "
                             "every combination of the given parameters is run")
    parser.add_argument("--seconds", type=float, default=60.0, metavar="S", help="simulated seconds per run (default 60)")
    parser.add_argument("--time-limit", type=float, metavar="S",
                        help="wall-clock seconds before a run counts as hung and is stopped (default 60 + --seconds)")
    parser.add_argument("--workers", type=_type("parse_count"), metavar="N",
                        help="runs at a time on this machine (default: one per core)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="run on the Dask cluster of this scheduler (tcp://host:8786) instead of this machine")
    parser.add_argument("--out", metavar="DIR", default="sweep",
                        help="folder for results.csv, results.jsonl (rows written as runs end), results.json, summary.txt "
                             "and trails.svg (default ./sweep)")
    parser.add_argument("--resume", action="store_true",
                        help="continue the same sweep stopped earlier in --out: keep its rows, make only the others")
    parser.add_argument("--quiet", action="store_true", help="no progress, only the summary")


def main(args) -> int:
    from devio.sim._sweep import sweep

    try:
        result = sweep(args.program, board=args.world, seeds=args.seeds, start_jitter=args.start_jitter,
                       params=dict(args.param), workers=args.workers, scheduler=args.scheduler,
                       seconds=args.seconds, time_limit=args.time_limit, out=args.out,
                       progress=False if args.quiet else None, resume=args.resume)
    except (OSError, ValueError, TypeError) as error:
        print(f"sweep: {error}".splitlines()[0], file=sys.stderr)
        return 2
    print(result.summary_text())
    print("written: " + ", ".join(str(path) for path in result.files.values()))
    if result.interrupted:
        return 130
    return 0 if result.successes == len(result.runs) else 1
