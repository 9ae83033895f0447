import math
import pickle
import random

import numpy as np
import pytest

import bimix


def reference_fit(data, max_iterations=10):
    """The algorithm written out plainly (a loop, not sum(): sum() compensates rounding)."""
    data = [float(x) for x in data]
    if not data:
        return (0.0, 0.0)
    c1 = c2 = data[0]
    for x in data:
        if x < c1:
            c1 = x
        if x > c2:
            c2 = x
    for _ in range(max_iterations):
        lower, upper = [], []
        for x in data:
            (lower if abs(x - c2) > abs(x - c1) else upper).append(x)
        for group, is_lower in ((lower, True), (upper, False)):
            if group:
                total = 0.0
                for x in group:
                    total += x
                if is_lower:
                    c1 = total / len(group)
                else:
                    c2 = total / len(group)
    return (c2, c1) if c1 > c2 else (c1, c2)


def centres(result):
    return (result.centroid1, result.centroid2)


def same(a, b):
    """Equal pairs of floats, NaN equal to NaN."""
    return all((math.isnan(x) and math.isnan(y)) or x == y for x, y in zip(a, b))


@pytest.mark.parametrize(
    "max_iterations, data, expected",
    [
        (10, [], (0.0, 0.0)),
        (10, [3.25], (3.25, 3.25)),
        (10, [-2.0] * 7, (-2.0, -2.0)),
        (0, [4.0, -1.0, 9.0, 2.0], (-1.0, 9.0)),
        (-3, [4.0, -1.0, 9.0, 2.0], (-1.0, 9.0)),
        (10, [0, 5, 10], (0.0, 7.5)),
        (10, [1, 2, 9, 10, 5.5], (1.5, 49 / 6)),
        (10, [1, 2, 3, 10, 11, 12], (2.0, 11.0)),
        (1, [1, 2, 3, 10, 11, 12], (2.0, 11.0)),
        (10, (1, 2.0, 3, 10.0, 11, 12), (2.0, 11.0)),
    ],
    ids=["empty", "single", "copies", "no-pass", "negative-count", "half-way", "half-way-start",
         "two-groups", "two-groups-one-pass", "tuple-of-ints-and-floats"],
)
def test_fit_cases(max_iterations, data, expected):
    assert centres(bimix.Bimix(max_iterations).fit(data)) == expected


def test_default_is_ten_passes_and_fit_keeps_no_state():
    rng = random.Random(3)
    data = [rng.gauss(0, 1) for _ in range(200)]  # one bell: the centres still move at every pass
    model = bimix.Bimix()
    first = centres(model.fit(data))
    assert centres(model.fit(data=data)) == first
    assert first == centres(bimix.Bimix(max_iterations=10).fit(data)) == reference_fit(data, 10)
    assert first != reference_fit(data, 9)


def test_result_record():
    result = bimix.BimixResult()
    assert centres(result) == (0.0, 0.0)
    result.centroid1, result.centroid2 = 9.5, -1.0  # any two values, unordered
    assert centres(result) == (9.5, -1.0)


@pytest.mark.parametrize(
    "call",
    [
        lambda: bimix.Bimix().fit("abc"),
        lambda: bimix.Bimix().fit(b"abc"),
        lambda: bimix.Bimix().fit(3.0),
        lambda: bimix.Bimix().fit([1.0, "2", 3.0]),
        lambda: bimix.Bimix().fit((1.0, None)),
        lambda: bimix.Bimix().fit(np.array([[1.0, 2.0], [3.0, 4.0]])),
        lambda: bimix.Bimix().fit(pickle.PickleBuffer(np.array([1.0, 2.0]))),  # a buffer, not a sequence
        lambda: bimix.Bimix(2.0),
        lambda: bimix.Bimix(2**31),
        lambda: bimix.Bimix(-(2**31) - 1),
        lambda: bimix.Bimix("3"),
    ],
    ids=["str", "bytes", "float", "str-item", "none-item", "2d-array", "buffer-only", "float-count", "count-too-big",
         "count-too-small", "str-count"],
)
def test_refusals_are_type_errors(call):
    with pytest.raises(TypeError, match="incompatible"):
        call()


def test_fit_has_only_its_generated_signature_which_a_refusal_lists():
    assert bimix.Bimix.fit.__doc__ == "fit(self: bimix.Bimix, data: list[float]) -> bimix.BimixResult\n"
    with pytest.raises(TypeError) as e:
        bimix.Bimix().fit("abc")
    assert "1. (self: bimix.Bimix, data: list[float]) -> bimix.BimixResult" in str(e.value)


def test_counts_at_the_32_bit_limits_are_accepted():
    bimix.Bimix(2**31 - 1)  # constructed only: fitting would make two billion passes
    data = [0.0, 1.0, 9.0, 10.0]
    assert centres(bimix.Bimix(-(2**31)).fit(data)) == (0.0, 10.0)
    assert centres(bimix.Bimix(np.int32(1)).fit(data)) == (0.5, 9.5)


class Number:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


class ListSubclass(list):
    pass


