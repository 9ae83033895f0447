"""A sweep's outcome: its table of runs, the summary, and the files they are written to."""

import json
import math
import pathlib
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
               "(noise= of a sensor), bemf_noise or --start-jitter would make the seeds differ")


def seeds_alike(runs: list[SweepRun]) -> bool:
    """Whether two or more seeds all gave the same row (start, outcome, figures, end pose)."""
    return (len({run.seed for run in runs}) > 1
            and len({json.dumps([getattr(run, name) for name in _RUN_FIELDS], sort_keys=True) for run in runs}) == 1)


@dataclass
class SweepResult:
    """The runs of a sweep (in plan order: each parameter combination, seed by seed), with
    the success rate and its Wilson interval; `interrupted` when Ctrl-C stopped it early,
    `planned` the number of runs it was asked for, `files` what it wrote."""

    runs: list[SweepRun]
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

    @property
    def successes(self) -> int:
        return sum(run.success for run in self.runs)

    @property
    def success_rate(self) -> float:
        return self.successes / len(self.runs) if self.runs else math.nan

    @property
    def interval(self) -> tuple[float, float]:
        return wilson_interval(self.successes, len(self.runs), self.confidence)

    @property
    def failures(self) -> list[SweepRun]:
        return [run for run in self.runs if not run.success]

    def worst(self, count: int = 10) -> list[SweepRun]:
        return sorted(self.runs, key=SweepRun.badness)[:count]

    def groups(self) -> list[list[SweepRun]]:
        """The runs of each parameter combination, in plan order."""
        groups: dict[str, list[SweepRun]] = {}
        for run in self.runs:
            groups.setdefault(json.dumps(run.params, sort_keys=True), []).append(run)
        return list(groups.values())

    def by_params(self) -> list[tuple[dict, int, int, tuple[float, float]]]:
        """Per parameter combination: its values, successes, runs and Wilson interval."""
        table = []
        for group in self.groups():
            ok = sum(run.success for run in group)
            table.append((group[0].params, ok, len(group), wilson_interval(ok, len(group), self.confidence)))
        return table

    @property
    def seeds_alike(self) -> bool:
        """Whether, in every parameter combination, every seed gave the same run: then the
        success rate counts copies of one run per combination and its interval means nothing."""
        return bool(self.runs) and all(seeds_alike(group) for group in self.groups())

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
            "worst": [run.index for run in self.worst()],
            "wall_seconds": self.wall_seconds,
        }

    def summary_text(self, worst: int | None = 10) -> str:
        """The summary as text, with the replay command of the `worst` failed runs (None: of
        every failed run, as summary.txt has them)."""
        low, high = self.interval
        done = f"{len(self.runs)} of {self.planned} runs (interrupted)" if self.interrupted else f"{len(self.runs)} runs"
        lines = [f"{done} of {self.program} in {self.wall_seconds:.1f} s on {self.where}"]
        if self.seeds_alike:
            lines.append(f"success {self.successes}/{len(self.runs)}: {SEEDS_ALIKE}")
        elif self.runs:
            lines.append(f"success {self.successes}/{len(self.runs)} = {100 * self.success_rate:.1f} %, "
                         f"{100 * self.confidence:g} % interval {100 * low:.1f}-{100 * high:.1f} % (Wilson score)")
        combinations = [(row, group) for row, group in zip(self.by_params(), self.groups()) if row[0]]
        if len(combinations) > 1:
            lines.append("by parameters:")
            for (params, ok, n, (lo, hi)), group in combinations:
                figure = ("(every seed the same run)" if seeds_alike(group)
                          else f"= {100 * ok / n:.1f} % ({100 * lo:.1f}-{100 * hi:.1f} %)")
                lines.append(f"  {_label(params)}: {ok}/{n} {figure}")
        failed = [run for run in self.worst(len(self.runs) if worst is None else worst) if not run.success]
        if failed:
            lines.append(f"worst runs ({len(self.failures)} failed; replay one with the command below it):")
            for run in failed:
                lines.append(f"  seed {run.seed}{' ' + _label(run.params) if run.params else ''}: {run.error or run.outcome}")
                lines.append(f"    {run.replay}")
            if len(failed) < len(self.failures):
                lines.append(f"  ... and {len(self.failures) - len(failed)} more failed runs, each with its replay "
                             "command in summary.txt and results.csv")
        return "\n".join(lines)

    def to_dict(self) -> dict:
        return {"summary": self.summary(), "runs": [run.to_dict() for run in self.runs]}

    def save_json(self, path) -> pathlib.Path:
        path = pathlib.Path(path)
        from devio.sim._params import json_ready

        path.write_text(json.dumps(json_ready(self.to_dict()), indent=1, allow_nan=False) + "\n")
        return path

    def save_csv(self, path) -> pathlib.Path:
        """One line per run; a column per parameter, the end pose in three columns."""
        import csv

        names = list(dict.fromkeys(name for run in self.runs for name in run.params))
        columns = ["seed", *names, "success", "outcome", "error", "exit_code", "sim_seconds", "distance_cm",
                   "wall_contacts", "end_x", "end_y", "end_heading_deg", "start", "wall_seconds", "replay"]
        path = pathlib.Path(path)
        with path.open("w", newline="") as file:
            writer = csv.writer(file)
            writer.writerow(columns)
            for run in self.runs:
                pose = run.end_pose or {}
                writer.writerow([run.seed, *(run.params.get(name, "") for name in names), run.success, run.outcome,
                                 run.error or "", _cell(run.exit_code), _cell(run.sim_seconds),
                                 _cell(run.distance_cm), _cell(run.wall_contacts), _cell(pose.get("x")),
                                 _cell(pose.get("y")), _cell(pose.get("heading_deg")), run.start or "",
                                 _cell(run.wall_seconds), run.replay])
        return path

    def save_picture(self, path) -> pathlib.Path:
        """Every run's trail over the board, failures in red (see _sweep_picture)."""
        from devio.sim._sweep_picture import trails_svg

        path = pathlib.Path(path)
        path.write_text(trails_svg(self.runs, self.board, self.world))
        return path

    def save(self, folder) -> dict:
        """results.csv, results.json, summary.txt and trails.svg in `folder` (made if needed)."""
        folder = pathlib.Path(folder)
        folder.mkdir(parents=True, exist_ok=True)
        self.files = {
            "csv": self.save_csv(folder / "results.csv"),
            "json": self.save_json(folder / "results.json"),
            "picture": self.save_picture(folder / "trails.svg"),
        }
        summary = folder / "summary.txt"
        summary.write_text(self.summary_text(worst=None) + "\n")
        self.files["summary"] = summary
        return self.files


def _cell(value) -> str:
    return "" if value is None else str(value)
