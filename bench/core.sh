# Core figures: frame loop overhead against plain virtual calls (and, for reference, against the
# same adds with the calls inlined away, which no engine calling into unknown classes can do);
# boot to "main" against luajit.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/runs.sh"
B="$SHELL_BUILD/bench/core_bench"
if [ -x "$B" ]; then
    pair_figure frame_loop_10k "$B" BM_FrameLoop BM_VirtualCalls us "<=3"
    pair_figure frame_loop_10k_vs_scattered_calls "$B" BM_FrameLoop BM_VirtualCallsScattered us "info"
    pair_figure frame_loop_10k_vs_inlined_adds "$B" BM_FrameLoop BM_InlinedAdds us "info"
else
    echo "# core: $B not built"
fi
bash "$(dirname "$0")/boot.sh"
