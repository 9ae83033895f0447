"""The parameters of the current run, as a program reads them.

A sweep runs one program with different parameters; the program reads them with
`devio.sim.param("speed", 50)` (its default applies when it runs alone or on the robot).
"""

import types

_current = {}

params = types.MappingProxyType(_current)
"""Read-only mapping of the current run's parameters; empty outside a run."""


def param(name, default=None):
    """The current run's parameter `name`, or `default` when the run has none of that name."""
    return _current.get(name, default)


class run_params:
    """`values` are the parameters inside the block; the ones before are back after it.
    (A class rather than a contextlib generator: a run's process need not load contextlib.)"""

    def __init__(self, values):
        self.values = values

    def __enter__(self):
        self.saved = dict(_current)
        _current.clear()
        _current.update(self.values)

    def __exit__(self, *exc):
        _current.clear()
        _current.update(self.saved)
        return False
