# Game-server link figures: codec, frame cutter, loopback ping-pong and burst, queued memory.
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
exit 0
