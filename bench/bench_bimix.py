"""bimix: Bimix(10).fit on a million values, set against the best numpy formulations of
the same ten passes and scikit-learn's Lloyd KMeans(2) on the same array; against numpy's
sort-plus-running-sums also at ten million values, on uniform and two-bell data; and the
peak memory that a fit adds. Only Bimix keeps the sums of the plain passes in data
order; the rows say which keep them. Warm; the median of the runs, timed in alternate rounds."""

import random
import statistics
import subprocess
import sys
import time

import numpy as np

import bimix

PASSES = 10


def alternate_median_ms(fns, repeats):
    """Medians of several functions timed in alternate rounds, so that their ratios see
    one machine state (a shared machine's load moves between rounds, not within one)."""
    for fn in fns:
        fn()  # warm
    times = [[] for _ in fns]
    for _ in range(repeats):
        for fn, kept in zip(fns, times):
            start = time.perf_counter()
            fn()
            kept.append(time.perf_counter() - start)
    return [statistics.median(kept) * 1e3 for kept in times]


def ordered(c1, c2):
    return (c2, c1) if c1 > c2 else (c1, c2)


def numpy_midpoint(x, passes=PASSES):
    """Each pass splits at the centres' midpoint (a value half-way joins the upper group).
    The lower sum comes without a mask, whose random pattern makes numpy's masked loops
    slow: the values clipped at the midpoint m add m for each upper value, taken off
    again. Pairwise sums, not in data order (and the clipping rounds differently)."""
    mask = np.empty(x.shape, dtype=bool)
    clipped = np.empty_like(x)
    total = x.sum()
    c1, c2 = x.min(), x.max()
    for _ in range(passes):
        m = (c1 + c2) / 2
        n1 = np.count_nonzero(np.less(x, m, out=mask))
        s1 = np.minimum(x, m, out=clipped).sum() - m * (x.size - n1)
        if n1:
            c1 = s1 / n1
        if n1 < x.size:
            c2 = (total - s1) / (x.size - n1)
    return ordered(c1, c2)


def numpy_sorted(x, passes=PASSES):
    """Sorted once, the lower group is a prefix: each pass finds its end by the midpoint,
    settles the values next to it by the pass's own comparison, and moves the lower sum by
    the values that changed group. The sums run in sorted order, not data order."""
    s = np.sort(x)
    n = s.size
    total = s.sum()
    c1, c2 = s[0], s[-1]
    k, lower_sum = 0, 0.0
    for _ in range(passes):
        joins_lower = lambda v: abs(v - c2) > abs(v - c1)
        new_k = int(np.searchsorted(s, (c1 + c2) / 2))
        while new_k > 0 and not joins_lower(s[new_k - 1]):
            new_k -= 1
        while new_k < n and joins_lower(s[new_k]):
            new_k += 1
        lower_sum += s[k:new_k].sum() if new_k > k else -s[new_k:k].sum()
        k = new_k
        if k:
            c1 = lower_sum / k
        if k < n:
            c2 = (total - lower_sum) / (n - k)
    return ordered(c1, c2)


def sklearn_fit():
    """Lloyd's KMeans(2) seeded at the extremes, one run, tol 0, one thread; None when not installed."""
    try:
        from sklearn.cluster import KMeans
        from threadpoolctl import threadpool_limits
    except ImportError:
        return None

    def fit(x):
        model = KMeans(n_clusters=2, init=np.array([[x.min()], [x.max()]]), n_init=1, max_iter=PASSES, tol=0.0,
                       algorithm="lloyd")
        with threadpool_limits(1):
            model.fit(x.reshape(-1, 1))
        return ordered(*model.cluster_centers_.ravel())

    return fit


