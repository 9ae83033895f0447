"""Scoring a run: how well it did, as a number a sweep can add up, beside whether it succeeded.

A program names its scoring function with the `devio.sim.scoring` decorator:

    from devio import sim

    @sim.scoring
    def cans_in_zone(result):
        return sum(1 for o in result.objects if 150 <= o["x"] <= 190)

The run calls it once the program has ended (finished, failed or stopped at its time
limit) with the RunResult, and keeps what it returns as `RunResult.score`. On the robot,
the decorator is only a name: nothing calls the function.
"""

import contextlib

_current = {}


def scoring(function):
    """Marks `function(result) -> number` as the current run's scoring function; returns it
    unchanged, so it works as a decorator. The last one named in a run counts."""
    if not callable(function):
        raise TypeError(f"scoring takes a function of the run's result, not {function!r}")
    if _current.get("run"):
        _current["function"] = function
    return function


@contextlib.contextmanager
def run_scoring(function=None):
    """Inside the block, scoring() names the run's scoring function (`function` until it
    does); yields a callable that returns the one named last."""
    saved = dict(_current)
    _current.clear()
    _current["run"] = True
    if function is not None:
        _current["function"] = function
    try:
        yield lambda: _current.get("function")
    finally:
        _current.clear()
        _current.update(saved)
