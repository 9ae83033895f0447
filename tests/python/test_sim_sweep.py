"""Sweeps: the plan of runs, the table and its files, faults as failed rows, replays of a
row, Ctrl-C, and the same sweep on a Dask cluster."""

import csv
import http.server
import io
import json
import math
import os
import pathlib
import shlex
import signal
import socket
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ET

import pytest

from devio import sim
from devio.sim import _sweep_plan as plan
from devio.sim._params import format_value, parse_value
from devio.sim._sweep_progress import Progress
from devio.sim._sweep_result import SEEDS_ALIKE, SweepResult, SweepRun, wilson_interval
from devio.sim._sweep_task import run_task
from devio.sim._sweep_warm import WarmParent

BOARD = """
name = "sweep test"

[arena]
width = 300
height = 200

[[walls]]
points = [[250, 20], [250, 180]]
thickness = 3

[[starts]]
x = 50
y = 100
heading_deg = 0
"""

# Steers by the noise of an unsimulated analog input, so every seed drives its own way;
# fails its own check when the gain is too high, and stands for the faults on request.
PROGRAM = """
import os
import subprocess
import sys
import time

import devio
from devio import sim

fault = sim.param("fault", "none")
if fault == "abort":
    os.abort()
if fault == "hang":
    if sim.param("marker"):
        # A process of its own that names the marker, which must end with the run.
        subprocess.Popen([sys.executable, "-c", "import time; time.sleep(600)", sim.param("marker")])
        with open(sim.param("marker"), "w") as marker:
            marker.write(str(os.getpid()))  # the run itself
    while True:
        pass
if fault == "raise":
    raise RuntimeError("the program gave up")
if fault == "thread":  # left running: the process cannot end
    import threading
    threading.Thread(target=threading.Event().wait).start()

gain = sim.param("gain", 1.0)
left, right, noise = devio.Motor(0), devio.Motor(1), devio.AnalogSensor(5)
for _ in range(30):
    turn = (noise.read() - 512) * gain
    left.set_speed(max(-100, min(100, round(40 - turn))))
    right.set_speed(max(-100, min(100, round(40 + turn))))
    time.sleep(0.05)
assert gain <= 2, f"gain {gain} is too high"
"""


@pytest.fixture
def files(tmp_path):
    program, board = tmp_path / "program.py", tmp_path / "board.toml"
    program.write_text(PROGRAM)
    board.write_text(BOARD)
    return program, board


def run_cli(*args, timeout=300, **kwargs):
    return subprocess.run([sys.executable, "-m", "devio.sim", *map(str, args)], capture_output=True, text=True,
                          timeout=timeout, **kwargs)


@pytest.mark.parametrize("text, values", [
    ("0.1:1.0:10", [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0]),
    ("0:10:6", [0, 2, 4, 6, 8, 10]),
    ("1:2:3", [1.0, 1.5, 2.0]),
    ("-1:1:1", None),
    ("3:3:1", [3]),
    ("a,2,0.5", ["a", 2, 0.5]),
    ("fast", ["fast"]),
    ("1:x:3", None),
    ("1:2:0", None),
    ("1:nan:3", None),
])
def test_parameter_values_from_the_command_line(text, values):
    if values is None:
        with pytest.raises(ValueError):
            plan.parse_values(text)
    else:
        assert plan.parse_values(text) == values
        # What the run command reads back is the value the table shows.
        assert [parse_value(format_value(v)) for v in values] == values


def test_plan_runs_every_seed_under_every_combination_with_starts_drawn_from_the_seed():
    base = plan.Start(50.0, 100.0, 0.0)
    runs = list(plan.plan(4, {"gain": [1, 2], "mode": ["a", "b", "c"]}, base, (5.0, 10.0)))
    assert len(runs) == 24 and [r.index for r in runs] == list(range(24))
    assert {(r.seed, r.params["gain"], r.params["mode"]) for r in runs} == {
        (s, g, m) for s in range(4) for g in (1, 2) for m in "abc"}
    by_seed = {}
    for run in runs:
        # The same seed starts in the same place under every combination, within the jitter.
        assert by_seed.setdefault(run.seed, run.start) == run.start
        assert (run.start.x - 50) ** 2 + (run.start.y - 100) ** 2 <= 25.0 + 1e-6
        assert abs(run.start.heading_deg) <= 10.0
    assert len({by_seed[s] for s in range(4)}) == 4
    # A seed's start does not depend on the other seeds of the sweep.
    assert list(plan.plan([7, 3], {}, base, (5.0, 10.0)))[1].start == by_seed[3]
    assert next(plan.plan(2, {}, base, None)).start is None


