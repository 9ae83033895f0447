"""The benchmark runner (bench/run.py) on stand-in native benchmarks: one table with the
ratios, a run written with --json and set beside a later one with --compare, and a broken
benchmark that costs no other benchmark its figures."""

import json
import pathlib
import subprocess
import sys

import pytest

RUNNER = pathlib.Path(__file__).resolve().parents[2] / "bench" / "run.py"


@pytest.fixture
def build_dir(tmp_path):
    (tmp_path / "bench").mkdir()
    return tmp_path


def add_benchmark(build_dir, name, rows=None, exit_code=0):
    """A native benchmark of the build: prints `rows` as JSON and exits with `exit_code`."""
    exe = build_dir / "bench" / name
    exe.write_text(f"#!/bin/sh\necho '{json.dumps(rows or [])}'\nexit {exit_code}\n")
    exe.chmod(0o755)


def run_benchmarks(build_dir, *args):
    # --only keeps the project's own benchmarks out: every stand-in is named bench_standin_*.
    return subprocess.run([sys.executable, RUNNER, "--build-dir", build_dir, "--only", "standin", *args],
                          capture_output=True, text=True, timeout=60)


def row(case, value, unit="ms", **extra):
    return {"benchmark": "standin", "case": case, "value": value, "unit": unit, **extra}


def table_line(stdout, case):
    """The cells of the table line of `case`, from the case on."""
    return next(cells[1:] for cells in map(str.split, stdout.splitlines()) if cells[:2] == ["standin", case])


def test_a_later_run_is_set_beside_an_earlier_one(build_dir, tmp_path):
    add_benchmark(build_dir, "bench_standin", [row("base", 2.0), row("fast", 1.0, ratio=0.5, against="base"),
                                               row("gone", 4.0)])
    first = run_benchmarks(build_dir, "--json", tmp_path / "before.json")
    assert first.returncode == 0, first.stderr
    assert table_line(first.stdout, "fast") == ["fast", "1", "ms", "0.5x", "base"]
    assert json.loads((tmp_path / "before.json").read_text())["rows"][1] == row("fast", 1.0, ratio=0.5,
                                                                                 against="base")

    add_benchmark(build_dir, "bench_standin", [row("base", 3.0), row("fast", 1.0, ratio=1 / 3, against="base"),
                                               row("new", 1.0), row("gone", 4.0, unit="us")])
    second = run_benchmarks(build_dir, "--compare", tmp_path / "before.json")
    assert second.returncode == 0, second.stderr
    assert table_line(second.stdout, "base") == ["base", "3", "ms", "2", "1.5x"]
    assert table_line(second.stdout, "fast") == ["fast", "1", "ms", "0.333x", "base", "1", "1x"]
    # No earlier value of the same case in the same unit: nothing to compare.
    assert table_line(second.stdout, "new") == ["new", "1", "ms"]
    assert table_line(second.stdout, "gone") == ["gone", "4", "us"]


def test_a_broken_benchmark_fails_the_run_after_the_others_are_reported(build_dir):
    add_benchmark(build_dir, "bench_standin_a_broken", exit_code=3)
    add_benchmark(build_dir, "bench_standin_b", [row("kept", 5.0)])
    run = run_benchmarks(build_dir)
    assert run.returncode == 1
    assert table_line(run.stdout, "kept") == ["kept", "5", "ms"]
    assert "failed: bench_standin_a_broken" in run.stderr
