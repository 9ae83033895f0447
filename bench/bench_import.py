"""Time to `import devio` in a fresh interpreter, against a bare module built the same
way whose entry imports the same foundation package and registers nothing
(devio_bench_bare_import), and where devio's own part goes: loading its shared library
and running its module entry (class registration). Each import runs in a new process,
alternating between the modules, timed inside the process around the import alone;
the median of the runs is reported. A run's own share of devio.sim (the native module
and its runner, what `python -m devio.sim run` loads) is timed the same way."""

import statistics
import subprocess
import sys

# Times in ms, printed as one line: foundation, then the module's library, then its entry.
PROBE = r"""
import ctypes, importlib.util, os, sys, time
name = sys.argv[1]
origin = importlib.util.find_spec(name).origin
start = time.perf_counter()
import ostrel.foundation
foundation = time.perf_counter()
ctypes.CDLL(origin, os.RTLD_LAZY)  # the library alone: what the import's own dlopen then finds loaded
library = time.perf_counter()
importlib.import_module(name)
entry = time.perf_counter()
sys.stdout.write(f"@@ {foundation - start} {library - foundation} {entry - library} @@\n")
sys.stdout.flush()
"""

WHOLE = r"""
import sys, time
start = time.perf_counter()
__import__(sys.argv[1])
sys.stdout.write(f"@@ {time.perf_counter() - start} @@\n")
sys.stdout.flush()
"""

# What a run needs of devio.sim: the native module and the Python half's runner.
RUNNER = r"""
import sys, time
start = time.perf_counter()
import devio.sim
devio.sim.run
sys.stdout.write(f"@@ {time.perf_counter() - start} @@\n")
sys.stdout.flush()
"""


def timed(script, module):
    out = subprocess.run([sys.executable, "-c", script, module], capture_output=True, text=True, check=True).stdout
    return [float(v) * 1e3 for v in out.split("@@")[1].split()]


def run(quick):
    runs = 7 if quick else 31
    modules = ("devio", "devio_bench_bare_import")
    timed(WHOLE, "devio")  # warm: the files in the page cache
    whole = {m: [] for m in modules}
    parts = {m: [] for m in modules}
    runner = []
    for _ in range(runs):
        for m in modules:  # alternating, so both see the same machine state
            whole[m].append(timed(WHOLE, m)[0])
            parts[m].append(timed(PROBE, m))
        runner.append(timed(RUNNER, "")[0])
    median = statistics.median
    bare, devio = median(whole["devio_bench_bare_import"]), median(whole["devio"])
    bare_case = "bare module importing ostrel.foundation"
    row = lambda case, value, ratio=None, against=None: {
        "benchmark": "import", "case": case, "value": value, "unit": "ms", "ratio": ratio, "against": against,
    }
    devio_parts = [median(p[i] for p in parts["devio"]) for i in range(3)]
    bare_parts = [median(p[i] for p in parts["devio_bench_bare_import"]) for i in range(3)]
    return [
        row(bare_case, bare),
        row("import devio", devio, devio / bare, bare_case),
        row("import devio.sim and its runner (devio.sim.run)", median(runner), median(runner) / bare, bare_case),
        row("  of which ostrel.foundation", devio_parts[0]),
        row("  of which loading devio's library", devio_parts[1], devio_parts[1] / bare_parts[1],
            "loading the bare module's library"),
        row("  of which devio's entry (class registration)", devio_parts[2], devio_parts[2] / bare_parts[2],
            "the bare module's entry"),
    ]
