# Core figures: frame loop overhead against plain virtual calls, the frame profiler's cost;
# boot to "main" against luajit.
. "$(dirname "$0")/lib.sh"
B="$SHELL_BUILD/bench/core_bench"
if [ -x "$B" ]; then
    out=$("$B" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null)
    ours=$(echo "$out" | awk -F, '$1=="\"BM_FrameLoop_median\"" {print $3}')
    anchor=$(echo "$out" | awk -F, '$1=="\"BM_VirtualCalls_median\"" {print $3}')
    emit frame_loop_10k "$ours" "$anchor" us "<=3"
    scattered=$(echo "$out" | awk -F, '$1=="\"BM_VirtualCallsScattered_median\"" {print $3}')
    emit frame_loop_10k_vs_scattered_calls "$ours" "$scattered" us "info"
    # The profiler: recording every frame against not recording; 1,000 scopes while nothing
    # records against 1,000 tests of a global flag that is off (nanoseconds).
    profiled=$(echo "$out" | awk -F, '$1=="\"BM_FrameLoopProfiled_median\"" {print $3}')
    emit frame_loop_10k_profiled "$profiled" "$ours" us "info"
    off=$(echo "$out" | awk -F, '$1=="\"BM_ScopeOff_median\"" {print $3}')
    flag=$(echo "$out" | awk -F, '$1=="\"BM_FlagBranch_median\"" {print $3}')
    emit profile_scope_off_1k_vs_flag_branch "$off" "$flag" ns "<=1.2"
else
    echo "# core: $B not built"
fi
bash "$(dirname "$0")/boot.sh"