@pytest.mark.parametrize("successes, runs, low, high", [
    (0, 10, 0.0, 0.2775),
    (10, 10, 0.7225, 1.0),
    (50, 100, 0.4038, 0.5962),
    (97, 100, 0.9154, 0.9897),
])
def test_wilson_interval(successes, runs, low, high):
    assert wilson_interval(successes, runs) == pytest.approx((low, high), abs=1e-4)


class Terminal(io.StringIO):
    def isatty(self):
        return True


def row(index, seed, params, x):
    """A finished run's row that ends at `x`."""
    return SweepRun(index=index, seed=seed, params=params, start=None, success=True, outcome="finished", error=None,
                    exit_code=0, sim_seconds=3.0, distance_cm=x - 50, wall_contacts=0,
                    end_pose={"x": x, "y": 100.0, "heading_deg": 0.0}, wall_seconds=0.1 * seed, replay="")


@pytest.mark.parametrize("ends, alike, interval", [
    ({"gain=1": [90, 90, 90], "gain=2": [70, 70, 70]}, ["gain=1: 3/3 (every seed the same run)",
                                                        "gain=2: 3/3 (every seed the same run)"], False),
    ({"gain=1": [90, 90, 90], "gain=2": [70, 71, 70]}, ["gain=1: 3/3 (every seed the same run)"], True),
    ({"": [90, 90]}, [], False),
    ({"": [90]}, [], True),  # one seed shows nothing either way
])
def test_the_summary_says_when_seeds_change_nothing(ends, alike, interval):
    runs = []
    for label, xs in ends.items():
        params = dict(item.split("=") for item in label.split()) if label else {}
        runs += [row(len(runs), seed, params, x) for seed, x in enumerate(xs)]
    result = SweepResult(runs=runs, planned=len(runs), program="p.py", board=None, seconds=3, where="here")
    text = result.summary_text()
    assert ("% interval" in text) == interval
    assert (SEEDS_ALIKE in text) == (not interval) and result.seeds_alike == (not interval)
    assert result.summary()["seeds_alike"] == result.seeds_alike
    assert [line.strip() for line in text.splitlines() if "every seed the same run" in line] == alike


def test_progress_is_a_bar_on_a_terminal_and_plain_lines_elsewhere():
    terminal, log = Terminal(), io.StringIO()
    bar, lines = Progress(4, terminal), Progress(4, log, every=0.0)
    for success in (True, False, True, True):
        bar.add(success)
        lines.add(success)
    bar.close()
    assert "4/4" in terminal.getvalue() and "75.0 % ok" in terminal.getvalue()
    assert log.getvalue().splitlines()[-1].startswith("sweep: 4/4 runs, 75.0 % ok, about 0 s left")


@pytest.mark.parametrize("call, error", [
    (lambda p, b: sim.sweep(lambda: None, board=b), TypeError),
    (lambda p, b: sim.sweep(p, board=b, seeds=0), ValueError),
    (lambda p, b: sim.sweep(p, board=b, seconds=-1), ValueError),
    (lambda p, b: sim.sweep(p, board=b, time_limit=0), ValueError),
    (lambda p, b: sim.sweep(p, start_jitter=(1, 1)), ValueError),
    (lambda p, b: sim.sweep(p, board=b, params={"gain": []}), ValueError),
    (lambda p, b: sim.sweep(p.with_name("missing.py"), board=b), FileNotFoundError),
    (lambda p, b: sim.sweep(p, board=b.with_name("missing.toml")), FileNotFoundError),
    (lambda p, b: sim.sweep(p, board=b, workers=0), ValueError),
])
def test_sweep_refuses_what_it_cannot_run(files, call, error):
    with pytest.raises(error):
        call(*files)


FAULTS = {
    "none": ("finished", None),
    "abort": ("crashed", "crashed: SIGABRT"),
    "hang": ("hung", "hung: no end after 8 s of wall time, stopped"),
    "raise": ("exception", "RuntimeError: the program gave up"),
    "thread": ("hung", "hung: no end after 8 s of wall time, stopped"),
}


