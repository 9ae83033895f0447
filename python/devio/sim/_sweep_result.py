"""A sweep's outcome: its table of runs, the summary, and the files they are written to."""

import csv
import functools
import heapq
import json
import math
import os
import pathlib
from collections.abc import Iterator, Sequence
from dataclasses import dataclass, field


def wilson_interval(successes: int, runs: int, confidence: float = 0.95) -> tuple[float, float]:
    """The Wilson score interval of a success rate: unlike rate ± z·sd it stays inside
    [0, 1] and keeps its width at 0 or all successes, which small sweeps often see."""
    import statistics  # loaded by a sweep only, not by every run that loads devio.sim's names

    if runs == 0:
        return 0.0, 1.0
    z = statistics.NormalDist().inv_cdf(0.5 + confidence / 2)
    rate = successes / runs
    centre = (rate + z * z / (2 * runs)) / (1 + z * z / runs)
    half = z / (1 + z * z / runs) * math.sqrt(rate * (1 - rate) / runs + z * z / (4 * runs * runs))
    return max(0.0, centre - half), min(1.0, centre + half)


@dataclass(frozen=True)
class SweepRun:
    """One row of a sweep's table. End pose and the run figures are None when the run left
    no result (it crashed, hung past its time limit or lost its worker)."""

    index: int
    seed: int
    params: dict
    start: str | None  # "X,Y,HEADING_DEG" given to the run, None for the board's start
    success: bool
    outcome: str
    error: str | None
    exit_code: int | None
    sim_seconds: float | None
    distance_cm: float | None
    wall_contacts: int | None
    end_pose: dict | None  # {"x", "y", "heading_deg"}
    wall_seconds: float | None
    replay: str  # the command that repeats this run alone
    trail: list = field(default_factory=list, repr=False, compare=False)
    objects: list | None = None  # each object's end pose, as RunResult.objects
    score: float | None = None  # what the program's scoring function gave the run

    def to_dict(self) -> dict:
        """The row as JSON writes it (without the trail)."""
        return {name: getattr(self, name) for name in self.__dataclass_fields__ if name != "trail"}

    def badness(self) -> tuple:
        """Sort key, worst first: failures, then the most wall contacts, then the least distance."""
        return (self.success, -(self.wall_contacts or 0), self.distance_cm or 0.0, self.index)


def _label(params: dict) -> str:
    return " ".join(f"{k}={v}" for k, v in params.items())


# What a row says of its run; two rows alike in these are the same run under other seeds.
_RUN_FIELDS = ("start", "success", "outcome", "error", "exit_code", "sim_seconds", "distance_cm", "wall_contacts",
               "end_pose")
SEEDS_ALIKE = ("every seed gave the same run, so this repeats one run rather than measuring a rate; sensor noise "
               "(noise= of a sensor), bemf_noise or --start-jitter would make runs of other seeds differ")


def _run_key(run: SweepRun) -> str:
    return json.dumps([getattr(run, name) for name in _RUN_FIELDS], sort_keys=True)


def seeds_alike(runs: list[SweepRun]) -> bool:
    """Whether two or more seeds all gave the same row (start, outcome, figures, end pose)."""
    return len({run.seed for run in runs}) > 1 and len({_run_key(run) for run in runs}) == 1


@dataclass
class _Group:
    """What the summary needs of the runs of one parameter combination, read once."""

    params: dict
    successes: int = 0
    runs: int = 0
    first_seed: int | None = None
    first_run: str | None = None  # _run_key of its first run
    several_seeds: bool = False
    alike: bool = True

    def add(self, run: SweepRun) -> None:
        self.successes += run.success
        self.runs += 1
        key = _run_key(run)
        if self.first_run is None:
            self.first_seed, self.first_run = run.seed, key
        self.several_seeds = self.several_seeds or run.seed != self.first_seed
        self.alike = self.alike and key == self.first_run

    @property
    def seeds_alike(self) -> bool:
        return self.several_seeds and self.alike


@dataclass
class _Tally:
    successes: int
    groups: dict  # per parameter combination (as JSON): its _Group