def test_sequence_kinds_give_identical_results():
    rng = random.Random(11)
    values = [rng.choice([rng.gauss(-3, 1), rng.gauss(4, 2), 0.5, -0.0]) for _ in range(501)]
    array = np.array(values)
    readonly = array.copy()
    readonly.flags.writeable = False
    raw = b"\0" + array.tobytes()
    unaligned = np.frombuffer(raw, dtype=np.float64, offset=1)  # contiguous, but off the doubles' alignment
    kinds = [  # (name, data, the same values as a list)
        ("tuple", tuple(values), values),
        ("numpy", array, values),
        ("numpy-strided", np.repeat(array, 2)[::2], values),
        ("numpy-reversed", array[::-1], values[::-1]),
        ("numpy-scalars", list(array), values),
        ("memoryview", memoryview(array), values),
        ("list-subclass", ListSubclass(values), values),
        ("objects-with-float", [Number(v) for v in values], values),
        ("ints", [int(v * 10) for v in values], [float(int(v * 10)) for v in values]),
        ("numpy-ints", array.astype(np.int64), [float(int(v)) for v in values]),
        ("numpy-float32", array.astype(np.float32), [float(np.float32(v)) for v in values]),
        ("numpy-readonly", readonly, values),
        ("numpy-unaligned", unaligned, values),
        ("numpy-big-endian", array.astype(">f8"), values),
        ("numpy-column-of-fortran-array", np.asfortranarray(np.stack([array, array], axis=1))[:, 1], values),
    ]
    for name, data, as_list in kinds:
        got = centres(bimix.Bimix().fit(data))
        assert got == centres(bimix.Bimix().fit(as_list)) == reference_fit(as_list), name
    assert array.tolist() == values  # read in place, left as it was


class TaggedArray(np.ndarray):
    pass


def test_numpy_subclasses_are_read_by_their_elements_not_their_buffer():
    masked = np.ma.masked_array([1.0, 2.0, 100.0], mask=[False, False, True])
    with pytest.warns(UserWarning, match="masked element to nan"):  # numpy's word for a masked element read
        got = centres(bimix.Bimix().fit(masked))
    assert same(got, reference_fit([1.0, 2.0, math.nan])), got  # not (1.5, 100.0) from the buffer
    tagged = np.array([4.0, -1.0, 9.0, 2.0]).view(TaggedArray)
    assert centres(bimix.Bimix().fit(tagged)) == reference_fit(tagged.tolist())


def test_list_changed_by_an_item_conversion_is_read_safely():
    data = [1.0, 2.0, 9.0]

    class Shrinker:
        def __float__(self):
            data.clear()  # drops every item, this one included
            return 5.0

    data.append(Shrinker())
    data.extend([10.0, 11.0])
    assert centres(bimix.Bimix().fit(data)) == reference_fit([1.0, 2.0, 9.0, 5.0])


@pytest.mark.parametrize("size", [1, 2, 3, 4, 5, 8, 17, 64, 255, 1000, 4097])
def test_matches_reference_on_random_data(size):
    rng = random.Random(size)
    specials = [0.0, -0.0, math.inf, -math.inf, math.nan, 1e300, -1e300]
    for round_ in range(12):
        spread = 10.0 ** rng.randrange(-8, 9)
        if round_ % 4 == 0:  # few distinct values: many exact ties
            data = [float(rng.randrange(-3, 4)) for _ in range(size)]
        elif round_ % 4 == 1:
            data = [rng.gauss(0, spread) if rng.random() < 0.5 else rng.gauss(5 * spread, spread) for _ in range(size)]
        elif round_ % 4 == 2:
            data = [rng.uniform(-spread, spread) for _ in range(size)]
        else:
            data = [rng.choice(specials) if rng.random() < 0.05 else rng.gauss(0, spread) for _ in range(size)]
        passes = rng.randrange(-1, 15)
        got = centres(bimix.Bimix(passes).fit(data))
        assert same(got, reference_fit(data, passes)), (size, round_, passes)


def test_ctrl_c_ends_a_long_fit(child):
    result = child(
        """
        import os, signal, subprocess
        import bimix
        # A fit stops at its fixed point, so a long one needs values that reach it slowly:
        # a heavy group at 1.0 and below it a ladder whose every rung lies just inside the
        # split that the rungs below it make, so that each pass takes one more rung into
        # the lower group (some 3000 passes over 303,000 values).
        count, heavy = 3000, 300_000
        rungs = [i / count for i in range(count)]
        for _ in range(6):  # each round sets the rungs by the splits the round before gave
            above, below, out, last_split = sum(rungs), 0.0, [0.0], None
            for k in range(1, count):
                below += out[-1]
                above -= rungs[k - 1]
                upper = 1.0 if k == 1 else (heavy + above) / (heavy + count - k)
                split = (below / k + upper) / 2
                out.append(split - 1e-6 if last_split is None else split - 0.3 * (split - last_split))
                last_split = split
            rungs = out
        data = rungs + [1.0] * heavy
        # From outside, as Ctrl-C comes: the call holds the interpreter lock throughout.
        subprocess.Popen(["sh", "-c", f"sleep 0.05; kill -INT {os.getpid()}"])
        try:
            bimix.Bimix(2**31 - 1).fit(data)
        except KeyboardInterrupt:
            print("interrupted")
        """
    )
    assert result.stdout == "interrupted\n", result.stderr