def test_each_fault_is_one_failed_row_and_the_sweep_goes_on(files, tmp_path):
    program, board = files
    result = sim.sweep(program, board=board, seeds=2, params={"fault": list(FAULTS)}, workers=5, seconds=5,
                       time_limit=8, out=tmp_path / "out", progress=False)
    assert len(result.runs) == result.planned == 10 and not result.interrupted
    for run in result.runs:
        outcome, error = FAULTS[run.params["fault"]]
        assert (run.outcome, run.success) == (outcome, run.params["fault"] == "none")
        assert run.error == error if run.outcome != "exception" else run.error.startswith(error)
        assert f"--seed {run.seed}" in run.replay and f"--param fault={run.params['fault']}" in run.replay
    assert result.successes == 2 and result.interval == wilson_interval(2, 10)
    assert [run.params["fault"] for run in result.worst(8)].count("none") == 0

    files_written = {name: pathlib.Path(path) for name, path in result.files.items()}
    # The table's rows as the runs ended, each with its place in the plan.
    rows = sorted(csv.DictReader(files_written["csv"].open()), key=lambda r: int(r["index"]))
    assert [(int(r["seed"]), r["fault"], r["success"]) for r in rows] == [
        (run.seed, run.params["fault"], str(run.success)) for run in result.runs]
    assert rows[0]["end_x"] and not rows[2]["end_x"]  # a crash leaves no end pose
    lines = [json.loads(line) for line in files_written["jsonl"].read_text().splitlines()]
    assert sorted(lines, key=lambda r: r["index"]) == [run.to_dict() for run in result.runs]
    table = json.loads(files_written["json"].read_text())
    assert table["summary"]["successes"] == 2 and len(table["runs"]) == 10
    assert table["summary"]["interval"]["method"] == "Wilson score"
    summary = files_written["summary"].read_text()
    assert "success 2/10 = 20.0 %" in summary and "crashed: SIGABRT" in summary
    # The file has every failed run's replay; the printed summary the worst few and a pointer.
    command = f"\n    {shlex.quote(sys.executable)} -m devio.sim run "
    assert summary.count(command) == 8
    assert result.summary_text(worst=2).count(command) == 2
    assert "... and 6 more failed runs" in result.summary_text(worst=2)
    picture = ET.parse(files_written["picture"]).getroot()
    groups = [g for g in picture.iter("{http://www.w3.org/2000/svg}g") if g.get("data-seed") is not None]
    assert sorted(g.get("class") for g in groups) == ["failure"] * 8 + ["success"] * 2
    # Only the runs that moved have a trail to draw.
    assert [g.get("class") for g in groups if g.find("{http://www.w3.org/2000/svg}polyline") is not None] == [
        "success"] * 2


def test_a_row_replays_alone_bit_for_bit(files, tmp_path):
    program, board = files
    result = sim.sweep(program, board=board, seeds=[3, 11], start_jitter=(8, 15), params={"gain": [0.5, 3]},
                       workers=2, seconds=5, progress=False)
    assert [r.success for r in result.runs] == [True, True, False, False]
    assert result.runs[0].end_pose != result.runs[1].end_pose  # different seeds, different runs
    for row in (result.runs[1], result.runs[2]):
        # The command runs as printed: the interpreter that printed it, not whatever `python` is.
        replay = shlex.split(row.replay)
        assert replay[:4] == [sys.executable, "-m", "devio.sim", "run"] and "--start" in replay
        out = tmp_path / f"replay-{row.index}.json"
        subprocess.run(f"{row.replay} --result {shlex.quote(str(out))} --quiet", shell=True, timeout=120)
        again = json.loads(out.read_text())
        assert again["end_pose"] == row.end_pose and again["trail"] == row.trail
        assert (again["success"], again["error"]) == (row.success, row.error)


def test_command_line_writes_the_table_and_summarises(files, tmp_path):
    program, board = files
    out = tmp_path / "out"
    done = run_cli("sweep", program, "--world", board, "--seeds", 3, "--param", "gain=1:3:3", "--workers", 3,
                   "--seconds", 3, "--start-jitter", "2,5", "--out", out)
    assert done.returncode == 1, done.stderr  # gain 3 fails the program's own check
    assert "success 6/9 = 66.7 %" in done.stdout and "gain=3: 0/3" in done.stdout
    assert "AssertionError: gain 3 is too high" in done.stdout
    assert done.stderr.splitlines()[-1].startswith("sweep: 9/9 runs, 66.7 % ok")
    assert sorted(p.name for p in out.iterdir()) == ["results.csv", "results.json", "results.jsonl", "summary.txt",
                                                     "trails.jsonl", "trails.svg"]


