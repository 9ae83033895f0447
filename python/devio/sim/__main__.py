"""python -m devio.sim COMMAND ...: the simulator's command line.

Every module of devio.sim._commands is a command, so a new one needs no change here.
"""

import argparse
import importlib
import pkgutil
import sys

from devio.sim import _commands as commands


def parser() -> argparse.ArgumentParser:
    top = argparse.ArgumentParser(prog="python -m devio.sim",
                                  description="Run robot programs on the drive simulator.")
    sub = top.add_subparsers(dest="command", metavar="COMMAND", required=True)
    for info in sorted(pkgutil.iter_modules(commands.__path__), key=lambda m: m.name):
        command = importlib.import_module(f"{commands.__name__}.{info.name}")
        command.configure(sub.add_parser(info.name, help=command.HELP, description=command.HELP))
        sub.choices[info.name].set_defaults(main=command.main)
    return top


def main(argv: list[str] | None = None) -> int:
    args = parser().parse_args(argv)
    return args.main(args)


if __name__ == "__main__":
    sys.exit(main())
