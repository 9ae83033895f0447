#!/usr/bin/env bash
# The test gates. By default the release build's GoogleTest (ctest) and pytest suites;
# --all (what CI runs) adds, in this order: the whole suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer, the native concurrency tests under ThreadSanitizer, and
# bounded fuzz runs. --asan, --tsan and --fuzz run that one gate alone. Other arguments go
# to pytest. Any sanitizer report, in any process a gate started, fails the run.
set -uo pipefail
TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${TESSIK_BUILD_DIR:-$TOP/build}
JOBS=${TESSIK_JOBS:-$(nproc)}
DEV="$TOP/tools/dev-inner.sh"

# The GoogleTest programs whose tests run threads against each other.
TSAN_TESTS=(mock_stress_tests platform_tests watchdog_tests logging_process_tests mock_state_tests)
FUZZ_SECONDS=60  # per target; the targets run side by side

gates=()
pytest_args=()
for arg in "$@"; do
  case "$arg" in
    --all) gates=(release asan tsan fuzz) ;;
    --asan|--tsan|--fuzz|--release) gates+=("${arg#--}") ;;
    *) pytest_args+=("$arg") ;;
  esac
done
[ ${#gates[@]} -gt 0 ] || gates=(release)

results=()
status=0
note() { results+=("$(printf '%-8s %s' "$1" "$2")"); }

# Each suite also writes a JUnit report, so the summary at the end can name the tests
# that failed: a CI log shows its tail, long after the failure scrolled past.
REPORTS="$BUILD/test-reports"
rm -rf "$REPORTS" && mkdir -p "$REPORTS"
failed_tests() {
  python3 - "$REPORTS" <<'PY'
import pathlib, sys, xml.etree.ElementTree as ET
for report in sorted(pathlib.Path(sys.argv[1]).glob("*.xml")):
    for case in ET.parse(report).iter("testcase"):
        fault = case.find("failure")
        fault = fault if fault is not None else case.find("error")
        if fault is not None:
            name = ".".join(filter(None, (case.get("classname"), case.get("name"))))
            message = (fault.get("message") or "").strip().splitlines()[:1]
            print(f"  {report.stem}: {name}", *(f"- {m[:200]}" for m in message))
PY
}

# Sanitizers write their reports to files here rather than stderr, so a report from a
# child process whose exit status a test expects to be odd still counts. Writable by all:
# some tests run their child as an unprivileged user.
fresh_reports() { # $1: build directory
  local reports="$1/sanitizer-reports"
  rm -rf "$reports" && mkdir -p "$reports" && chmod 1777 "$reports" && echo "$reports"
}

count_reports() { # $1: report directory; shows the reports on stderr, their number on stdout
  local n
  n=$(find "$1" -type f | wc -l)
  if [ "$n" -gt 0 ]; then
    echo "== $n sanitizer report(s) in $1:" >&2
    find "$1" -type f -exec sh -c 'echo "--- $1"; head -n 60 "$1"' _ {} \; >&2
  fi
  echo "$n"
}

gate_release() {
  "$DEV" build || return 1
  local dir="$BUILD/release" failed=0
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" \
    --output-junit "$REPORTS/release-ctest.xml" || failed=1
  PYTHONPATH="$dir/python" PYTHONDONTWRITEBYTECODE=1 \
    python3 -m pytest -q -p no:cacheprovider "$TOP/tests/python" "${pytest_args[@]}" \
    --junitxml "$REPORTS/release-pytest.xml" || failed=1
  return $failed
}

gate_asan() {
  "$DEV" build --asan || return 1
  local dir="$BUILD/asan" reports failed=0 n
  reports=$(fresh_reports "$dir")
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
  # Native programs: leaks on, and globals read before their initialiser ran are errors.
  ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:log_path=$reports/asan" \
    ctest --test-dir "$dir" --output-on-failure -j "$JOBS" \
    --output-junit "$REPORTS/asan-ctest.xml" || failed=1
  # Python: the interpreter is not instrumented, so the runtimes are preloaded (ASan
  # first), and Python objects come from malloc, where ASan sees them. Leak checks stay with the native programs: CPython does not free everything
  # it allocated when it exits, and neither does the binding library's type registry.
  local preload
  preload="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)"
  LD_PRELOAD="$preload" ASAN_OPTIONS="detect_leaks=0:log_path=$reports/asan" PYTHONMALLOC=malloc \
    PYTHONPATH="$dir/python" PYTHONDONTWRITEBYTECODE=1 \
    python3 -m pytest -q -p no:cacheprovider "$TOP/tests/python" "${pytest_args[@]}" \
    --junitxml "$REPORTS/asan-pytest.xml" || failed=1
  unset UBSAN_OPTIONS
  n=$(count_reports "$reports")
  note asan "sanitizer reports: $n"
  [ "$n" -eq 0 ] && [ $failed -eq 0 ]
}

gate_tsan() {
  "$DEV" build --tsan "${TSAN_TESTS[@]}" || return 1
  local dir="$BUILD/tsan" reports failed=0 n test program
  reports=$(fresh_reports "$dir")
  for test in "${TSAN_TESTS[@]}"; do
    program=$(find "$dir" -type f -name "$test" -perm -u+x | head -n 1)
    [ -n "$program" ] || { echo "tsan: $test was not built" >&2; failed=1; continue; }
    echo "== tsan: $test"
    # From the build tree, where the programs' log directories may land.
    (cd "$dir" && TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:log_path=$reports/tsan" \
      "$program" --gtest_brief=1) || failed=1
  done
  n=$(count_reports "$reports")
  note tsan "sanitizer reports: $n"
  [ "$n" -eq 0 ] && [ $failed -eq 0 ]
}

gate_fuzz() {
  "$DEV" fuzz "$FUZZ_SECONDS"
}

for gate in "${gates[@]}"; do
  echo "==== gate: $gate"
  start=$SECONDS
  if "gate_$gate"; then outcome=passed; else outcome=FAILED; status=1; fi
  note "$gate" "$outcome in $((SECONDS - start)) s"
done

echo "==== summary"
printf '%s\n' "${results[@]}"
if [ $status -ne 0 ]; then
  failures=$(failed_tests)
  [ -z "$failures" ] || printf 'failed tests:\n%s\n' "$failures"
fi
exit $status