def test_resume_makes_only_the_runs_the_folder_lacks(files, tmp_path):
    program, board = files
    made = tmp_path / "made"
    made.mkdir()
    program.write_text(f"import os, uuid\nopen(os.path.join({str(made)!r}, uuid.uuid4().hex), 'w').close()\n"
                       + program.read_text())
    out = tmp_path / "out"
    sweep = dict(board=board, seeds=3, params={"gain": [0.5, 3]}, workers=2, seconds=2, out=out, progress=False)
    whole = sim.sweep(program, **sweep)
    assert len(list(made.iterdir())) == 6
    whole_rows = [run.to_dict() | {"trail": run.trail} for run in whole.runs]

    # As a sweep stopped mid-write leaves its files: two whole rows and half of a third.
    lines = (out / "results.jsonl").read_bytes().splitlines(keepends=True)
    (out / "results.jsonl").write_bytes(b"".join(lines[:2]) + lines[2][:20])
    for file in made.iterdir():
        file.unlink()
    done = run_cli("sweep", program, "--world", board, "--seeds", 3, "--param", "gain=0.5,3", "--workers", 2,
                   "--seconds", 2, "--out", out, "--resume", "--quiet")
    assert done.returncode == 1, done.stderr  # gain 3 fails
    assert len(list(made.iterdir())) == 4
    assert "6 runs" in done.stdout and "success 3/6" in done.stdout
    table = json.loads((out / "results.json").read_text())
    drop = lambda row: {k: v for k, v in row.items() if k not in ("wall_seconds", "replay", "trail")}
    assert [drop(row) for row in table["runs"]] == [drop(row) for row in whole_rows]
    assert len(list(csv.DictReader((out / "results.csv").open()))) == 6
    trails = sorted((json.loads(line) for line in (out / "trails.jsonl").read_text().splitlines()),
                    key=lambda t: t["index"])
    assert [t["trail"] for t in trails] == [row["trail"] for row in whole_rows]

    # Another sweep in the same folder is refused, and the rows there stay.
    with pytest.raises(ValueError, match="another sweep"):
        sim.sweep(program, **sweep | {"seeds": 4}, resume=True)
    assert len((out / "results.jsonl").read_text().splitlines()) == 6


@pytest.mark.parametrize("args", [
    ["--seeds", "0"],
    ["--param", "gain"],
    ["--param", "gain=1:2:x"],
    ["--start-jitter", "5"],
    ["--workers", "-2"],
])
def test_command_line_usage_errors(files, tmp_path, args):
    program, board = files
    done = run_cli("sweep", program, "--world", board, "--out", tmp_path / "out", *args)
    assert done.returncode == 2 and "error" in done.stderr and not (tmp_path / "out").exists()


def test_a_missing_program_is_a_usage_error_in_one_line(files, tmp_path):
    done = run_cli("sweep", tmp_path / "nothing.py", "--out", tmp_path / "out")
    assert done.returncode == 2 and done.stderr.strip().count("\n") == 0 and "nothing.py" in done.stderr


def state_and_parent(pid):
    """A process's state letter ("Z" once it has ended) and its parent's id; None if it is gone."""
    try:
        state, parent = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[:2]
    except (OSError, ValueError):
        return None
    return state, int(parent)


def alive(pid):
    known = state_and_parent(pid)
    return known is not None and known[0] != "Z"


def children_of(pid):
    """The processes whose parent is `pid` and that have not ended."""
    return [int(entry.name) for entry in pathlib.Path("/proc").iterdir()
            if entry.name.isdigit() and alive(entry.name) and state_and_parent(entry.name)[1] == pid]


