"""Progress of a run as it goes: a bar on a terminal, plain lines otherwise (a log, CI)."""

import contextlib
import math
import sys

LINES = 10  # plain progress lines over a run that goes to its time limit


def _line(simulator):
    pose = simulator.pose
    return (f"t={simulator.clock.now:7.2f} s  x={pose.x:7.1f} cm  y={pose.y:7.1f} cm  "
            f"heading={math.degrees(pose.heading):6.1f} deg")


@contextlib.contextmanager
def progress_reporter(seconds, *, quiet=False, stream=None):
    """Yields a `progress(simulator)` for devio.sim.run (None when `quiet`): a tqdm bar over
    the simulated seconds when `stream` (default stderr) is a terminal, otherwise a line with
    the time and pose at every tenth of `seconds`."""
    stream = stream or sys.stderr
    if quiet:
        yield None
        return
    if stream.isatty():
        from tqdm import tqdm

        with tqdm(total=seconds, unit="s", file=stream, leave=True,
                  bar_format="{l_bar}{bar}| {n:.1f}/{total:.0f} simulated s [{elapsed}]") as bar:

            def advance(simulator):
                bar.update(min(simulator.clock.now, seconds) - bar.n)

            yield advance
        return

    every = seconds / LINES
    next_at = every

    def report(simulator):
        nonlocal next_at
        if simulator.clock.now + 1e-9 >= next_at:
            next_at = (math.floor(simulator.clock.now / every + 1e-9) + 1) * every
            print(_line(simulator), file=stream, flush=True)

    yield report
