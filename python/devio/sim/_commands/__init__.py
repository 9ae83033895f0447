"""The commands of `python -m devio.sim`, one module each (the module's name is the command's).

A command module has `HELP` (one line for --help), `configure(parser)` to add its
arguments to its argparse sub-parser, and `main(args) -> int` returning the exit status.
"""