def live_processes_mentioning(text):
    """The processes whose command line names `text`, and the run whose process id a
    marker file `text` holds (a run is forked, its command line its parent's)."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and text.encode() in (entry / "cmdline").read_bytes():
                found.append(int(entry.name))
        except OSError:
            pass
    try:
        run = int(pathlib.Path(text).read_text())
        if alive(run):
            found.append(run)
    except (OSError, ValueError):
        pass
    return found


# SIGTERM (a `timeout`, a cancelled job) does what Ctrl-C does.
@pytest.mark.parametrize("engine, stop", [("local pool", signal.SIGINT), ("Dask cluster", signal.SIGINT),
                                          ("local pool", signal.SIGTERM), ("Dask cluster", signal.SIGTERM)],
                         ids=["local pool-SIGINT", "Dask cluster-SIGINT", "local pool-SIGTERM", "Dask cluster-SIGTERM"])
def test_ctrl_c_stops_the_sweep_and_writes_the_runs_so_far(files, tmp_path, engine, stop, request):
    program, board = files
    marker, out = tmp_path / "hanging", tmp_path / "out"
    where = (["--workers", 2] if engine == "local pool" else
             ["--scheduler", request.getfixturevalue("local_cluster").scheduler_address])
    args = ["sweep", program, "--world", board, "--seeds", 2, *where, "--seconds", 2, "--param",
            "fault=none,none,hang", "--param", f"marker={marker}", "--time-limit", 300, "--out", out]
    sweep = subprocess.Popen(
        [sys.executable, "-m", "devio.sim", *map(str, args)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 120
        while not marker.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        assert marker.exists(), "no run of the sweep hung"
        time.sleep(1.0)
        sweep.send_signal(stop)
        stdout, stderr = sweep.communicate(timeout=60)
    finally:
        sweep.kill()
    assert sweep.returncode == 130, stderr
    table = json.loads((out / "results.json").read_text())
    assert table["summary"]["interrupted"] and table["summary"]["planned"] == 6
    assert 1 <= len(table["runs"]) < 6 and all(run["params"]["fault"] == "none" for run in table["runs"])
    assert len((out / "results.jsonl").read_text().splitlines()) == len(table["runs"])
    assert "(interrupted)" in stdout and engine in stdout
    # The hanging runs were ended with it, and what they started (on a cluster, by the
    # workers, a moment later).
    deadline = time.monotonic() + 10
    while live_processes_mentioning(str(marker)) and time.monotonic() < deadline:
        time.sleep(0.1)
    assert live_processes_mentioning(str(marker)) == []


def test_runs_of_one_worker_each_draw_their_own_random_numbers(tmp_path):
    # One worker: every run is a child of the same warm parent.
    drawn = tmp_path / "drawn"
    drawn.mkdir()
    program = tmp_path / "draw.py"
    program.write_text(f"import os, random\nopen(os.path.join({str(drawn)!r}, repr(random.random())), 'w').close()\n")
    result = sim.sweep(program, seeds=4, workers=1, seconds=1, progress=False)
    assert result.successes == 4
    assert len(list(drawn.iterdir())) == 4


def test_a_warm_child_shows_what_a_fresh_run_shows(tmp_path):
    # Devices log as they are made; a run's console shows only warnings, however it starts.
    program = tmp_path / "talk.py"
    program.write_text("import devio\ndevio.Motor(0)\nprint('said')\n")
    argv = ["run", str(program), "--seconds", "0.1", "--quiet"]
    fresh = subprocess.run([sys.executable, "-m", "devio.sim", *argv], cwd=tmp_path, capture_output=True, text=True,
                           timeout=120)
    parent = WarmParent(dict(os.environ))
    try:
        parent.start(argv, cwd=str(tmp_path), output=str(tmp_path / "warm.txt"), time_limit=60)
        assert parent.wait() == fresh.returncode == 0
    finally:
        parent.close()
    assert (tmp_path / "warm.txt").read_text() == fresh.stdout + fresh.stderr == "said\n"


# For every thread of the run, the CPUs it may run on, in JSON.
THREADS_CPUS = 'json.dumps([sorted(os.sched_getaffinity(int(thread))) for thread in os.listdir("/proc/self/task")])'


def test_a_warm_childs_threads_keep_to_one_cpu_and_its_motors_stop_on_sigterm(tmp_path):
    (tmp_path / "stopped.py").write_text(
        "import json, os, signal, time\nimport devio\n"
        "motors = [devio.Motor(port) for port in range(2)]\nfor motor in motors:\n    motor.set_speed(60)\n"
        f"print({THREADS_CPUS}, flush=True)\nsignal.raise_signal(signal.SIGTERM)\ntime.sleep(30)\n")
    parent = WarmParent(dict(os.environ))
    try:
        parent.start(["run", "stopped.py", "--seconds", "60", "--quiet"], cwd=str(tmp_path),
                     output=str(tmp_path / "out.txt"), time_limit=60)
        assert parent.wait() == -signal.SIGTERM, (tmp_path / "out.txt").read_text()
    finally:
        parent.close()
    threads = json.loads((tmp_path / "out.txt").read_text().splitlines()[0])
    assert len(threads) >= 3  # devio's watchdog and log flusher started again in the child
    cpu = threads[0]
    assert all(cpus == cpu for cpus in threads) and len(cpu) == 1 and set(cpu) <= os.sched_getaffinity(0)
    log = (tmp_path / ".ostrel" / "logs" / "tessik.log").read_text()
    assert log.count("Mock Motor disableAll executed") == 1


@pytest.mark.parametrize("allowed", ["one CPU", "every CPU"])
def test_each_run_keeps_to_one_of_the_cpus_the_sweep_may_use(tmp_path, allowed):
    # More workers than CPUs when the sweep may use one only.
    told = tmp_path / "told"
    told.mkdir()
    program = tmp_path / "where.py"
    program.write_text(f"import json, os\nopen(os.path.join({str(told)!r}, str(os.getpid())), 'w').write({THREADS_CPUS})\n")
    cpus = sorted(os.sched_getaffinity(0))
    cpus = cpus[-1:] if allowed == "one CPU" else cpus
    sweep = (f"import os\nfrom devio import sim\nos.sched_setaffinity(0, {cpus})\n"
             f"result = sim.sweep({str(program)!r}, seeds=6, workers=3, seconds=1, progress=False)\n"
             "assert result.successes == 6, [run.error for run in result.failures]\n")
    done = subprocess.run([sys.executable, "-c", sweep], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    runs = [json.loads(path.read_text()) for path in told.iterdir()]
    assert len(runs) == 6
    for threads in runs:
        assert len({tuple(cpus_) for cpus_ in threads}) == 1 and len(threads[0]) == 1 and threads[0][0] in cpus


@pytest.mark.parametrize("end", ["closed", "killed"])
def test_the_child_forked_ahead_ends_with_its_parent(tmp_path, end):
    (tmp_path / "quick.py").write_text("pass\n")
    parent = WarmParent(dict(os.environ))
    try:
        parent.start(["run", "quick.py", "--seconds", "0.1", "--quiet"], cwd=str(tmp_path),
                     output=str(tmp_path / "out.txt"), time_limit=60)
        assert parent.wait() == 0
        ahead = children_of(parent.process.pid)  # the next run's child, waiting for it
        assert ahead
    finally:
        if end == "killed":
            parent.process.kill()
            parent.process.wait()
        parent.close()
    deadline = time.monotonic() + 10
    while (left := [pid for pid in ahead if alive(pid)]) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert left == []


def test_files_travel_with_the_task_to_a_worker_without_them(files):
    program, board = files
    task = {"sweep": "travel", "index": 0, "seed": 1, "params": {}, "start": None, "seconds": 2.0, "time_limit": 60.0,
            "program": str(program.with_name("elsewhere.py")), "program_data": program.read_bytes(),
            "board": str(board.with_name("elsewhere.toml")), "board_data": board.read_bytes()}
    row = run_task(task)
    assert row["success"] and row["outcome"] == "finished" and row["distance_cm"] > 0


@pytest.fixture
def local_cluster():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True, dashboard_address=None,
                                  host="127.0.0.1") as cluster:
        yield cluster


def test_the_same_sweep_on_a_dask_cluster_gives_the_same_table(files, local_cluster):
    program, board = files
    kwargs = dict(board=board, seeds=3, start_jitter=(5, 5), params={"fault": ["none", "abort", "raise"]},
                  seconds=2, time_limit=60, progress=False)
    on_cluster = sim.sweep(program, scheduler=local_cluster.scheduler_address, **kwargs)
    local = sim.sweep(program, workers=3, **kwargs)
    assert "Dask cluster" in on_cluster.where and "3 worker threads" in on_cluster.where
    drop = ("wall_seconds",)
    assert [{k: v for k, v in r.to_dict().items() if k not in drop} for r in on_cluster.runs] == [
        {k: v for k, v in r.to_dict().items() if k not in drop} for r in local.runs]
    assert [r.outcome for r in on_cluster.runs] == ["finished"] * 3 + ["crashed"] * 3 + ["exception"] * 3


def start_group(*args, **kwargs):
    return subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
                            **kwargs)


@pytest.fixture
def dask_processes(tmp_path):
    """start(workers, *worker_options): a Dask scheduler and `workers` workers, each a process
    of its own, ended after the test; returns the scheduler's address and the workers."""
    distributed = pytest.importorskip("distributed")
    processes = []

    def start(workers, *worker_options):
        address_file = tmp_path / "scheduler.json"
        dask = [sys.executable, "-m"]
        processes.append(start_group(*dask, "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
                                     "--no-dashboard", "--scheduler-file", str(address_file)))
        deadline = time.monotonic() + 60
        while not address_file.exists() and time.monotonic() < deadline:
            time.sleep(0.2)
        started = [start_group(*dask, "distributed.cli.dask_worker", "--scheduler-file", str(address_file),
                               "--nthreads", "1", "--no-dashboard", "--host", "127.0.0.1", *worker_options)
                   for _ in range(workers)]
        processes.extend(started)
        address = json.loads(address_file.read_text())["address"]
        with distributed.Client(address, timeout=60) as client:
            client.wait_for_workers(workers, timeout=60)
        return address, started

    yield start
    for process in reversed(processes):
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    for process in reversed(processes):
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def test_a_sweep_on_a_scheduler_and_two_workers_started_as_processes(files, tmp_path, dask_processes):
    program, board = files
    address, _ = dask_processes(2)
    done = run_cli("sweep", program, "--world", board, "--seeds", 4, "--seconds", 2, "--scheduler", address,
                   "--param", "gain=1,3", "--out", tmp_path / "out")
    assert done.returncode == 1, done.stderr
    assert "8 runs" in done.stdout and "success 4/8" in done.stdout and "2 worker threads" in done.stdout