@dataclass
class SweepResult:
    """The runs of a sweep (in plan order: each parameter combination, seed by seed), with
    the success rate and its Wilson interval; `interrupted` when Ctrl-C stopped it early,
    `planned` the number of runs it was asked for, `files` what it wrote. A sweep's runs
    are read from the files it streamed them to, as they are asked for."""

    runs: Sequence[SweepRun]
    planned: int
    program: str
    board: str | None
    seconds: float
    where: str
    interrupted: bool = False
    wall_seconds: float = 0.0
    confidence: float = 0.95
    files: dict = field(default_factory=dict)
    world: object = field(default=None, repr=False, compare=False)  # the board's, as the runs ran it

    def _rows(self) -> Iterator[SweepRun]:
        """The runs in plan order, without their trails where that reads less."""
        iterate = getattr(self.runs, "iterate", None)
        return iterate(trails=False) if iterate is not None else iter(self.runs)

    @functools.cached_property
    def _tally(self) -> _Tally:
        tally = _Tally(0, {})
        for run in self._rows():
            tally.successes += run.success
            tally.groups.setdefault(json.dumps(run.params, sort_keys=True), _Group(run.params)).add(run)
        return tally

    @property
    def successes(self) -> int:
        return self._tally.successes

    @property
    def success_rate(self) -> float:
        return self.successes / len(self.runs) if self.runs else math.nan

    @property
    def interval(self) -> tuple[float, float]:
        return wilson_interval(self.successes, len(self.runs), self.confidence)

    @property
    def failures(self) -> list[SweepRun]:
        return [run for run in self.runs if not run.success]

    @property
    def scores(self) -> list[float]:
        """The scores of the runs that have one, in plan order."""
        return [run.score for run in self._rows() if run.score is not None]

    def _worst(self, count: int | None, failed_only: bool = False) -> list[int]:
        """Where in `runs` the `count` (None: all) worst runs are, worst first; only their
        sort keys are held meanwhile."""
        keys = ((run.badness(), position) for position, run in enumerate(self._rows())
                if not (failed_only and run.success))
        return [position for _, position in (sorted(keys) if count is None else heapq.nsmallest(count, keys))]

    def _row(self, position: int) -> SweepRun:
        """The run at `position`, without its trail where that reads less."""
        at = getattr(self.runs, "at", None)
        return at(position, trails=False) if at is not None else self.runs[position]

    def worst(self, count: int = 10) -> list[SweepRun]:
        return [self.runs[position] for position in self._worst(count)]

    def groups(self) -> list[list[SweepRun]]:
        """The runs of each parameter combination, in plan order."""
        groups: dict[str, list[SweepRun]] = {}
        for run in self.runs:
            groups.setdefault(json.dumps(run.params, sort_keys=True), []).append(run)
        return list(groups.values())

    def by_params(self) -> list[tuple[dict, int, int, tuple[float, float]]]:
        """Per parameter combination: its values, successes, runs and Wilson interval."""
        return [(g.params, g.successes, g.runs, wilson_interval(g.successes, g.runs, self.confidence))
                for g in self._tally.groups.values()]

    @property
    def seeds_alike(self) -> bool:
        """Whether, in every parameter combination, every seed gave the same run: then the
        success rate counts copies of one run per combination and its interval means nothing."""
        return bool(self.runs) and all(group.seeds_alike for group in self._tally.groups.values())

    def summary(self) -> dict:
        low, high = self.interval
        return {
            "program": self.program, "board": self.board, "seconds": self.seconds, "where": self.where,
            "planned": self.planned, "runs": len(self.runs), "interrupted": self.interrupted,
            "successes": self.successes, "success_rate": None if not self.runs else self.success_rate,
            "interval": {"confidence": self.confidence, "low": low, "high": high, "method": "Wilson score"},
            "by_params": [{"params": p, "successes": ok, "runs": n, "low": lo, "high": hi}
                          for p, ok, n, (lo, hi) in self.by_params() if p],
            "seeds_alike": self.seeds_alike,
            "worst": [self._row(position).index for position in self._worst(10)],
            "score": _score_summary(self.scores),
            "wall_seconds": self.wall_seconds,
        }

    def _summary_lines(self, worst: int | None) -> Iterator[str]:
        low, high = self.interval
        done = f"{len(self.runs)} of {self.planned} runs (interrupted)" if self.interrupted else f"{len(self.runs)} runs"
        yield f"{done} of {self.program} in {self.wall_seconds:.1f} s on {self.where}"
        if self.seeds_alike:
            yield f"success {self.successes}/{len(self.runs)}: {SEEDS_ALIKE}"
        elif self.runs:
            yield (f"success {self.successes}/{len(self.runs)} = {100 * self.success_rate:.1f} %, "
                   f"{100 * self.confidence:g} % interval {100 * low:.1f}-{100 * high:.1f} % (Wilson score)")
        score = _score_summary(self.scores)
        if score:
            yield (f"score: mean {score['mean']:g}, total {score['total']:g}, from {score['min']:g} to "
                   f"{score['max']:g} over {score['runs']} scored runs")
        combinations = [(row, group) for row, group in zip(self.by_params(), self._tally.groups.values()) if row[0]]
        if len(combinations) > 1:
            yield "by parameters:"
            for (params, ok, n, (lo, hi)), group in combinations:
                figure = ("(every seed the same run)" if group.seeds_alike
                          else f"= {100 * ok / n:.1f} % ({100 * lo:.1f}-{100 * hi:.1f} %)")
                yield f"  {_label(params)}: {ok}/{n} {figure}"
        failures = len(self.runs) - self.successes
        if failures:
            failed = self._worst(worst, failed_only=True)
            yield f"worst runs ({failures} failed; replay one with the command below it):"
            for run in map(self._row, failed):
                yield f"  seed {run.seed}{' ' + _label(run.params) if run.params else ''}: {run.error or run.outcome}"
                yield f"    {run.replay}"
            if len(failed) < failures:
                yield (f"  ... and {failures - len(failed)} more failed runs, each with its replay "
                       "command in summary.txt and results.csv")

    def summary_text(self, worst: int | None = 10) -> str:
        """The summary as text, with the replay command of the `worst` failed runs (None: of
        every failed run, as summary.txt has them)."""
        return "\n".join(self._summary_lines(worst))

    def to_dict(self) -> dict:
        return {"summary": self.summary(), "runs": [run.to_dict() for run in self._rows()]}

    def save_json(self, path) -> pathlib.Path:
        """The summary and every row, written row by row."""
        from devio.sim._params import json_ready

        path = pathlib.Path(path)
        with path.open("w") as file:
            file.write('{"summary": ' + json.dumps(json_ready(self.summary()), indent=1, allow_nan=False)
                       + ',\n "runs": [')
            for position, run in enumerate(self._rows()):
                file.write(("," if position else "") + "\n  " + json_row(run))
            file.write("\n ]\n}\n")
        return path

    def save_jsonl(self, path) -> pathlib.Path:
        """One JSON object a row (as results.json has them), a line each."""
        path = pathlib.Path(path)
        with path.open("w") as file:
            for run in self._rows():
                file.write(json_row(run) + "\n")
        return path

    def save_csv(self, path) -> pathlib.Path:
        """One line per run; a column per parameter, the end pose in three columns, the score,
        and each object's end pose in three more (named by the object's name, else its index)."""
        names = list(dict.fromkeys(name for run in self._rows() for name in run.params))
        labels = object_labels(self.world)
        path = pathlib.Path(path)
        with path.open("w", newline="") as file:
            writer = csv.writer(file)
            writer.writerow(csv_columns(names, labels))
            for run in self._rows():
                writer.writerow(csv_row(run, names, len(labels)))
        return path

    def save_picture(self, path) -> pathlib.Path:
        """Every run's trail over the board, failures in red (see _sweep_picture)."""
        from devio.sim._sweep_picture import svg_lines

        path = pathlib.Path(path)
        with path.open("w") as file:
            for line in svg_lines(self.runs, self.board, self.world):
                file.write(line + "\n")
        return path

    def save(self, folder) -> dict:
        """results.csv, results.jsonl, results.json, summary.txt and trails.svg in `folder`
        (made if needed); the table and the rows are there already where the sweep streamed them."""
        folder = pathlib.Path(folder)
        folder.mkdir(parents=True, exist_ok=True)
        streamed = getattr(self.runs, "folder", None)
        if streamed is not None and _same_folder(streamed, folder):
            self.files = {"csv": folder / "results.csv", "jsonl": folder / "results.jsonl"}
        else:
            self.files = {"csv": self.save_csv(folder / "results.csv"),
                          "jsonl": self.save_jsonl(folder / "results.jsonl")}
        self.files["json"] = self.save_json(folder / "results.json")
        self.files["picture"] = self.save_picture(folder / "trails.svg")
        summary = folder / "summary.txt"
        with summary.open("w") as file:
            for line in self._summary_lines(None):
                file.write(line + "\n")
        self.files["summary"] = summary
        return self.files


