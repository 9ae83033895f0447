#!/usr/bin/env bash
# The commands of ./dev, run on the platform (Debian 13 host or the cached root).
set -euo pipefail
TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${TESSIK_JOBS:-$(nproc)}

build_dir() { # $1: configuration name
  echo "${TESSIK_BUILD_DIR:-$TOP/build}/$1"
}

# The fuzz targets, built by the fuzz configuration and run by `./dev fuzz`.
FUZZ_TARGETS=(fuzz_turn_axis_mode fuzz_source_path fuzz_simulator fuzz_clock fuzz_picture fuzz_objects)

configure_and_build() { # $1: configuration (release|asan|tsan|fuzz); then the targets (default: all)
  local cfg=$1 dir; dir=$(build_dir "$cfg"); shift
  local args=(-G Ninja -S "$TOP" -B "$dir" -DCMAKE_BUILD_TYPE=Release)
  case "$cfg" in
    # gcc leaves float-to-integer overflow out of "undefined"; bad input reaches exactly that.
    asan) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIK_SANITIZE=address,undefined,float-cast-overflow) ;;
    tsan) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIK_SANITIZE=thread) ;;
    fuzz) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=OFF
                 -DTESSIK_FUZZ=ON -DTESSIK_SANITIZE=fuzzer-no-link,address,undefined) ;;
  esac
  [ -f "$dir/build.ninja" ] || cmake "${args[@]}" >/dev/null
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  cmake --build "$dir" -j "$JOBS" "${targets[@]}"
}

python_env() { # $1: configuration
  # The typing stub packages (devio-stubs, ...) on the path too, as site-packages holds them
  # next to the installed modules: mypy finds them there, and Python imports nothing from them.
  export PYTHONPATH="$(build_dir "$1")/python:$TOP/python/stubs${PYTHONPATH:+:$PYTHONPATH}"
  export PYTHONDONTWRITEBYTECODE=1
}

# Sourced (by a test), it only defines the functions above.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

cmd=$1; shift
case "$cmd" in
  build)
    case "${1:-}" in
      --asan) configure_and_build asan ;;
      --tsan) shift; configure_and_build tsan "$@" ;;  # optionally only the named targets
      --fuzz) configure_and_build fuzz "${FUZZ_TARGETS[@]}" ;;
      *) configure_and_build release ;;
    esac ;;
  test)
    exec "$TOP/tools/run-tests.sh" "$@" ;;
  fuzz)
    configure_and_build fuzz "${FUZZ_TARGETS[@]}" >/dev/null
    exec "$TOP/fuzz/run.sh" "$(build_dir fuzz)" "${1:-60}" "${FUZZ_TARGETS[@]}" ;;
  demo)
    configure_and_build release >/dev/null
    python_env release
    exec python3 "$TOP/examples/demo.py" "$@" ;;
  bench)
    configure_and_build release >/dev/null
    python_env release
    exec python3 "$TOP/bench/run.py" --build-dir "$(build_dir release)" "$@" ;;
  python)
    configure_and_build release >/dev/null
    python_env release
    exec python3 "$@" ;;
  shell)
    python_env release
    exec bash -i ;;
  *)
    echo "dev: unknown command '$cmd' (see ./dev --help)" >&2; exit 2 ;;
esac
