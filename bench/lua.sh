# Lua figures: a bound C++ method (and variable) called 10M times from Lua against a raw
# lua_CFunction doing the same work.
. "$(dirname "$0")/lib.sh"
B="$SHELL_BUILD/bench/lua_bench"
if [ -x "$B" ]; then
    out=$("$B" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null)
    pick() { echo "$out" | awk -F, -v n="\"$1/iterations:1_median\"" '$1==n {printf "%.1f", $4}'; }
    emit bound_call_10m "$(pick BM_BoundMethod10M)" "$(pick BM_RawMethod10M)" ms "<=1.5"
    emit bound_var_10m "$(pick BM_BoundField10M)" "$(pick BM_RawField10M)" ms "<=1.5"
else
    echo "# lua: $B not built"
fi
