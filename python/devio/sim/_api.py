"""The names of devio.sim written in Python.

devio.sim is native; a name it lacks is looked up here on first use, so `import devio`
loads none of this. Each name loads only the module that defines it, so a run loads
neither the sweep's modules, nor the replay's, nor the live view's server. The names are
listed in __all__, which devio.sim's __all__ and dir() (and so help) include.
"""

import importlib

# Each public name of the Python half, by the module that defines it.
WHERE = {
    "Board": "_board", "BoardError": "_board", "load_board": "_board",
    "LiveView": "_live",
    "param": "_params", "params": "_params",
    "replay_html": "_replay", "save_replay": "_replay",
    "RunResult": "_runner", "run": "_runner",
    "scoring": "_score",
    "sweep": "_sweep",
    "SweepResult": "_sweep_result", "SweepRun": "_sweep_result",
    "trace": "_trace",
    "virtual_time": "_virtual_time",
}

__all__ = sorted(WHERE)


def __getattr__(name):
    try:
        module = WHERE[name]
    except KeyError:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}") from None
    value = getattr(importlib.import_module(f"devio.sim.{module}"), name)
    globals()[name] = value
    return value


def __dir__():
    return sorted([*globals(), *WHERE])
