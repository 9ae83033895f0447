"""`devio.sim.sweep`: one robot program run over many seeds, start poses and parameter
values, each run in a process of its own, on this machine or on a Dask cluster."""

import itertools
import math
import os
import pathlib
import signal
import tempfile
import threading
import time
from collections.abc import Iterable, Mapping, Sequence

from devio.sim._sweep_result import SweepResult, SweepRun, object_labels
from devio.sim._sweep_store import RunStore, temporary_store


class _Interruptible:
    """Lets Ctrl-C and SIGTERM (a `timeout`, a cancelled CI job) raise KeyboardInterrupt in
    this process while the sweep runs. Loading devio hands both to its motor watchdog,
    which ends the process at once; the sweep's process drives no motors, and it should
    end its runs and write the rows it has before it stops."""

    SIGNALS = (signal.SIGINT, signal.SIGTERM)

    def __enter__(self):
        self.previous = {}
        if threading.current_thread() is threading.main_thread():
            for number in self.SIGNALS:
                self.previous[number] = signal.signal(number, signal.default_int_handler)
        return self

    def __exit__(self, *exc):
        for number, handler in self.previous.items():
            signal.signal(number, handler)


def _existing(path, what: str) -> str:
    if not os.path.isfile(path):
        raise FileNotFoundError(f"{what} {os.fspath(path)!r} does not exist")
    return os.path.abspath(path)


def _snapshot_board(path: str, data: bytes, as_given):
    """The board read from the bytes the sweep runs everywhere, its faults told by the
    file's own name."""
    from devio.sim._board import BoardError, load_board

    with tempfile.TemporaryDirectory(prefix="devio-sweep-board-") as folder:
        copy = pathlib.Path(folder, pathlib.Path(path).name)
        copy.write_bytes(data)
        try:
            return load_board(copy)
        except BoardError as error:
            raise BoardError(as_given, error.line, error.field, error.message) from None


def _base_start(board):
    """The board's first start pose, which the jitter moves around."""
    from devio.sim._sweep_plan import Start

    pose = board.starts[0] if board.starts else None
    if pose is None:
        return Start(0.0, 0.0, 0.0)
    return Start(pose.x, pose.y, math.degrees(pose.heading))


def _finite(value) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


def _jitter(start_jitter) -> tuple[float, float] | None:
    if start_jitter is None:
        return None
    try:
        cm, deg = start_jitter
    except (TypeError, ValueError):
        raise ValueError(f"start_jitter must be (cm, deg), not {start_jitter!r}") from None
    if not (_finite(cm) and _finite(deg) and cm >= 0 and deg >= 0):
        raise ValueError(f"start_jitter must be two finite numbers, 0 or more, not {start_jitter!r}")
    return float(cm), float(deg)


def _typed_params(params) -> dict:
    """{name: values}, every value a bool, int, float or text: what a run's command line
    carries to the program with its type."""
    checked = {}
    for name, values in dict(params or {}).items():
        if not isinstance(name, str) or not name or "=" in name:
            raise ValueError(f"parameter name {name!r} must be a text without '='")
        if isinstance(values, (str, bytes)) or not isinstance(values, Iterable):
            raise TypeError(f"parameter {name!r}: the values must be a list, not {type(values).__name__}")
        values = values if isinstance(values, Sequence) else list(values)
        for value in itertools.islice(values, 1000):  # a long range is of one type throughout
            if not isinstance(value, (bool, int, float, str)):
                raise TypeError(f"parameter {name!r}: {value!r} is no bool, int, float or text")
        checked[name] = values
    return checked


