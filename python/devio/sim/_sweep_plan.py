"""The runs a sweep makes: every combination of parameter values, each seed, and the
start pose of each run.

Each run's numbers come only from its seed and its parameter values, so a run of a
sweep can be repeated on its own with `python -m devio.sim run` and the same arguments.
"""

import math
import random
from collections.abc import Iterable, Iterator, Mapping, Sequence
from dataclasses import dataclass, field

from devio.sim._params import parse_value


def parse_values(text: str) -> list[bool | int | float | str]:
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


class Spaced(Sequence):
    """`count` evenly spaced values from `start` to `stop`, both ends included, made as they
    are read, so that a range of 10^8 values costs nothing until a run takes one. Whole
    numbers when both ends are and the step is one."""

    def __init__(self, start, stop, count: int):
        if not all(isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v) for v in (start, stop)):
            raise ValueError("START and STOP must be finite numbers")
        if count < 1 or (count == 1 and start != stop):
            raise ValueError("COUNT must be at least 1, and at least 2 for a range")
        self.start, self.stop, self.count = start, stop, count
        self.step = (stop - start) / (count - 1) if count > 1 else 0.0
        self.whole = (isinstance(start, int) and isinstance(stop, int)
                      and (count == 1 or (stop - start) % (count - 1) == 0))

    def __len__(self) -> int:
        return self.count

    def __getitem__(self, index):
        if isinstance(index, slice):
            return [self[i] for i in range(*index.indices(self.count))]
        if not -self.count <= index < self.count:
            raise IndexError("range value out of range")
        index %= self.count
        if self.whole:
            return self.start + index * ((self.stop - self.start) // (self.count - 1) if self.count > 1 else 0)
        # Twelve digits: 0.1:1.0:10 gives 0.3, not 0.30000000000000004, so the value in the
        # table is the value the program sees and the one a replay passes.
        return float(f"{self.start + index * self.step:.12g}")

    def __eq__(self, other):
        return isinstance(other, Sequence) and len(self) == len(other) and all(a == b for a, b in zip(self, other))

    def __repr__(self):
        return f"Spaced({self.start!r}, {self.stop!r}, {self.count})"


def spaced(start, stop, count: int) -> Spaced:
    """`count` evenly spaced values from `start` to `stop`; integers when every value is one."""
    return Spaced(start, stop, count)


def parse_param(text: str) -> tuple[str, list[bool | int | float | str]]:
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


def seed_values(seeds: int | Iterable[int]) -> Sequence[int]:
    """`seeds` as a sequence: a whole number k stands for seeds 0 to k - 1 (a range,
    however large)."""
    if isinstance(seeds, int) and not isinstance(seeds, bool):
        if seeds < 1:
            raise ValueError(f"seeds must be at least 1, not {seeds}")
        return range(seeds)
    if isinstance(seeds, range):
        listed = seeds
    else:
        listed = [int(s) for s in seeds]
    if not listed:
        raise ValueError("seeds is empty")
    return listed


def _value_lists(params: Mapping[str, Sequence]) -> list[Sequence]:
    lists = []
    for name, values in params.items():
        values = values if isinstance(values, Sequence) and not isinstance(values, str) else list(values)
        if not values:
            raise ValueError(f"parameter '{name}' has no values")
        lists.append(values)
    return lists


def _combinations(value_lists: list[Sequence]) -> Iterator[tuple]:
    """itertools.product's combinations in its order, each value read by index when it is
    needed (product would first copy every list, a range of 10^8 values too)."""
    at = [0] * len(value_lists)
    while True:
        yield tuple(values[i] for values, i in zip(value_lists, at))
        place = len(at) - 1
        while place >= 0:
            at[place] += 1
            if at[place] < len(value_lists[place]):
                break
            at[place] = 0
            place -= 1
        if place < 0:
            return


def plan_size(seeds: int | Iterable[int], params: Mapping[str, Sequence]) -> int:
    """How many runs plan() makes, found without making them."""
    return len(seed_values(seeds)) * math.prod(len(values) for values in _value_lists(params))


def plan(seeds: int | Iterable[int], params: Mapping[str, Sequence], base: Start | None,
         jitter: tuple[float, float] | None) -> Iterator[PlannedRun]:
    """Every seed under every combination of the parameter values, grouped by combination,
    made one at a time as they are taken (the values are checked at once)."""
    names, value_lists, seeds = list(params), _value_lists(params), seed_values(seeds)

    def runs():
        index = 0
        for combination in _combinations(value_lists):
            for seed in seeds:
                start = jittered_start(base, seed, *jitter) if jitter and base else None
                yield PlannedRun(index, seed, dict(zip(names, combination)), start)
                index += 1

    return runs()
