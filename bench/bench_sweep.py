"""Sweep throughput: runs per wall-clock second of a 10 s simulated run (a 50 Hz control
loop, bench/sweep_program.py on examples/boards/wall_stop.toml), with 1, 2, 4 and every
core, on the local pool and on a local Dask cluster of as many single-threaded worker
processes. The ratio of each row is its scaling against linear: rate / (workers x the
rate of one worker on the same engine), 1.0 being perfect. Each run is a process of its
own, forked from its worker's warm parent, so the fork and the run's end are part of
what is measured; the parents start before the clock does. The machine's load average
is recorded first: on a shared machine it bounds what the scaling can show.

Beside them: one `python -m devio.sim run` of the same program as a fresh process, for
comparison, and the memory the sweep's own process holds per run, from the growth of its
peak between a sweep of 1000 and one of 10000 runs whose rows come from a stand-in engine
at once (each with a trail of 500 points), so that what the sweep keeps is all that grows."""

import logging
import os
import pathlib
import statistics
import subprocess
import sys
import time

import devio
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
    rate(workers, workers=workers)  # each worker's warm parent imports devio once before the clock starts
    return rate(runs_per_worker * workers, workers=workers)


# Loaded first in each Dask worker: the devices' log lines of the workers would land
# between the table's rows, on the terminal they share with this process.
QUIET_WORKER = "import devio; devio.set_console_log_level('warning')"


def dask_cluster(workers, runs_per_worker):
    import distributed

    # Quiet: closing a cluster logs the connections it cuts.
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None,
                                  host="127.0.0.1", silence_logs=logging.CRITICAL,
                                  preload=[QUIET_WORKER]) as cluster, distributed.Client(cluster) as client:
        rate(workers, scheduler=client)  # the workers' warm parents import devio once before the clock starts
        return rate(runs_per_worker * workers, scheduler=client)


def fresh_process_rate(times):
    """Runs per second of `python -m devio.sim run` started afresh each time, the median of `times`."""
    args = [sys.executable, "-m", "devio.sim", "run", str(PROGRAM), "--world", str(BOARD), "--seconds",
            str(SECONDS), "--quiet"]
    subprocess.run(args, check=True, capture_output=True)  # warm: the files in the page cache
    spans = []
    for _ in range(times):
        started = time.perf_counter()
        subprocess.run(args, check=True, capture_output=True)
        spans.append(time.perf_counter() - started)
    return 1 / statistics.median(spans)


# The sweep process's peak resident memory (KiB) over a sweep of argv[1] runs whose rows a
# stand-in engine makes at once, measured from just before the sweep (Linux).
MEMORY_PROBE = r"""
import sys, tempfile
from devio import sim
from devio.sim import _sweep_engines

TRAIL = [[round(0.37 * i, 3), round(0.11 * i, 3)] for i in range(500)]


class AtOnce:
    where = "a stand-in engine"

    def results(self, tasks):
        for task in tasks:
            yield task, {"success": task["seed"] % 7 != 0, "outcome": "finished", "error": None, "exit_code": 0,
                         "sim_seconds": 0.1, "distance_cm": 1.0, "wall_contacts": 0,
                         "end_pose": {"x": 1.0, "y": 2.0, "heading_deg": 3.0}, "objects": [], "score": None,
                         "wall_seconds": 0.01, "trail": [list(p) for p in TRAIL]}

    def stop(self):
        pass

    def close(self):
        pass


def high_water_kib():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))


_sweep_engines.engine = lambda workers, scheduler: AtOnce()
with tempfile.TemporaryDirectory() as out:
    sim.sweep(sys.argv[2], seeds=50, seconds=0.1, out=out + "/warm", progress=False)
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    before = high_water_kib()
    sim.sweep(sys.argv[2], seeds=int(sys.argv[1]), seconds=0.1, out=out + "/sweep", progress=False)
    print(f"@@ {high_water_kib() - before} @@")  # devio logs to standard output too
"""


def sweep_peak_kib(runs):
    out = subprocess.run([sys.executable, "-c", MEMORY_PROBE, str(runs), str(PROGRAM)], capture_output=True,
                         text=True, check=True).stdout
    return int(out.split("@@")[1])


def run(quick):
    devio.set_console_log_level("warning")  # nor this process's, at its exit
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
    rows.append({"benchmark": "sweep", "case": f"python -m devio.sim run, a fresh process each run ({SECONDS:g} s simulated)",
                 "value": fresh_process_rate(5 if quick else 15), "unit": "runs / s"})
    few, many = 1000, 10000
    held = (sweep_peak_kib(many) - sweep_peak_kib(few)) * 1024 / (many - few)
    rows.append({"benchmark": "sweep", "case": f"sweep process memory held per run ({few} to {many} runs, "
                 "rows with 500-point trails from a stand-in engine)", "value": held, "unit": "bytes / run"})
    return rows
