#!/usr/bin/env bash
# Platform benchmarks: image textures from the persistent folder, cold and cached.
#   image_cold_per_image   LoadTextureByImage of a scrambled 512x512 PNG vs stb_image on the plain file
#   image_cached_lookup    a cached LoadTextureByImage vs std::unordered_map::find of the same name
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/lib.sh"
ROOT="${SHELL_ROOT:-$(cd "$HERE/.." && pwd)}"
BUILD="${SHELL_BUILD:-${BUILD_DIR:-$ROOT/build}}"
BIN="$BUILD/bench/platform_bench"
if [ ! -x "$BIN" ]; then
    BUILD_DIR="$BUILD" "$ROOT/scripts/build" platform_bench >/dev/null || { echo "# platform: build failed"; exit 0; }
fi
RUNS=${RUNS:-5}
# One run measures ours and the anchor back to back; medians over the runs.
declare -a cold stb cached find
for ((r = 0; r < RUNS; r++)); do
    out=$("$BIN" --benchmark_format=csv 2>/dev/null) || { echo "# platform: benchmark failed"; exit 0; }
    val() { echo "$out" | awk -F, -v n="\"$1\"" '$1 == n { print $3 }'; }
    cold+=("$(val BM_ImageCold/iterations:200)")
    stb+=("$(val BM_StbDecodeAnchor/iterations:200)")
    cached+=("$(val BM_ImageCached)")
    find+=("$(val BM_MapFindAnchor)")
done
emit image_cold_per_image "$(median "${cold[@]}")" "$(median "${stb[@]}")" us "<=1.2"
emit image_cached_lookup "$(median "${cached[@]}")" "$(median "${find[@]}")" ns "<=1.5"
