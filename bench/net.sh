# Game-server link figures: codec, frame cutter, loopback ping-pong and burst, queued memory, and
# the shell's frame rate while a server floods it.
. "$(dirname "$0")/lib.sh"
D="$SHELL_BUILD/bench"
if [ ! -x "$D/net_codec_bench" ] || [ ! -x "$D/net_loopback_bench" ]; then
    echo "# net: benchmarks not built (ninja net_codec_bench net_cutter_bench net_loopback_bench gameserver)"
    exit 0
fi
# run_pairs PROGRAM ARG NAME RUNS: medians of "NAME ours anchor" lines over RUNS runs.
run_pairs() {
    local prog=$1 arg=$2 name=$3 runs=$4 o=() a=() line
    for _ in $(seq "$runs"); do
        line=$("$prog" $arg | awk -v n="$name" '$1==n {print $2, $3}')
        [ -n "$line" ] || continue
        o+=("${line% *}")
        a+=("${line#* }")
    done
    [ ${#o[@]} -gt 0 ] && echo "$(median "${o[@]}") $(median "${a[@]}")"
}
r=$(run_pairs "$D/net_codec_bench" "" codec_ms 5) && emit codec_10M_fields ${r% *} ${r#* } ms "<=1.5"
r=$(run_pairs "$D/net_cutter_bench" "" cutter_MBps 5) && emit cutter_100MB ${r% *} ${r#* } MB/s ">=0.25"
r=$(run_pairs "$D/net_loopback_bench" pingpong pingpong_us 5) && emit loopback_pingpong_rtt ${r% *} ${r#* } us "<=1.5"
r=$(run_pairs "$D/net_loopback_bench" burst burst_mps 3) && emit loopback_burst_10M ${r% *} ${r#* } msg/s ">=0.1"
r=$(run_pairs "$D/net_loopback_bench" memory queued_bytes 3) && emit queued_10k_bytes_per_msg ${r% *} ${r#* } B "info"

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