def against_sorting(quick):
    """Bimix(10).fit on a numpy array against numpy's sort-plus-running-sums, at a million
    and ten million values, uniform and two bells (0.4 of N(0, 1), 0.6 of N(5, 2))."""
    rng = np.random.default_rng(7)
    rows = []
    for size in (1_000_000, 10_000_000):
        for kind in ("uniform", "bimodal"):
            if kind == "uniform":
                x = rng.random(size)
            else:
                x = np.where(rng.random(size) < 0.4, rng.normal(0.0, 1.0, size), rng.normal(5.0, 2.0, size))
            model = bimix.Bimix(PASSES)
            fit, sort = alternate_median_ms([lambda: model.fit(x), lambda: numpy_sorted(x)], 3 if quick else 9)
            ours = f"Bimix.fit on a numpy array ({size} values, {kind}, {PASSES} passes)"
            rows.append({"benchmark": "bimix", "case": ours, "value": fit, "unit": "ms"})
            rows.append({"benchmark": "bimix", "case": f"numpy, sort once + running sums ({size} values, {kind})",
                         "value": sort, "unit": "ms", "ratio": sort / fit, "against": ours})
    return rows


# Peak resident memory that one call adds, in a fresh process, per value of the array:
# the kernel's high-water mark of resident memory, reset just before the call (Linux).
MEMORY_PROBE = r"""
import sys
import numpy as np
import bimix
size, what = int(sys.argv[1]), sys.argv[2]

def high_water_kib():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))

x = np.empty(size)
np.random.default_rng(5).random(out=x)
kept = []
with open("/proc/self/clear_refs", "w") as clear:
    clear.write("5")  # the high-water mark starts again from what is resident now
before = high_water_kib()
if what == "fit":
    bimix.Bimix(10).fit(x)
else:
    kept.append(x.copy())
print((high_water_kib() - before) * 1024 / size)
"""


def peak_growth_per_value(size, what):
    out = subprocess.run([sys.executable, "-c", MEMORY_PROBE, str(size), what], capture_output=True, text=True,
                         check=True).stdout
    return float(out.split()[-1])


def run(quick):
    size = 100_000 if quick else 1_000_000
    repeats = 5 if quick else 9
    rng = random.Random(5)
    values = [rng.gauss(0.0, 1.0) if rng.random() < 0.4 else rng.gauss(5.0, 2.0) for _ in range(size)]
    x = np.array(values)
    model = bimix.Bimix(PASSES)
    result = model.fit(x)
    ours = (result.centroid1, result.centroid2)
    for formulation in (numpy_midpoint, numpy_sorted):
        assert np.allclose(formulation(x), ours), formulation.__name__

    fit_case = "Bimix.fit, numpy array read in place (sums in data order)"
    work = {
        fit_case: lambda: model.fit(x),
        "Bimix.fit, list (sums in data order)": lambda: model.fit(values),
        "numpy, sort once + running sums (sums in sorted order)": lambda: numpy_sorted(x),
        "numpy, split at the midpoint each pass (pairwise sums)": lambda: numpy_midpoint(x),
    }
    fit = sklearn_fit()
    if fit is not None:
        assert np.allclose(fit(x), ours)
        work["scikit-learn Lloyd KMeans(2), 1 thread, min/max start, tol 0 (own sums)"] = lambda: fit(x)
    timings = dict(zip(work, alternate_median_ms(list(work.values()), repeats)))

    rows = []
    for case, value in timings.items():
        row = {"benchmark": "bimix", "case": f"{case} ({size} values, {PASSES} passes)", "value": value, "unit": "ms"}
        if case != fit_case:
            row["ratio"] = value / timings[fit_case]
            row["against"] = fit_case
        rows.append(row)
    if fit is None:
        rows.append({"benchmark": "bimix", "case": "scikit-learn KMeans: skipped, sklearn not installed",
                     "value": float("nan"), "unit": "ms"})

    rows.extend(against_sorting(quick))

    memory_size = 1_000_000 if quick else 10_000_000
    copy_case = f"peak memory of a copy of the array ({memory_size} values)"
    copy = peak_growth_per_value(memory_size, "copy")
    fitted = peak_growth_per_value(memory_size, "fit")
    rows.append({"benchmark": "bimix", "case": copy_case, "value": copy, "unit": "bytes/value"})
    rows.append({"benchmark": "bimix", "case": f"peak memory a fit on a numpy array adds ({memory_size} values)",
                 "value": fitted, "unit": "bytes/value", "ratio": fitted / copy, "against": copy_case})
    return rows
