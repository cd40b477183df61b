# Game-server link figures: codec, frame cutter, loopback ping-pong and burst, queued memory, and
# the shell's frame rate while a server floods it.
. "$(dirname "$0")/lib.sh"
D="$SHELL_BUILD/bench"
if [ ! -x "$D/net_codec_bench" ] || [ ! -x "$D/net_loopback_bench" ]; then
    echo "# net: benchmarks not built (ninja net_codec_bench net_cutter_bench net_loopback_bench gameserver)"
    exit 0
fi
# run_pairs PROGRAM ARG NAME RUNS: "NAME ours anchor" lines of RUNS runs, interleaved (each run
# measures both sides), as "median_ours median_anchor min_ours max_ours min_anchor max_anchor".
run_pairs() {
    local prog=$1 arg=$2 name=$3 runs=$4 o=() a=() line
    for _ in $(seq "$runs"); do
        line=$("$prog" $arg | awk -v n="$name" '$1==n {print $2, $3}')
        [ -n "$line" ] || continue
        o+=("${line% *}")
        a+=("${line#* }")
    done
    [ ${#o[@]} -gt 0 ] || return 0
    local so sa
    so=$(printf '%s\n' "${o[@]}" | sort -g | sed -n '1p;$p' | tr '\n' ' ')
    sa=$(printf '%s\n' "${a[@]}" | sort -g | sed -n '1p;$p' | tr '\n' ' ')
    echo "$(median "${o[@]}") $(median "${a[@]}") $so$sa"
}
# pair_emit NAME "RUN_PAIRS_OUTPUT" UNIT TARGET: the figure of the medians, then the spread.
pair_emit() {
    local r=($2)
    emit "$1" "${r[0]:-}" "${r[1]:-}" "$3" "$4"
    [ ${#r[@]} -eq 6 ] && echo "# $1 min/median/max: ours ${r[2]}/${r[0]}/${r[3]} anchor ${r[4]}/${r[1]}/${r[5]}"
    return 0
}
pair_emit codec_10M_fields "$(run_pairs "$D/net_codec_bench" "" codec_ms 5)" ms "<=1.5"
# The cutter against a floor, not a reader: memcpy of the same bytes in the same reads.
pair_emit cutter_100MB_vs_memcpy_floor "$(run_pairs "$D/net_cutter_bench" "" cutter_MBps 5)" MB/s ">=0.25"
pair_emit loopback_pingpong_rtt "$(run_pairs "$D/net_loopback_bench" pingpong pingpong_us 5)" us "<=1.5"
# Per message at most three times the anchor's time.
pair_emit loopback_burst_10M "$(run_pairs "$D/net_loopback_bench" burst burst_mps 5)" msg/s ">=0.333"
pair_emit loopback_burst_cpu_per_msg "$(run_pairs "$D/net_loopback_bench" burst burst_cpu_ns_per_msg 3)" ns "info"
pair_emit queued_10k_bytes_per_msg "$(run_pairs "$D/net_loopback_bench" memory queued_bytes 3)" B "info"

# flood_run GAMESERVER_ARGS...: one run of the shell (paced at 60 frames per second, headless)
# connected to a gameserver started with those arguments; prints its flood_result line.
flood_run() {
    local work result
    work=$(mktemp -d)
    exec 5< <(exec "$SHELL_BUILD/bin/gameserver" "$@")
    local pid=$!
    read -r port <&5
    echo "return {port = $port}" > "$work/FloodBenchTarget.lua"
    result=$(SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$SHELL_BUILD/bin/shell" --debug \
        --headless --seconds 60 --data "$work/data" \
        --set "lua.dev_dirs=$SHELL_ROOT/bench/net/flood:$work" 2>&1 | grep -o 'flood_result.*')
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    exec 5<&-
    rm -rf "$work"
    echo "$result"
}
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$2"; }
# Frames per second of the shell flooded by 9-byte frames without end, against the same shell
# connected to a server that sends nothing. Both sides must time the same number of frames, and
# the flooded side must have handled messages, in order; CPU (all threads) is reported too.
if [ -x "$SHELL_BUILD/bin/shell" ] && [ -x "$SHELL_BUILD/bin/gameserver" ]; then
    flooded=$(flood_run --mode stall --flood --frame-size 9)
    quiet=$(flood_run --mode stall)
    fo=$(field frames "$flooded") qo=$(field frames "$quiet")
    if [ -n "$fo" ] && [ "$fo" = "$qo" ] && [ "$(field order "$flooded")" = ok ] &&
        [ "$(field messages "$flooded")" -gt 0 ] && [ "$(field messages "$quiet")" = 0 ]; then
        fs=$(field seconds "$flooded") qs=$(field seconds "$quiet")
        fc=$(field cpu "$flooded") qc=$(field cpu "$quiet")
        emit flooded_frames_per_second "$(awk -v f="$fo" -v s="$fs" 'BEGIN {printf "%.1f", f / s}')" \
            "$(awk -v f="$qo" -v s="$qs" 'BEGIN {printf "%.1f", f / s}')" fps ">=0.95"
        emit flooded_cpu_cores "$(awk -v c="$fc" -v s="$fs" 'BEGIN {printf "%.3f", c / s}')" \
            "$(awk -v c="$qc" -v s="$qs" 'BEGIN {printf "%.3f", c / s}')" cores "info"
        echo "# flooded: $fo frames, $(field messages "$flooded") messages in order, wall ${fs}s cpu ${fc}s; quiet: wall ${qs}s cpu ${qc}s"
    else
        echo "# flooded_frames_per_second: not measured (flooded: \"$flooded\" quiet: \"$quiet\")"
    fi
fi
exit 0
