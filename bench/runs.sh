# Interleaved runs of a Google Benchmark case and its anchor, for bench/<area>.sh scripts (after
# lib.sh). Each run is one process per case, ours then the anchor, so that a machine busy with
# other work slows both alike; BENCH_RUNS runs (default 5), each pinned to the CPU BENCH_CPU
# names when it is set (taskset). The figure is the median of each side; a comment line gives
# min/median/max of both.
#
#   pair_figure NAME BIN OURS_CASE ANCHOR_CASE UNIT TARGET
#
# prints `NAME ours=.. anchor=.. ratio=.. target=..` (lib.sh's emit) and
# `# NAME: 5 interleaved runs, ours min/median/max ..., anchor ...`. A case that fails its own
# check (SkipWithError) or does not run leaves its side empty: then no figure.

# case_time BIN CASE: the case's real time per iteration in the unit its benchmark reports, or
# nothing when the case failed or did not run.
case_time() {
    local bin=$1 name=$2 pin=()
    if [ -n "${BENCH_CPU:-}" ] && command -v taskset >/dev/null; then pin=(taskset -c "$BENCH_CPU"); fi
    "${pin[@]}" "$bin" --benchmark_filter="^${name}\$" --benchmark_format=csv 2>/dev/null |
        awk -F, -v n="\"$name\"" '$1 == n && $9 != "true" && $3 != "" {
            if ($3 + 0 >= 1000) printf "%.0f\n", $3; else printf "%.4g\n", $3 }'
}

# spread V1 V2 ...: "min/median/max" of the values.
spread() {
    local sorted
    sorted=$(printf '%s\n' "$@" | sort -g)
    printf '%s/%s/%s' "$(echo "$sorted" | head -n1)" "$(median "$@")" "$(echo "$sorted" | tail -n1)"
}

pair_figure() {
    local name=$1 bin=$2 ours_case=$3 anchor_case=$4 unit=$5 target=$6
    local runs=${BENCH_RUNS:-5} ours=() anchors=() i o a
    for ((i = 0; i < runs; ++i)); do
        o=$(case_time "$bin" "$ours_case")
        a=$(case_time "$bin" "$anchor_case")
        if [ -z "$o" ] || [ -z "$a" ]; then
            emit "$name" "$o" "$a" "$unit" "$target"
            return 0
        fi
        ours+=("$o")
        anchors+=("$a")
    done
    emit "$name" "$(median "${ours[@]}")" "$(median "${anchors[@]}")" "$unit" "$target"
    echo "# $name: $runs interleaved runs, ours min/median/max $(spread "${ours[@]}") $unit," \
        "anchor $(spread "${anchors[@]}") $unit"
}
