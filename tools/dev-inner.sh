#!/usr/bin/env bash
# The commands of ./dev, run on the platform (Debian 13 host or the cached root).
set -euo pipefail
TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${TESSIK_JOBS:-$(nproc)}

build_dir() { # $1: configuration name
  echo "${TESSIK_BUILD_DIR:-$TOP/build}/$1"
}

configure_and_build() { # $1: configuration (release|asan)
  local cfg=$1 dir; dir=$(build_dir "$cfg")
  local args=(-G Ninja -S "$TOP" -B "$dir" -DCMAKE_BUILD_TYPE=Release)
  [ "$cfg" = asan ] && args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSIK_SANITIZE=address,undefined)
  [ -f "$dir/build.ninja" ] || cmake "${args[@]}" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

python_env() { # $1: configuration
  export PYTHONPATH="$(build_dir "$1")/python${PYTHONPATH:+:$PYTHONPATH}"
  export PYTHONDONTWRITEBYTECODE=1
}

cmd=$1; shift
case "$cmd" in
  build)
    cfg=release; [ "${1:-}" = --asan ] && cfg=asan
    configure_and_build "$cfg" ;;
  test)
    exec "$TOP/tools/run-tests.sh" "$@" ;;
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