def test_the_readme_sweep_finds_the_runs_that_brake_too_late(tmp_path):
    examples = pathlib.Path(__file__).resolve().parents[2] / "examples"
    result = sim.sweep(examples / "wall_approach.py", board=examples / "boards" / "wall_stop.toml", seeds=range(28, 34),
                       start_jitter=(10, 20), params={"speed": [50], "stop_reading": [450, 650]}, seconds=30,
                       progress=False)
    assert {run.outcome for run in result.runs} <= {"finished", "exception"}
    failed = result.failures
    # Braking at a reading of 650 (some 11 cm off) runs on into the too-close band; seed 31
    # starts turned 20 degrees away, misses the wall and is held against the arena's border,
    # its sensor seeing the border from aside, and passes with either reading.
    assert {run.params["stop_reading"] for run in failed} == {650}
    assert 31 not in [run.seed for run in failed] and len(failed) == 5
    assert all("stopped too close to the wall" in run.error for run in failed)
    assert all(run.end_pose["x"] < 150 for run in result.runs)  # none passed the wall


# Reads its parameters as they came, and leaves a mark of each run beside the marker.
PROBE = """
import os
import subprocess
import sys
from devio import sim

VERSION = "first"
marker = sim.param("marker")
with open(marker + ".runs", "a") as runs:
    runs.write(VERSION + "\\n")
if sim.param("edit"):  # the program and the board change under the sweep
    for path in (sim.param("edit"), sim.param("board")):
        text = open(path).read()
        open(path, "w").write(text.replace('"first"', '"edited"').replace("x = 50", "x = 60"))
if sim.param("spawn"):
    subprocess.Popen([sys.executable, "-c", "import time; time.sleep(600)", marker])
kinds = sim.param("kinds")
if kinds:
    got = ",".join(type(sim.param(name)).__name__ for name in kinds.split(","))
    assert got == sim.param("expect"), got
"""


