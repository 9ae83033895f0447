"""python -m devio.sim COMMAND ...: the simulator's command line.

Every module of devio.sim._commands is a command, so a new one needs no change here.
"""

import argparse
import importlib
import pkgutil
import sys

import devio
from devio.sim import _commands as commands

LOG_LEVELS = ("trace", "debug", "info", "warning", "error", "critical", "off")


def parser() -> argparse.ArgumentParser:
    top = argparse.ArgumentParser(prog="python -m devio.sim",
                                  description="Run robot programs on the drive simulator.")
    top.add_argument("--log-level", choices=LOG_LEVELS, default="warning",
                     help="the least level of log line shown on the console (default warning); "
                          "the log file keeps every line")
    sub = top.add_subparsers(dest="command", metavar="COMMAND", required=True)
    for info in sorted(pkgutil.iter_modules(commands.__path__), key=lambda m: m.name):
        command = importlib.import_module(f"{commands.__name__}.{info.name}")
        command.configure(sub.add_parser(info.name, help=command.HELP, description=command.HELP))
        sub.choices[info.name].set_defaults(main=command.main)
    return top


def main(argv: list[str] | None = None, command_line: argparse.ArgumentParser | None = None) -> int:
    """Runs the command `argv` (default: this process's arguments); `command_line` is a
    parser() made before, which a process that runs many commands makes once."""
    # Quiet from the start, so that nothing logged while the arguments are read shows.
    devio.set_console_log_level("warning")
    args = (command_line or parser()).parse_args(argv)
    devio.set_console_log_level(args.log_level)
    return args.main(args)


if __name__ == "__main__":
    sys.exit(main())
