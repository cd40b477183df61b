#!/usr/bin/env bash
# Platform benchmarks: image textures from the persistent folder, cold and cached.
#   image_cold_per_image   LoadTextureByImage of a scrambled 512x512 PNG vs stb_image on the plain file
#   image_cached_lookup    a cached LoadTextureByImage vs std::unordered_map::find of the same name
#   screenshot_1080x1920   the PNG writer of --screenshot vs stb_image_write on the same frame (target: 40 ms)
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/lib.sh"
ROOT="${SHELL_ROOT:-$(cd "$HERE/.." && pwd)}"
BUILD="${SHELL_BUILD:-${BUILD_DIR:-$ROOT/build}}"
BIN="$BUILD/bench/platform_bench"
SHOT="$BUILD/bench/screenshot_bench"
if [ ! -x "$BIN" ] || [ ! -x "$SHOT" ]; then
    BUILD_DIR="$BUILD" "$ROOT/scripts/build" platform_bench screenshot_bench >/dev/null || { echo "# platform: build failed"; exit 0; }
fi
RUNS=${RUNS:-5}
# One run measures ours and the anchor back to back; medians over the runs.
declare -a cold stb cached find shot stbshot
for ((r = 0; r < RUNS; r++)); do
    out=$("$BIN" --benchmark_format=csv 2>/dev/null) || { echo "# platform: benchmark failed"; exit 0; }
    val() { echo "$out" | awk -F, -v n="\"$1\"" '$1 == n { print $3 }'; }
    cold+=("$(val BM_ImageCold/iterations:200)")
    stb+=("$(val BM_StbDecodeAnchor/iterations:200)")
    cached+=("$(val BM_ImageCached)")
    find+=("$(val BM_MapFindAnchor)")
    out=$("$SHOT" --benchmark_format=csv 2>/dev/null) || { echo "# platform: screenshot benchmark failed"; exit 0; }
    shot+=("$(val BM_ScreenshotPng/iterations:10)")
    stbshot+=("$(val BM_StbPngAnchor/iterations:5)")
done
emit image_cold_per_image "$(median "${cold[@]}")" "$(median "${stb[@]}")" us "<=1.2"
emit image_cached_lookup "$(median "${cached[@]}")" "$(median "${find[@]}")" ns "<=1.5"
emit screenshot_1080x1920 "$(median "${shot[@]}")" "$(median "${stbshot[@]}")" ms "ours<=40ms"
