#!/usr/bin/env bash
# bench/compare.sh AREA [...]: measures each figure of ours and its anchor in one run, pair by
# pair, and prints one line per figure:
#   NAME ours=<value><unit> anchor=<value><unit> ratio=<ours/anchor> target=<op><value>
# Areas: core lua net assets ui update anim platform. Always exits 0: figures inform.
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
export SHELL_ROOT="$(cd "$HERE/.." && pwd)"
export SHELL_BUILD="${BUILD_DIR:-$SHELL_ROOT/build}"
if [ $# -eq 0 ]; then set -- core lua net assets ui update anim platform; fi
if [ ! -x "$SHELL_BUILD/bin/shell" ]; then "$SHELL_ROOT/scripts/build" >/dev/null || true; fi
for area in "$@"; do
    if [ -f "$HERE/$area.sh" ]; then
        bash "$HERE/$area.sh" || echo "# $area: benchmark script failed"
    else
        echo "# $area: no benchmarks yet"
    fi
done
exit 0
