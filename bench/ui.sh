# UI figures: a 2,000-widget frame on the null back-end against sorting and visiting 2,000
# keys; hit-testing 10,000 events over 2,000 colliders against a plain linear scan; the same
# frame's quads drawn by the software target at 1080x1920 against SDL2's software renderer.
. "$(dirname "$0")/lib.sh"
B="$SHELL_BUILD/bench/ui_bench"
REPS=5
# spread NAME COL: "min median max" of column COL (3: wall, 4: CPU of every thread) over the
# repetitions of NAME; empty unless all REPS of them succeeded.
spread() {
    echo "$out" | awk -F, -v n="\"$1\"" -v c="$2" '$1==n && $c != "" {print $c}' | sort -g |
        awk -v reps="$REPS" '{a[NR]=$1} END {if (NR == reps) printf "%s %s %s", a[1], (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2, a[NR]}'
}
# figure NAME OURS ANCHOR COL UNIT TARGET: the comparison line of the medians, after a comment
# with both sides' min/median/max.
figure() {
    local o a
    o=$(spread "$2" "$4") a=$(spread "$3" "$4")
    echo "# $1: ours min/median/max ${o// //} $5, anchor ${a// //} $5"
    emit "$1" "$(echo "$o" | awk '{print $2}')" "$(echo "$a" | awk '{print $2}')" "$5" "$6"
}
if [ -x "$B" ]; then
    out=$(SDL_VIDEODRIVER=offscreen "$B" --benchmark_filter='BM_(UIFrame_Null|SortVisit|HitTest|LinearScan)' \
        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null)
    get() { echo "$out" | awk -F, -v n="\"$1_median\"" '$1==n {print $3}'; }
    emit ui_frame_2000_widgets "$(get BM_UIFrame_Null)" "$(get BM_SortVisitAnchor)" us "<=10"
    emit ui_hit_test_10k "$(get BM_HitTest)" "$(get BM_LinearScanAnchor)" us "<=1"
    # The software target on one thread against SDL's (which has one), both pinned to one CPU
    # (the last, or BENCH_CPU), their repetitions interleaved: wall time and CPU time.
    OURS1=BM_UIFrame_Offscreen/1/iterations:5/process_time/real_time
    OURS8=BM_UIFrame_Offscreen/8/iterations:5/process_time/real_time
    SDL=BM_UIFrame_SdlSoftware/iterations:5/process_time/real_time
    cpu="${BENCH_CPU:-$(($(nproc) - 1))}"
    pin=()
    if command -v taskset >/dev/null; then pin=(taskset -c "$cpu"); fi
    out=$(SDL_VIDEODRIVER=offscreen "${pin[@]}" "$B" --benchmark_filter='BM_UIFrame_(Offscreen/1/|SdlSoftware)' \
        --benchmark_repetitions=$REPS --benchmark_enable_random_interleaving=true --benchmark_format=csv 2>/dev/null)
    figure ui_frame_offscreen_1_core "$OURS1" "$SDL" 3 ms "<=0.5"
    figure ui_frame_offscreen_1_core_cpu "$OURS1" "$SDL" 4 ms "<=0.5"
    # The narrower span paths the same way: the 128-bit one is what arm64 runs (as NEON).
    out=$(SDL_VIDEODRIVER=offscreen "${pin[@]}" "$B" --benchmark_filter='BM_UIFrame_(OffscreenPath/|SdlSoftware)' \
        --benchmark_repetitions=$REPS --benchmark_enable_random_interleaving=true --benchmark_format=csv 2>/dev/null)
    figure ui_frame_offscreen_1_core_128bit "BM_UIFrame_OffscreenPath/1/iterations:5/process_time/real_time" "$SDL" 3 ms "info"
    figure ui_frame_offscreen_1_core_scalar "BM_UIFrame_OffscreenPath/0/iterations:5/process_time/real_time" "$SDL" 3 ms "info"
    # Eight threads against one, unpinned and interleaved: the CPU of all threads for the same
    # frame (the threads' overhead), and the wall time (what eight cores buy).
    out=$(SDL_VIDEODRIVER=offscreen "$B" --benchmark_filter='BM_UIFrame_Offscreen/' \
        --benchmark_repetitions=$REPS --benchmark_enable_random_interleaving=true --benchmark_format=csv 2>/dev/null)
    figure ui_frame_offscreen_8_threads_cpu "$OURS8" "$OURS1" 4 ms "<=1.1"
    figure ui_frame_offscreen_8_threads_wall "$OURS8" "$OURS1" 3 ms "info"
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
