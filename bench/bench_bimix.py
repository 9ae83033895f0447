"""bimix: Bimix(10).fit on a million floats, against the same steps written with numpy,
scikit-learn's KMeans and the bare copy of the data into a float64 array."""

import array
import random
import time

import numpy as np

import bimix

PASSES = 10


def best_ms(fn, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best * 1e3


def numpy_fit(x, passes=PASSES):
    """The same steps on whole arrays (numpy sums pairwise, so the last bits may differ)."""
    c1, c2 = x.min(), x.max()
    for _ in range(passes):
        lower = np.abs(x - c2) > np.abs(x - c1)
        n1 = np.count_nonzero(lower)
        if n1:
            c1 = x[lower].sum() / n1
        if n1 < x.size:
            c2 = x[~lower].sum() / (x.size - n1)
    return (c2, c1) if c1 > c2 else (c1, c2)


def sklearn_fit():
    """KMeans with two clusters seeded at the extremes, one thread; None when not installed."""
    try:
        from sklearn.cluster import KMeans
        from threadpoolctl import threadpool_limits
    except ImportError:
        return None

    def fit(x):
        column = x.reshape(-1, 1)
        model = KMeans(n_clusters=2, init=np.array([[x.min()], [x.max()]]), n_init=1, max_iter=PASSES, tol=0.0,
                       algorithm="lloyd")
        with threadpool_limits(1):
            model.fit(column)

    return fit


def run(quick):
    size = 100_000 if quick else 1_000_000
    repeats = 3 if quick else 7
    rng = random.Random(5)
    values = [rng.gauss(0.0, 1.0) if rng.random() < 0.4 else rng.gauss(5.0, 2.0) for _ in range(size)]
    x = np.array(values)
    model = bimix.Bimix(PASSES)
    assert np.allclose(numpy_fit(x), (lambda r: (r.centroid1, r.centroid2))(model.fit(x)))

    timings = {
        "fit, numpy array": best_ms(lambda: model.fit(x), repeats),
        "fit, list": best_ms(lambda: model.fit(values), repeats),
        "fit without passes, list": best_ms(lambda: bimix.Bimix(0).fit(values), repeats),
        "same steps in numpy": best_ms(lambda: numpy_fit(x), repeats),
        "copy numpy array": best_ms(lambda: x.copy(), repeats),
        "copy list to array('d')": best_ms(lambda: array.array("d", values), repeats),
    }
    fit = sklearn_fit()
    if fit is not None:
        timings["scikit-learn KMeans, 1 thread"] = best_ms(lambda: fit(x), repeats)

    against = {  # row: the row it is measured against
        "fit, list": "fit, numpy array",
        "fit without passes, list": "copy list to array('d')",
        "same steps in numpy": "fit, numpy array",
        "scikit-learn KMeans, 1 thread": "fit, numpy array",
        "copy numpy array": "fit, numpy array",
        "copy list to array('d')": "fit, list",
    }
    rows = []
    for case, value in timings.items():
        row = {"benchmark": "bimix", "case": f"{case} ({size} values, {PASSES} passes)", "value": value, "unit": "ms"}
        if case in against:
            row["ratio"] = value / timings[against[case]]
            row["against"] = against[case]
        rows.append(row)
    if fit is None:
        rows.append({"benchmark": "bimix", "case": "scikit-learn KMeans: skipped, sklearn not installed",
                     "value": float("nan"), "unit": "ms"})
    return rows
