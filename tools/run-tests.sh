#!/usr/bin/env bash
# Every test: GoogleTest through ctest, then pytest against the built modules.
set -uo pipefail
TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source_cfg=release
"$TOP/tools/dev-inner.sh" build || exit 1
dir="${TESSIK_BUILD_DIR:-$TOP/build}/$source_cfg"
status=0
ctest --test-dir "$dir" --output-on-failure -j "${TESSIK_JOBS:-$(nproc)}" || status=1
export PYTHONPATH="$dir/python"
export PYTHONDONTWRITEBYTECODE=1
python3 -m pytest -q -p no:cacheprovider "$TOP/tests/python" "$@" || status=1
exit $status
