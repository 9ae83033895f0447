"""The names of devio.sim written in Python.

devio.sim is native; a name it lacks is looked up here on first use, so `import devio`
loads none of this. Each public name of the Python half is imported below and listed
in __all__, which devio.sim's __all__ and dir() (and so help) include.
"""

from devio.sim._board import Board, BoardError, load_board
from devio.sim._params import param, params
from devio.sim._replay import replay_html, save_replay
from devio.sim._runner import RunResult, run
from devio.sim._score import scoring
from devio.sim._sweep import sweep
from devio.sim._sweep_result import SweepResult, SweepRun
from devio.sim._trace import trace
from devio.sim._virtual_time import virtual_time

# Loaded when asked for: the live view's server is needed only by live runs.
_LATER = {"LiveView": "devio.sim._live"}


def __getattr__(name):
    if name in _LATER:
        import importlib

        return getattr(importlib.import_module(_LATER[name]), name)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


__all__ = sorted([*(name for name in dir() if not name.startswith("_")), *_LATER])
