"""`devio.sim.sweep`: one robot program run over many seeds, start poses and parameter
values, each run in a process of its own, on this machine or on a Dask cluster."""

import math
import os
import pathlib
import signal
import threading
import time
from collections.abc import Iterable, Mapping, Sequence

from devio.sim._sweep_result import SweepResult, SweepRun
from devio.sim._sweep_store import RunStore, temporary_store


def _base_start(board: str):
    """The board's first start pose, which the jitter moves around."""
    from devio.sim._board import load_board
    from devio.sim._sweep_plan import Start

    starts = load_board(board).starts
    pose = starts[0] if starts else None
    if pose is None:
        return Start(0.0, 0.0, 0.0)
    return Start(pose.x, pose.y, math.degrees(pose.heading))


class _InterruptibleByCtrlC:
    """Lets Ctrl-C raise KeyboardInterrupt in this process while the sweep runs. Loading
    devio hands SIGINT to its motor watchdog, which ends the process at once; the sweep's
    process drives no motors, and it should write the runs it has before it stops."""

    def __enter__(self):
        self.previous = None
        if threading.current_thread() is threading.main_thread():
            self.previous = signal.signal(signal.SIGINT, signal.default_int_handler)
        return self

    def __exit__(self, *exc):
        if self.previous is not None:
            signal.signal(signal.SIGINT, self.previous)


def _existing(path, what: str) -> str:
    if not os.path.isfile(path):
        raise FileNotFoundError(f"{what} {os.fspath(path)!r} does not exist")
    return os.path.abspath(path)


def sweep(program: str | os.PathLike, *, board: str | os.PathLike | None = None, seeds: int | Iterable[int] = 100,
          start_jitter: tuple[float, float] | None = None, params: Mapping[str, Sequence] | None = None,
          workers: int | None = None, scheduler=None, seconds: float = 60.0, time_limit: float | None = None,
          out: str | os.PathLike | None = None, progress: bool | None = None, resume: bool = False) -> SweepResult:
    """Runs the program file `program` once per seed (a whole number k stands for 0 to
    k - 1) under every combination of `params` ({name: values}; the program reads them as
    devio.sim.params), each run a `python -m devio.sim run` process of its own with at most
    `seconds` simulated and `time_limit` wall-clock seconds (default 60 + seconds).

    `start_jitter` (cm, deg) moves each run's start from the board's first start by an
    amount drawn from the run's seed, so that the row's own `run --seed ... --start ...`
    command (SweepRun.replay) repeats it exactly. The runs go to `workers` processes at a time on this machine (default one per
    core) or, given `scheduler` (an address or a distributed.Client), to a Dask cluster. A
    crash, a hang or an exception is one failed row; Ctrl-C stops the sweep with the rows
    it has (`interrupted`). `out`: a folder for results.csv, results.jsonl, results.json,
    summary.txt and trails.svg; the rows go to results.csv and results.jsonl as the runs
    end, so the sweep holds none of them in memory. `resume`: keep the rows that `out`
    has from an earlier start of the same sweep and make only the others.
    `progress`: a bar on a terminal, plain lines elsewhere; False for none."""
    # Every run's own process loads devio.sim's names too; what only a sweep needs loads here.
    from devio.sim._sweep_engines import engine as make_engine
    from devio.sim._sweep_plan import plan
    from devio.sim._sweep_progress import Progress
    from devio.sim._sweep_task import replay_command

    if callable(program):
        raise TypeError("sweep runs each run in a process of its own, so it needs the program's file, not a callable")
    if not (isinstance(seconds, (int, float)) and math.isfinite(seconds) and seconds > 0):
        raise ValueError(f"seconds must be a positive number, not {seconds!r}")
    time_limit = 60.0 + seconds if time_limit is None else float(time_limit)
    if not time_limit > 0:
        raise ValueError(f"time_limit must be positive, not {time_limit!r}")
    program_path = _existing(program, "program")
    board_path = _existing(board, "board") if board is not None else None
    if start_jitter is not None and board_path is None:
        raise ValueError("start_jitter moves the board's start pose, so it needs a board")
    base = _base_start(board_path) if start_jitter is not None else None
    runs = plan(seeds, dict(params or {}), base, tuple(start_jitter) if start_jitter is not None else None)

    # The files travel with every task, for cluster workers that do not share this file system.
    shared = {"program": program_path, "program_text": pathlib.Path(program_path).read_text(),
              "board": board_path, "board_text": pathlib.Path(board_path).read_text() if board_path else None,
              "seconds": float(seconds), "time_limit": time_limit}
    # The replay names the files as the caller did.
    as_given = {"program": os.fspath(program), "board": os.fspath(board) if board is not None else None}

    def task(r):
        return shared | {"index": r.index, "seed": r.seed, "params": r.params,
                         "start": r.start.text() if r.start else None}

    def same_row(row):  # a row found by resume, against the run of this sweep at its index
        return row.get("replay") == replay_command(task(runs[row["index"]]) | as_given)

    if resume and out is None:
        raise ValueError("resume continues the sweep in its out folder, so it needs out")
    started = time.monotonic()
    runner = make_engine(workers, scheduler)  # before the files: a sweep that cannot run leaves them as they were
    names = list(dict(params or {}))
    try:
        store = (RunStore(out, len(runs), names, resume=same_row if resume else None) if out is not None
                 else temporary_store(len(runs), names))
    except BaseException:
        runner.close()
        raise
    tasks = (task(r) for r in runs if not store.made(r.index))

    interrupted = False
    bar = Progress(len(runs) - len(store)) if progress is not False else None
    try:
        with _InterruptibleByCtrlC():
            try:
                for done, row in runner.results(tasks):
                    if row is None:
                        continue
                    store.add(SweepRun(
                        index=done["index"], seed=done["seed"], params=done["params"], start=done["start"],
                        success=bool(row["success"]), outcome=row["outcome"], error=row["error"],
                        exit_code=row["exit_code"], sim_seconds=row["sim_seconds"], distance_cm=row["distance_cm"],
                        wall_contacts=row["wall_contacts"], end_pose=row["end_pose"],
                        wall_seconds=row["wall_seconds"], replay=replay_command(done | as_given),
                        trail=row["trail"]))
                    if bar:
                        bar.add(row["success"])
            except KeyboardInterrupt:
                interrupted = True
                runner.stop()
            except BaseException:
                runner.stop()  # no run outlives the sweep that started it
                raise
    finally:
        if bar:
            bar.close()
        runner.close()
        store.close()

    result = SweepResult(runs=store, planned=len(runs), program=as_given["program"],
                         board=as_given["board"], seconds=float(seconds), where=runner.where,
                         interrupted=interrupted, wall_seconds=time.monotonic() - started)
    if out is not None:
        result.save(out)
    return result
