"""Runs every benchmark and prints one table of the results with their ratios.

A benchmark is a module `bench/bench_*.py` with a function `run(quick)` that returns
rows, or a native executable `bench_*` in the build's bench directory that prints its
rows as a JSON list. A row is a dict with the keys
  benchmark, case, value, unit            (what was measured)
  and optionally ratio, against           (value relative to a baseline of the same run).

`--json FILE` also writes the run (rows, commit, quick or not) to FILE; `--compare FILE`
adds the values of such an earlier run and the change against them (now / before), so
that two commits can be set side by side.
"""

import argparse
import importlib.util
import json
import math
import os
import pathlib
import subprocess
import sys
import traceback

HERE = pathlib.Path(__file__).resolve().parent


def python_benchmarks(only):
    for path in sorted(HERE.glob("bench_*.py")):
        if only and only not in path.stem:
            continue

        def run(quick, path=path):
            module_spec = importlib.util.spec_from_file_location(path.stem, path)
            module = importlib.util.module_from_spec(module_spec)
            module_spec.loader.exec_module(module)
            return module.run(quick)

        yield path.stem, run


def native_benchmarks(build_dir, only):
    bench_dir = pathlib.Path(build_dir) / "bench"
    if not build_dir or not bench_dir.is_dir():
        return
    for path in sorted(bench_dir.glob("bench_*")):
        if path.is_file() and os.access(path, os.X_OK) and not (only and only not in path.name):

            def run(quick, path=path):
                cmd = [str(path)] + (["--quick"] if quick else [])
                return json.loads(subprocess.run(cmd, check=True, capture_output=True, text=True).stdout)

            yield path.name, run


def row_key(row):
    return row["benchmark"], row["case"]


def with_before(rows, before_rows):
    """Each row with `before` (the earlier value of the same benchmark, case and unit) and
    `change` (now / before)."""
    before = {row_key(r): r for r in before_rows}
    for row in rows:
        old = before.get(row_key(row))
        if old and old["unit"] == row["unit"] and old["value"]:
            row = dict(row, before=old["value"], change=row["value"] / old["value"])
        yield row


def number(value, digits):
    return "" if value is None or (isinstance(value, float) and math.isnan(value)) else f"{value:.{digits}g}"


def format_table(rows, comparing=False):
    columns = [
        ("benchmark", lambda r: r["benchmark"]),
        ("case", lambda r: r["case"]),
        ("value", lambda r: number(r["value"], 4) or "n/a"),
        ("unit", lambda r: r["unit"]),
        ("ratio", lambda r: number(r.get("ratio"), 3) + "x" if r.get("ratio") is not None else ""),
        ("against", lambda r: r.get("against") or ""),
    ]
    if comparing:
        columns += [
            ("before", lambda r: number(r.get("before"), 4)),
            ("change", lambda r: number(r.get("change"), 3) + "x" if "change" in r else ""),
        ]
    cells = [[cell(r) for _, cell in columns] for r in rows]
    headers = [name for name, _ in columns]
    widths = [max([len(h)] + [len(c[i]) for c in cells]) for i, h in enumerate(headers)]
    line = lambda values: "  ".join(v.ljust(w) for v, w in zip(values, widths)).rstrip()
    lines = [line(headers), line(["-" * w for w in widths])]
    for i, c in enumerate(cells):
        if i and rows[i]["benchmark"] != rows[i - 1]["benchmark"]:
            lines.append("")
        lines.append(line(c))
    return "\n".join(lines)


def current_commit():
    try:
        return subprocess.run(["git", "-C", str(HERE), "rev-parse", "--short", "HEAD"], capture_output=True,
                              text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return None


def read_run(path):
    """The rows and the quick flag of a file written by --json (or a bare list of rows)."""
    data = json.loads(pathlib.Path(path).read_text())
    return (data, None) if isinstance(data, list) else (data["rows"], data.get("quick"))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--json", help="also write the run to this file")
    parser.add_argument("--compare", metavar="FILE", help="set the values of an earlier --json run beside these")
    parser.add_argument("--quick", action="store_true", help="smaller sizes, for a smoke run")
    parser.add_argument("--only", help="run only benchmarks whose name contains this text")
    parser.add_argument("--build-dir", default=os.environ.get("TESSIK_BENCH_BUILD_DIR", ""))
    args = parser.parse_args(argv)
    before_rows, before_quick = read_run(args.compare) if args.compare else ([], None)

    # The devices log to standard output, also at exit; only the table goes there.
    table_out = os.fdopen(os.dup(sys.stdout.fileno()), "w")
    sys.stdout.flush()
    os.dup2(sys.stderr.fileno(), sys.stdout.fileno())

    rows, failed = [], []
    for name, run in [*python_benchmarks(args.only), *native_benchmarks(args.build_dir, args.only)]:
        print(f"running {name} ...", file=sys.stderr, flush=True)
        try:
            rows.extend(run(args.quick))
        except Exception:  # one broken benchmark must not cost the others' figures
            traceback.print_exc()
            failed.append(name)
    # Grouped by benchmark, each group in the order its benchmark gave it.
    rows.sort(key=lambda r: r["benchmark"])

    if args.compare and before_quick is not None and before_quick != args.quick:
        print(f"note: {args.compare} is a {'quick' if before_quick else 'full'} run", file=sys.stderr)
    print(format_table(list(with_before(rows, before_rows)), comparing=bool(args.compare)), file=table_out)
    table_out.flush()
    if args.json:
        run_record = {"commit": current_commit(), "quick": args.quick, "rows": rows}
        pathlib.Path(args.json).write_text(json.dumps(run_record, indent=2) + "\n")
    if failed:
        print(f"failed: {', '.join(failed)}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
