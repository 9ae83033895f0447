"""Hostile `self` and arguments: None where an object belongs, and objects that
`cls.__new__(cls)` made without any constructor. Every method, property getter and
setter of every shipped class is called so, and every parameter of a bound class is
handed such an object (see unmade_probes). Each call must raise; none may end the
interpreter or return a value read from memory that no constructor wrote.

The probes run in child interpreters, one after the other; a child that dies is
replaced and the probe it died in is reported."""

import json
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest
import unmade_probes

CHILDREN = 4


def run_batch(batch, cwd):
    """{probe number: outcome} of a batch; a probe that ends its child is "crashed (code)"."""
    outcomes, remaining = {}, list(batch)
    while remaining:
        process = subprocess.run(
            [sys.executable, unmade_probes.__file__],
            input=json.dumps(remaining),
            capture_output=True,
            text=True,
            cwd=cwd,
            timeout=120,
        )
        started = None
        for line in process.stdout.splitlines():
            word, number, *rest = line.split(" ", 2)
            if word == "start":
                started = int(number)
            elif word == "end":
                outcomes[int(number)] = rest[0]
                started = None
        if started is not None:
            outcomes[started] = f"crashed ({process.returncode})"
        elif process.returncode != 0:
            pytest.fail(f"probe child failed outside any probe: {process.stderr[-2000:]}")
        remaining = [item for item in remaining if item[0] not in outcomes]
    return outcomes


@pytest.fixture(scope="module")
def probes_and_outcomes(tmp_path_factory):
    probes = unmade_probes.all_probes()
    numbered = list(enumerate(probes))
    batches = [numbered[i::CHILDREN] for i in range(CHILDREN)]
    cwd = tmp_path_factory.mktemp("probes")
    outcomes = {}
    with ThreadPoolExecutor(CHILDREN) as pool:
        for result in pool.map(lambda batch: run_batch(batch, cwd), batches):
            outcomes.update(result)
    return [(probe, outcomes[number]) for number, probe in numbered]


def refused(outcome):
    # Operators refuse by returning NotImplemented, so that Python tries the other side.
    return outcome.startswith("raised") or outcome == "returned NotImplemented"


def describe(probe, outcome):
    return f"{' '.join(str(part) for part in probe)}: {outcome}"


def test_probes_cover_every_class_and_kind():
    probes = unmade_probes.all_probes()
    classes = {(p[1], p[2]) for p in probes if p[0] == "self"}
    every_class = {(c.__module__, c.__name__) for c in unmade_probes.bound_classes()}
    # A class without any accessor would have no probe: every shipped class has some.
    assert classes == every_class
    assert {p[1] for p in probes} == set(unmade_probes.SHIPPED)
    assert {(p[4], p[5]) for p in probes if p[0] == "self"} >= {("call", "none"), ("get", "unmade"), ("set", "none")}
    assert any(p[0] == "argument" for p in probes)


@pytest.mark.parametrize("kind", ["self", "argument"])
def test_no_probe_crashes_or_returns_a_value(probes_and_outcomes, kind):
    failures = [
        describe(probe, outcome)
        for probe, outcome in probes_and_outcomes
        if probe[0] == kind and not refused(outcome) and outcome not in ("returned itself", unmade_probes.SKIPPED)
    ]
    assert failures == []


def test_refusals_are_type_errors_where_the_self_is_wrong(probes_and_outcomes):
    # A None self is refused by the call's own argument check, whatever the accessor.
    other = [
        describe(probe, outcome)
        for probe, outcome in probes_and_outcomes
        if probe[0] == "self" and probe[5] == "none" and outcome not in ("raised TypeError", "returned NotImplemented")
    ]
    assert other == []


def test_argument_probes_mostly_reach_their_call(probes_and_outcomes):
    # Skipped probes are those on classes that no Python call can construct.
    arguments = [outcome for probe, outcome in probes_and_outcomes if probe[0] == "argument"]
    assert arguments.count(unmade_probes.SKIPPED) < len(arguments) / 2