@pytest.fixture
def probe(tmp_path):
    program, board = tmp_path / "probe.py", tmp_path / "board.toml"
    program.write_text(PROBE)
    board.write_text(BOARD)
    return program, board, tmp_path / "marker"


def test_every_run_runs_the_program_and_board_as_they_were_when_the_sweep_began(probe):
    program, board, marker = probe
    result = sim.sweep(program, board=board, seeds=4, workers=1, seconds=1, progress=False,
                       params={"marker": [str(marker)], "edit": [str(program)], "board": [str(board)]})
    assert [run.success for run in result.runs] == [True] * 4
    assert pathlib.Path(f"{marker}.runs").read_text().split() == ["first"] * 4
    assert {run.end_pose["x"] for run in result.runs} == {50.0}
    assert '"edited"' in program.read_text()  # the edit itself happened


def test_parameters_reach_the_program_with_their_types_and_so_do_replays(probe, tmp_path):
    program, board, marker = probe
    result = sim.sweep(program, board=board, seeds=1, seconds=1, progress=False, params={
        "marker": [str(marker)], "flag": [True, False], "n": [3], "x": [0.5], "s": ["5", "true", "text"],
        "kinds": ["flag,n,x,s"], "expect": ["bool,int,float,str"]})
    assert len(result.runs) == 6 and all(run.success for run in result.runs), [r.error for r in result.failures]
    replay = shlex.split(result.runs[0].replay)
    done = subprocess.run([sys.executable, *replay[1:], "--quiet"], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr


def test_nothing_a_run_started_outlives_it(probe):
    program, board, marker = probe
    result = sim.sweep(program, board=board, seeds=2, seconds=1, progress=False,
                       params={"marker": [str(marker)], "spawn": [True]})
    assert all(run.success for run in result.runs)
    assert live_processes_mentioning(str(marker)) == []


def test_a_sweep_plans_its_runs_as_it_takes_them():
    # 10^7 seeds under 10^8 values of one parameter: 10^15 runs that no list could hold.
    params = {"x": plan.parse_values("40:100:100000000")}
    assert plan.plan_size(10**7, params) == 10**15
    runs = plan.plan(10**7, params, plan.Start(0.0, 0.0, 0.0), (5.0, 5.0))
    first, second = next(runs), next(runs)
    assert (first.index, first.seed, first.params) == (0, 0, {"x": 40.0})
    assert (second.index, second.seed) == (1, 1)
    assert params["x"][-1] == 100.0 and params["x"][1] == pytest.approx(40 + 60 / (10**8 - 1))


def test_a_row_tells_the_runs_own_error_and_the_files_hold_any_value(probe, tmp_path):
    program, board, marker = probe
    # A start far outside any arena: the run refuses it before the program runs.
    result = sim.sweep(program, board=board, seeds=[0], start_jitter=(1e7, 0), seconds=1, out=tmp_path / "out",
                       progress=False, params={"marker": [str(marker)], "a": [math.nan], "label": ["bell\x07 tab\t"]})
    [row] = result.runs
    assert row.outcome == "no result" and "--start" in row.error and "disableAll" not in row.error, row.error
    never = {"NaN": None, "Infinity": None, "-Infinity": None}
    table = json.loads((tmp_path / "out" / "results.json").read_text(), parse_constant=never.__getitem__)
    assert table["runs"][0]["params"]["a"] == "nan"
    ET.parse(tmp_path / "out" / "trails.svg")
    out = tmp_path / "result.json"
    done = run_cli("run", program, "--world", board, "--seconds", 1, "--param", f"marker={marker}",
                   "--param", "a=nan", "--result", out, "--quiet")
    assert done.returncode == 0, done.stderr
    assert json.loads(out.read_text(), parse_constant=never.__getitem__)["params"]["a"] == "nan"


# Each input that cannot make a sweep is refused, in one line and with exit 2, before the
# first run: the probe never leaves its mark.
@pytest.mark.parametrize("args, says", [
    (["--out", "{tmp}/a-file"], "is a file, not a folder"),
    (["--world", "{tmp}/bad.toml"], "bad.toml:2: arena.width: must be a finite number"),
    (["--start-jitter", "nan,5"], "start_jitter must be two finite numbers"),
    (["--time-limit", "nan"], "time_limit must be a positive number"),
    (["--seconds", "inf"], "seconds must be a positive number"),
], ids=["out is a file", "bad board", "NaN jitter", "NaN time limit", "endless seconds"])
def test_inputs_are_checked_before_the_first_run(probe, tmp_path, args, says):
    program, board, marker = probe
    (tmp_path / "a-file").write_text("")
    (tmp_path / "bad.toml").write_text("[arena]\nwidth = nan\n")
    args = [arg.replace("{tmp}", str(tmp_path)) for arg in args]
    done = run_cli("sweep", program, "--world", board, "--seeds", 2, "--param", f"marker={marker}",
                   "--out", tmp_path / "out", *args)
    assert done.returncode == 2 and says in done.stderr and done.stderr.strip().count("\n") == 0, done.stderr
    assert not pathlib.Path(f"{marker}.runs").exists()


def silent_server():
    server = socket.create_server(("127.0.0.1", 0))
    return f"tcp://127.0.0.1:{server.getsockname()[1]}", server.close


def http_server():
    server = http.server.HTTPServer(("127.0.0.1", 0), http.server.BaseHTTPRequestHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return f"127.0.0.1:{server.server_port}", lambda: (server.shutdown(), server.server_close())


def closed_port():
    with socket.create_server(("127.0.0.1", 0)) as server:
        port = server.getsockname()[1]
    return f"tcp://127.0.0.1:{port}", lambda: None


# Whatever is at the address, a sweep that finds no Dask scheduler there says so in one
# line and ends with exit 2, without waiting out Dask's own timeouts.
@pytest.mark.parametrize("listen, says", [
    (silent_server, "did not answer as a Dask scheduler"),
    (http_server, "did not answer as a Dask scheduler"),
    (lambda: ("foo", lambda: None), "no such host"),
    (closed_port, "Connection refused"),
    (lambda: ("tcp://127.0.0.1:port", lambda: None), "is no address"),
], ids=["silent TCP server", "HTTP server", "no such host", "closed port", "no port number"])
def test_a_scheduler_address_without_a_scheduler_is_a_usage_error(probe, tmp_path, listen, says):
    program, _, marker = probe
    address, close = listen()
    try:
        done = run_cli("sweep", program, "--seeds", 1, "--scheduler", address, "--param", f"marker={marker}",
                       "--out", tmp_path / "out", timeout=60)
    finally:
        close()
    assert done.returncode == 2 and says in done.stderr and done.stderr.strip().count("\n") == 0, done.stderr
    assert not pathlib.Path(f"{marker}.runs").exists()


def test_a_killed_cluster_worker_takes_its_runs_and_what_they_started_with_it(files, tmp_path, dask_processes):
    program, board = files
    address, [worker] = dask_processes(1, "--no-nanny")
    marker = tmp_path / "hanging"
    sweep = subprocess.Popen([sys.executable, "-m", "devio.sim", "sweep", str(program), "--world", str(board),
                              "--seeds", "1", "--scheduler", address, "--param", "fault=hang", "--param",
                              f"marker={marker}", "--time-limit", "300", "--out", str(tmp_path / "out")],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        deadline = time.monotonic() + 120
        while not marker.exists() and time.monotonic() < deadline:
            time.sleep(0.1)
        # The run and what it started; the sweep's own process names the marker too.
        runs = lambda: set(live_processes_mentioning(str(marker))) - {sweep.pid}  # noqa: E731
        assert marker.exists() and runs(), "no run of the sweep hung"
        worker.kill()  # SIGKILL: the worker has no chance to end its runs
        deadline = time.monotonic() + 30
        while runs() and time.monotonic() < deadline:
            time.sleep(0.1)
        assert runs() == set()
    finally:
        os.killpg(sweep.pid, signal.SIGKILL)
        sweep.wait()


def test_a_worker_without_a_nanny_still_closes_gracefully_on_sigterm_after_a_sweep(files, tmp_path,
                                                                                     dask_processes):
    program, board = files
    address, [worker] = dask_processes(1, "--no-nanny")
    done = run_cli("sweep", program, "--world", board, "--seeds", 1, "--seconds", 1, "--scheduler", address,
                   "--out", tmp_path / "out")
    assert done.returncode == 0, done.stderr
    worker.send_signal(signal.SIGTERM)
    assert worker.wait(timeout=60) == 0  # not ended by the signal: devio's watchdog left the worker's handler
