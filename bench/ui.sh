# UI figures: a 2,000-widget frame on the null back-end against sorting and visiting 2,000
# keys; hit-testing 10,000 events over 2,000 colliders against a plain linear scan; the same
# frame drawn by the software target at 1080x1920 against SDL2's software renderer.
. "$(dirname "$0")/lib.sh"
B="$SHELL_BUILD/bench/ui_bench"
if [ -x "$B" ]; then
    out=$(SDL_VIDEODRIVER=offscreen "$B" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_format=csv 2>/dev/null)
    get() { echo "$out" | awk -F, -v n="\"$1_median\"" '$1==n {print $3}'; }
    emit ui_frame_2000_widgets "$(get BM_UIFrame_Null)" "$(get BM_SortVisitAnchor)" us "<=10"
    emit ui_hit_test_10k "$(get BM_HitTest)" "$(get BM_LinearScanAnchor)" us "<=1"
    emit ui_frame_offscreen_1080x1920 "$(get BM_UIFrame_Offscreen/iterations:5)" \
        "$(get BM_UIFrame_SdlSoftware/iterations:5)" ms "<=0.25"
else
    echo "# ui: $B not built"
fi
