"""Program traces: values a robot program charts by name in its replay, `sim.trace("error", e)`.

Off the simulator (on the robot, or with no run under way) a trace does nothing, so a
program keeps its traces wherever it runs."""

import contextlib
import math

# The recordings open now, innermost last: (simulator, [(time, name, value), ...]).
_open = []


def trace(name, value):
    """Records `value` (a number, or True/False) under `name` at the simulator's time, for the
    replay's charts. A no-op unless a run on the simulator is recording."""
    if not _open:
        return
    simulator, records = _open[-1]
    number = float(value)
    records.append((simulator.time, str(name), number if math.isfinite(number) else None))


@contextlib.contextmanager
def recording(simulator, records=None):
    """Collects the traces made inside the block into `records` (a new list by default),
    stamped with `simulator`'s time; yields the list."""
    records = [] if records is None else records
    _open.append((simulator, records))
    try:
        yield records
    finally:
        del _open[next(i for i, (_, kept) in enumerate(_open) if kept is records)]
