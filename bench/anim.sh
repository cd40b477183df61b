# Frame-animation figures: effect JSON parse throughput against a plain RapidJSON DOM parse of
# the same 5 MB; one engine frame of 2,000 players on the null renderer, and its update pass,
# against a plain loop doing the players' own work (each drawn frame's sprite, size, alpha,
# scale, position and rotation, then the 2,000 screen quads; the update pass against that loop
# without the quads); resident memory over 100,000 pooled play-and-complete cycles (after
# 10,000 of warm-up against the end).
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/runs.sh"
B="$SHELL_BUILD/bench/anim_bench"
if [ -x "$B" ]; then
    out=$(SDL_VIDEODRIVER=offscreen "$B" --benchmark_filter='Parse' --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null)
    mbs() { echo "$out" | awk -F, -v n="\"$1_median\"" '$1==n {printf "%.1f", $6 / 1048576}'; }
    emit anim_effect_parse_5mb "$(mbs BM_EffectParse)" "$(mbs BM_DomParseAnchor)" MB/s ">=0.5"
    export SDL_VIDEODRIVER=offscreen
    pair_figure anim_players_2000_frame "$B" BM_Players2000 BM_PlainPlayersAnchor us "<=3"
    # The players' own share of that frame (the rest is the toolkit's layout and submission).
    pair_figure anim_players_2000_update "$B" BM_Players2000_Update BM_PlainPlayersAnchor_Update us "<=5"
    churn=$("$B" --churn 2>/dev/null)
    if echo "$churn" | grep -q "ok=1"; then
        warm=$(echo "$churn" | sed -n 's/.*rss_warm_kb=\([0-9]*\).*/\1/p')
        end=$(echo "$churn" | sed -n 's/.*rss_end_kb=\([0-9]*\).*/\1/p')
        emit anim_pool_churn_100k_rss "$end" "$warm" KB "<=1.02"
    else
        echo "# anim: pool churn did not complete: $churn"
    fi
else
    echo "# anim: $B not built"
fi
