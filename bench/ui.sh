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
# The same screen in an SDL window under Xvfb: frames per second against a minimal SDL program
# drawing the recorded quads (the tool checks both drew the same number).
W="$SHELL_BUILD/bench/ui_window_bench"
if [ -x "$W" ] && command -v xvfb-run >/dev/null; then
    timeout 300 xvfb-run -a -s "-screen 0 1080x1920x24" "$W" 2>/dev/null | grep -v '^#' || echo "# ui_window_fps: xvfb run failed"
else
    echo "# ui: $W not built or no xvfb-run"
fi
# Panels and behaviours: ShowUI/CloseUI of a cached panel against a map look-up plus activating
# and deactivating it by hand; a behaviour call round trip against a bare protected call.
P="$SHELL_BUILD/bench/ui_panel_bench"
if [ -x "$P" ]; then
    pout=$(SDL_VIDEODRIVER=offscreen "$P" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_format=csv 2>/dev/null)
    pget() { echo "$pout" | awk -F, -v n="\"$1_median\"" '$1==n && $3 != "" {printf "%.1f", $3}'; }
    # A side that failed its own check reports no median: no figure then.
    pemit() {
        local ours anchor
        ours=$(pget "$2") anchor=$(pget "$3")
        if [ -n "$ours" ] && [ -n "$anchor" ]; then emit "$1" "$ours" "$anchor" ns "$4"; else echo "# $1: a side failed"; fi
    }
    pemit ui_show_close_cached BM_ShowCloseCached BM_MapActivateAnchor "<=2"
    pemit behaviour_call_round_trip BM_CallLuaFunction BM_RawPCallAnchor "<=2"
else
    echo "# ui: $P not built"
fi
# The virtual list: 100,000 items scrolled through in 1-pixel steps (its own lines).
S="$SHELL_BUILD/bench/ui_scroller_bench"
if [ -x "$S" ]; then
    "$S" | grep -v '^#'
else
    echo "# ui: $S not built"
fi
