# Shared helpers for bench/<area>.sh scripts.
# median V1 V2 ...: the median of the values.
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
# emit NAME OURS ANCHOR UNIT TARGET: prints the comparison line (ratio = ours/anchor). A side
# fails only by its own exit status or check, which leaves its value empty: then no figure, only
# a comment. A measured 0 is a figure (a perfect resume fetches 0 bytes again); over an anchor of
# 0 the ratio is 0 when ours is 0 too, "inf" otherwise.
emit() {
    local name=$1 ours=${2:-} anchor=${3:-} unit=${4:-} target=${5:-}
    local num='^[0-9]+([.][0-9]+)?([eE][-+]?[0-9]+)?$'
    if ! [[ $ours =~ $num && $anchor =~ $num ]]; then
        echo "# $name: not measured (ours=\"$ours\" anchor=\"$anchor\": a side failed)"
        return 0
    fi
    local ratio
    ratio=$(awk -v a="$ours" -v b="$anchor" 'BEGIN { if (b == 0) print (a == 0 ? "0.000" : "inf"); else printf "%.3f", a / b }')
    echo "$name ours=${ours}${unit} anchor=${anchor}${unit} ratio=${ratio} target=${target}"
}
# now_ns: monotonic nanoseconds.
now_ns() { date +%s%N; }
# wallcpu COMMAND...: "WALL CPU" seconds of a command that must succeed (CPU: user + system of it,
# its threads and its children); fails when the command does.
wallcpu() {
    local TIMEFORMAT='%R %U %S' out
    out=$({ time "$@" >/dev/null 2>&1; } 2>&1) || return 1
    awk -v t="$out" 'BEGIN { split(t, a, " "); printf "%.4f %.4f", a[1], a[2] + a[3] }'
}
