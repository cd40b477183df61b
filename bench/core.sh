# Core figures: frame loop overhead against plain virtual calls; boot to "main" against luajit.
. "$(dirname "$0")/lib.sh"
B="$SHELL_BUILD/bench/core_bench"
if [ -x "$B" ]; then
    out=$("$B" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null)
    ours=$(echo "$out" | awk -F, '$1=="\"BM_FrameLoop_median\"" {print $3}')
    anchor=$(echo "$out" | awk -F, '$1=="\"BM_VirtualCalls_median\"" {print $3}')
    emit frame_loop_10k "$ours" "$anchor" us "<=3"
    scattered=$(echo "$out" | awk -F, '$1=="\"BM_VirtualCallsScattered_median\"" {print $3}')
    emit frame_loop_10k_vs_scattered_calls "$ours" "$scattered" us "info"
else
    echo "# core: $B not built"
fi
bash "$(dirname "$0")/boot.sh"
