"""The runs a sweep makes: every combination of parameter values, each seed, and the
start pose of each run.

Each run's numbers come only from its seed and its parameter values, so a run of a
sweep can be repeated on its own with `python -m devio.sim run` and the same arguments.
"""

import itertools
import math
import random
from collections.abc import Iterable, Mapping, Sequence
from dataclasses import dataclass, field


def parse_value(text: str) -> int | float | str:
    """A parameter value as the run command reads it: int, then float, then the text."""
    for kind in (int, float):
        try:
            return kind(text)
        except ValueError:
            pass
    return text


def parse_values(text: str) -> list[int | float | str]:
    """The values of one `--param NAME=VALUES`: START:STOP:COUNT (evenly spaced, both ends
    included), A,B,C (a list), or one value."""
    parts = text.split(":")
    if len(parts) == 3:
        start, stop, count = parts
        try:
            return spaced(parse_value(start), parse_value(stop), int(count))
        except (TypeError, ValueError) as error:
            raise ValueError(f"'{text}' is no range START:STOP:COUNT ({error})") from None
    return [parse_value(part) for part in text.split(",")]


def spaced(start, stop, count: int) -> list[int | float]:
    """`count` evenly spaced values from `start` to `stop`; integers when every value is one."""
    if not all(isinstance(v, (int, float)) and math.isfinite(v) for v in (start, stop)):
        raise ValueError("START and STOP must be finite numbers")
    if count < 1 or (count == 1 and start != stop):
        raise ValueError("COUNT must be at least 1, and at least 2 for a range")
    if count == 1:
        return [start]
    step = (stop - start) / (count - 1)
    # Twelve digits: 0.1:1.0:10 gives 0.3, not 0.30000000000000004, so the value in the
    # table is the value the program sees and the one a replay passes.
    values = [float(f"{start + i * step:.12g}") for i in range(count)]
    if isinstance(start, int) and isinstance(stop, int) and all(v.is_integer() for v in values):
        return [int(v) for v in values]
    return values


def parse_param(text: str) -> tuple[str, list[int | float | str]]:
    """`NAME=VALUES` of the command line."""
    name, sep, values = text.partition("=")
    if not sep or not name.strip() or not values:
        raise ValueError(f"'{text}' is not NAME=VALUES")
    return name.strip(), parse_values(values)


def parse_count(text: str) -> int:
    """A positive whole number (--seeds, --workers)."""
    value = int(text)
    if value < 1:
        raise ValueError(f"{value} is not a positive number")
    return value


def parse_pair(text: str) -> tuple[float, float]:
    """`CM,DEG` of --start-jitter."""
    try:
        cm, deg = (float(part) for part in text.split(","))
    except ValueError:
        raise ValueError(f"'{text}' is not CM,DEG") from None
    return cm, deg


def format_value(value) -> str:
    """A parameter value as `run --param` reads it back unchanged."""
    return repr(value) if isinstance(value, float) else str(value)


@dataclass(frozen=True)
class Start:
    """A start pose as the run command takes it: x, y in cm, heading in degrees, rounded
    to what the text carries, so that the replay starts exactly where the sweep did."""

    x: float
    y: float
    heading_deg: float

    def text(self) -> str:
        return f"{self.x:.4f},{self.y:.4f},{self.heading_deg:.4f}"


def jittered_start(base: Start, seed: int, cm: float, deg: float) -> Start:
    """`base` moved to a point drawn uniformly from the disc of radius `cm` around it and
    turned by up to ±`deg`, drawn from `seed` and nothing else, so every machine draws
    the same start."""
    draw = random.Random(f"start jitter {seed}")
    radius, angle = cm * math.sqrt(draw.random()), draw.uniform(0.0, 2.0 * math.pi)
    turn = draw.uniform(-deg, deg)
    start = Start(base.x + radius * math.cos(angle), base.y + radius * math.sin(angle), base.heading_deg + turn)
    return Start(*(float(f"{v:.4f}") for v in (start.x, start.y, start.heading_deg)))


@dataclass(frozen=True)
class PlannedRun:
    """One run of a sweep: its place in the table, seed, parameters and start (None: the
    board's own start)."""

    index: int
    seed: int
    params: dict = field(hash=False)
    start: Start | None


def seed_list(seeds: int | Iterable[int]) -> list[int]:
    """`seeds` as a list: a whole number k stands for the seeds 0 to k - 1."""
    if isinstance(seeds, int):
        if seeds < 1:
            raise ValueError(f"seeds must be at least 1, not {seeds}")
        return list(range(seeds))
    listed = [int(s) for s in seeds]
    if not listed:
        raise ValueError("seeds is empty")
    return listed


def plan(seeds: int | Iterable[int], params: Mapping[str, Sequence], base: Start | None,
         jitter: tuple[float, float] | None) -> list[PlannedRun]:
    """Every seed under every combination of the parameter values, grouped by combination."""
    names = list(params)
    value_lists = [list(params[name]) for name in names]
    for name, values in zip(names, value_lists):
        if not values:
            raise ValueError(f"parameter '{name}' has no values")
    seeds, runs = seed_list(seeds), []
    for combination in itertools.product(*value_lists):
        for seed in seeds:
            start = jittered_start(base, seed, *jitter) if jitter and base else None
            runs.append(PlannedRun(len(runs), seed, dict(zip(names, combination)), start))
    return runs