def _out_folder(out) -> pathlib.Path | None:
    """The folder the files go to, made now, so that a sweep that could not keep its rows
    never starts."""
    if out is None:
        return None
    folder = pathlib.Path(out)
    if folder.exists() and not folder.is_dir():
        raise ValueError(f"out {os.fspath(out)!r} is a file, not a folder for the sweep's files")
    folder.mkdir(parents=True, exist_ok=True)
    if not os.access(folder, os.W_OK | os.X_OK):
        raise PermissionError(f"out {os.fspath(out)!r}: the sweep cannot write there")
    return folder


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
    it has (`interrupted`), and so does SIGTERM. Every input is checked before the first
    run; the program and board files are read once, and every run runs what was read.
    Parameter values keep their type (bool, int, float or text). `out`: a folder for
    results.csv, results.jsonl, results.json, summary.txt and trails.svg; the rows go to
    results.csv and results.jsonl as the runs end, so the sweep holds none of them in
    memory. `resume`: keep the rows that `out` has from an earlier start of the same sweep
    and make only the others. `progress`: a bar on a terminal, plain lines elsewhere;
    False for none."""
    # Every run's own process loads devio.sim's names too; what only a sweep needs loads here.
    from devio.sim._sweep_engines import engine as make_engine
    from devio.sim._sweep_plan import plan, plan_size
    from devio.sim._sweep_progress import Progress
    from devio.sim._sweep_task import replay_command

    if callable(program):
        raise TypeError("sweep runs each run in a process of its own, so it needs the program's file, not a callable")
    # Every input is checked before the first run starts.
    if not (_finite(seconds) and seconds > 0):
        raise ValueError(f"seconds must be a positive number, not {seconds!r}")
    time_limit = 60.0 + seconds if time_limit is None else time_limit
    if not (_finite(time_limit) and time_limit > 0):
        raise ValueError(f"time_limit must be a positive number, not {time_limit!r}")
    program_path = _existing(program, "program")
    board_path = _existing(board, "board") if board is not None else None
    jitter = _jitter(start_jitter)
    if jitter is not None and board_path is None:
        raise ValueError("start_jitter moves the board's start pose, so it needs a board")
    params = _typed_params(params)
    if resume and out is None:
        raise ValueError("resume continues the sweep in its out folder, so it needs out")
    # The program and the board are read once: every run, here or on a cluster worker,
    # runs these bytes, however the files change while the sweep goes on.
    program_data = pathlib.Path(program_path).read_bytes()
    board_data = pathlib.Path(board_path).read_bytes() if board_path else None
    loaded = _snapshot_board(board_path, board_data, os.fspath(board)) if board_path else None
    base = _base_start(loaded) if jitter is not None else None
    planned = plan_size(seeds, params)
    runs = plan(seeds, params, base, jitter)
    shared = {"program": program_path, "program_data": program_data, "board": board_path,
              "board_data": board_data, "seconds": float(seconds), "time_limit": float(time_limit)}
    # The replay names the files as the caller did.
    as_given = {"program": os.fspath(program), "board": os.fspath(board) if board is not None else None}

    def task(r):
        return shared | {"index": r.index, "seed": r.seed, "params": r.params,
                         "start": r.start.text() if r.start else None}

    started = time.monotonic()
    runner = make_engine(workers, scheduler)
    try:
        folder = _out_folder(out)
        labels = object_labels(loaded.world if loaded else None)
        store = (RunStore(folder, planned, list(params), labels, resume=resume) if folder is not None
                 else temporary_store(planned, list(params), labels))
    except BaseException:
        runner.close()
        raise
    if resume:  # the rows found must be this sweep's, each the run its place in the plan makes
        for r in plan(seeds, params, base, jitter):
            if store.made(r.index) and store.row_of(r.index).replay != replay_command(task(r) | as_given):
                store.close()
                runner.close()
                raise ValueError(f"{folder} holds rows of another sweep (row {r.index}); resuming needs the same "
                                 "program, board, seeds, parameters, start jitter and seconds")
    tasks = (task(r) for r in runs if not store.made(r.index))

    interrupted = False
    bar = Progress(planned - len(store)) if progress is not False else None
    try:
        with _Interruptible():
            try:
                for done, row in runner.results(tasks):
                    if row is None:
                        continue
                    store.add(SweepRun(
                        index=done["index"], seed=done["seed"], params=done["params"], start=done["start"],
                        success=bool(row["success"]), outcome=row["outcome"], error=row["error"],
                        exit_code=row["exit_code"], sim_seconds=row["sim_seconds"], distance_cm=row["distance_cm"],
                        wall_contacts=row["wall_contacts"], end_pose=row["end_pose"],
                        objects=row["objects"], score=row["score"],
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

    result = SweepResult(runs=store, planned=planned, program=as_given["program"],
                         board=as_given["board"], seconds=float(seconds), where=runner.where,
                         interrupted=interrupted, wall_seconds=time.monotonic() - started,
                         world=loaded.world if loaded else None)
    if folder is not None:
        result.save(folder)
    return result
