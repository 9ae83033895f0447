"""Runs every benchmark and prints one table; `--json FILE` also writes the rows.

A benchmark is a module `bench/bench_*.py` with a function `run(quick)` that returns
rows, or a native executable `bench_*` in the build's bench directory that prints its
rows as a JSON list. A row is a dict with the keys
  benchmark, case, value, unit            (what was measured)
  and optionally ratio, against           (value relative to a baseline of the same run).
"""

import argparse
import importlib.util
import json
import os
import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent


def python_benchmarks(only):
    for path in sorted(HERE.glob("bench_*.py")):
        if only and only not in path.stem:
            continue
        spec = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        yield path.stem, module.run


def native_benchmarks(build_dir):
    bench_dir = pathlib.Path(build_dir) / "bench"
    if not bench_dir.is_dir():
        return
    for path in sorted(bench_dir.glob("bench_*")):
        if path.is_file() and os.access(path, os.X_OK):
            yield path.name, path


def format_table(rows):
    headers = ["benchmark", "case", "value", "unit", "ratio", "against"]
    cells = [
        [
            r["benchmark"],
            r["case"],
            f"{r['value']:.4g}",
            r["unit"],
            f"{r['ratio']:.3g}x" if r.get("ratio") is not None else "",
            r.get("against") or "",
        ]
        for r in rows
    ]
    widths = [max(len(h), *(len(c[i]) for c in cells)) if cells else len(h) for i, h in enumerate(headers)]
    line = lambda values: "  ".join(v.ljust(w) for v, w in zip(values, widths)).rstrip()
    return "\n".join([line(headers), line(["-" * w for w in widths])] + [line(c) for c in cells])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--json", help="also write the rows to this file")
    parser.add_argument("--quick", action="store_true", help="smaller sizes, for a smoke run")
    parser.add_argument("--only", help="run only benchmarks whose name contains this text")
    parser.add_argument("--build-dir", default=os.environ.get("TESSIK_BENCH_BUILD_DIR", ""))
    args = parser.parse_args()

    rows = []
    for name, run in python_benchmarks(args.only):
        print(f"running {name} ...", file=sys.stderr, flush=True)
        rows.extend(run(args.quick))
    for name, exe in native_benchmarks(args.build_dir):
        if args.only and args.only not in name:
            continue
        print(f"running {name} ...", file=sys.stderr, flush=True)
        cmd = [str(exe)] + (["--quick"] if args.quick else [])
        rows.extend(json.loads(subprocess.run(cmd, check=True, capture_output=True, text=True).stdout))

    print(format_table(rows))
    if args.json:
        pathlib.Path(args.json).write_text(json.dumps(rows, indent=2) + "\n")


if __name__ == "__main__":
    main()
