"""The parameters of the current run, as a program reads them.

A sweep runs one program with different parameters; the program reads them with
`devio.sim.param("speed", 50)` (its default applies when it runs alone or on the robot).
"""

import math
import types

_current = {}

params = types.MappingProxyType(_current)
"""Read-only mapping of the current run's parameters; empty outside a run."""


def param(name, default=None):
    """The current run's parameter `name`, or `default` when the run has none of that name."""
    return _current.get(name, default)


_FLAGS = {"true": True, "True": True, "false": False, "False": False}


def parse_value(text: str) -> bool | int | float | str:
    """A parameter value written on a command line: true/false (or True/False), a whole
    number, a number, a text in double quotes (for a text that reads as one of those), or
    else the text as it is."""
    if text in _FLAGS:
        return _FLAGS[text]
    for kind in (int, float):
        try:
            return kind(text)
        except ValueError:
            pass
    if len(text) >= 2 and text[0] == text[-1] == '"':
        import json

        try:
            quoted = json.loads(text)
        except ValueError:
            quoted = None
        if isinstance(quoted, str):
            return quoted
    return text


def format_value(value) -> str:
    """`value` as parse_value reads it back, of the same type and equal (NaN as nan)."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float):
        return repr(value)
    if isinstance(value, str):
        if parse_value(value) == value and isinstance(parse_value(value), str):
            return value
        import json

        return json.dumps(value)
    return str(value)


def json_ready(value):
    """`value` (dicts, lists and plain values) with every float that JSON cannot hold (NaN,
    infinities) as its text, "nan", "inf" or "-inf": a parameter may be one, and a file
    with a bare NaN is no JSON."""
    if isinstance(value, float) and not math.isfinite(value):
        return repr(value)
    if isinstance(value, dict):
        return {key: json_ready(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [json_ready(item) for item in value]
    return value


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
