"""Sweep throughput: runs per wall-clock second of a 10 s simulated run (a 50 Hz control
loop, bench/sweep_program.py on examples/boards/wall_stop.toml), with 1, 2, 4 and every
core, on the local pool and on a local Dask cluster of as many single-threaded worker
processes. The ratio of each row is its scaling against linear: rate / (workers x the
rate of one worker on the same engine), 1.0 being perfect. Each run is a process of its
own, so its start-up is part of what is measured. The machine's load average is recorded
first: on a shared machine it bounds what the scaling can show."""

import logging
import os
import pathlib
import time

from devio import sim

HERE = pathlib.Path(__file__).resolve().parent
PROGRAM = HERE / "sweep_program.py"
BOARD = HERE.parent / "examples" / "boards" / "wall_stop.toml"
SECONDS = 10.0


def worker_counts():
    cores = os.cpu_count() or 1
    return sorted({n for n in (1, 2, 4) if n <= cores} | {cores})


def rate(runs, **engine):
    """Runs per second of one sweep of `runs` runs."""
    started = time.perf_counter()
    result = sim.sweep(PROGRAM, board=BOARD, seeds=runs, seconds=SECONDS, progress=False, **engine)
    elapsed = time.perf_counter() - started
    if result.successes != len(result.runs):
        raise RuntimeError(f"{len(result.failures)} runs failed: {result.failures[0].error}")
    return len(result.runs) / elapsed


def local_pool(workers, runs_per_worker):
    return rate(runs_per_worker * workers, workers=workers)


def dask_cluster(workers, runs_per_worker):
    import distributed

    # Quiet: closing a cluster logs the connections it cuts.
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None,
                                  host="127.0.0.1", silence_logs=logging.CRITICAL) as cluster, distributed.Client(cluster) as client:
        rate(workers, scheduler=client)  # the workers import devio once before the clock starts
        return rate(runs_per_worker * workers, scheduler=client)


def run(quick):
    runs_per_worker = 2 if quick else 8
    load = os.getloadavg()[0]
    rows = [{"benchmark": "sweep", "case": "machine load average (1 min) at the start", "value": load,
             "unit": "runnable tasks"}]
    for engine_name, measure in (("local pool", local_pool), ("Dask LocalCluster", dask_cluster)):
        one = None
        for workers in worker_counts():
            value = measure(workers, runs_per_worker)
            one = one or value
            row = {"benchmark": "sweep", "case": f"{engine_name}, {workers} worker{'s' if workers > 1 else ''}",
                   "value": value, "unit": "runs / s"}
            if workers > 1:
                row |= {"ratio": value / (workers * one), "against": f"linear from 1 worker, {engine_name}"}
            rows.append(row)
    return rows