def _score_summary(scores: list[float]) -> dict | None:
    if not scores:
        return None
    return {"runs": len(scores), "mean": sum(scores) / len(scores), "total": sum(scores), "min": min(scores),
            "max": max(scores)}


def object_labels(world) -> list[str]:
    """The CSV names of the world's objects: each one's name, else "object{index}"."""
    objects = getattr(world, "objects", None) or []
    return [thing.name or f"object{index}" for index, thing in enumerate(objects)]


def json_row(run: SweepRun) -> str:
    """The row as one line of JSON, a float JSON cannot hold (NaN, infinities) as its text."""
    from devio.sim._params import json_ready

    return json.dumps(json_ready(run.to_dict()), allow_nan=False)


def _same_folder(a, b) -> bool:
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def csv_columns(param_names, labels=()) -> list[str]:
    return ["index", "seed", *param_names, "success", "outcome", "error", "exit_code", "sim_seconds", "distance_cm",
            "wall_contacts", "end_x", "end_y", "end_heading_deg", "score",
            *(f"{label}_{axis}" for label in labels for axis in ("x", "y", "heading_deg")),
            "start", "wall_seconds", "replay"]


def csv_row(run: SweepRun, param_names, objects=0) -> list:
    pose = run.end_pose or {}
    ends = run.objects or []
    return [run.index, run.seed, *(run.params.get(name, "") for name in param_names), run.success, run.outcome,
            run.error or "", _cell(run.exit_code), _cell(run.sim_seconds), _cell(run.distance_cm),
            _cell(run.wall_contacts), _cell(pose.get("x")), _cell(pose.get("y")), _cell(pose.get("heading_deg")),
            _cell(run.score),
            *(_cell((ends[i] if i < len(ends) else {}).get(axis)) for i in range(objects)
              for axis in ("x", "y", "heading_deg")),
            run.start or "", _cell(run.wall_seconds), run.replay]


def _cell(value) -> str:
    return "" if value is None else str(value)
