# Core figures: frame loop overhead against plain virtual calls (and, for reference, against the
# same adds with the calls inlined away, which no engine calling into unknown classes can do),
# the frame profiler's cost; boot to "main" against luajit.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/runs.sh"
B="$SHELL_BUILD/bench/core_bench"
if [ -x "$B" ]; then
    pair_figure frame_loop_10k "$B" BM_FrameLoop BM_VirtualCalls us "<=3"
    pair_figure frame_loop_10k_vs_scattered_calls "$B" BM_FrameLoop BM_VirtualCallsScattered us "info"
    pair_figure frame_loop_10k_vs_inlined_adds "$B" BM_FrameLoop BM_InlinedAdds us "info"
    # The profiler: recording every frame against not recording; 1,000 scopes while nothing
    # records against 1,000 tests of a global flag that is off (nanoseconds).
    pair_figure frame_loop_10k_profiled "$B" BM_FrameLoopProfiled BM_FrameLoop us "info"
    pair_figure profile_scope_off_1k_vs_flag_branch "$B" BM_ScopeOff BM_FlagBranch ns "<=1.2"
else
    echo "# core: $B not built"
fi
bash "$(dirname "$0")/boot.sh"
