# Asset pipeline figures: bundle loading against cat, the effect JSON cache against a plain
# unordered_map, template copies against building by hand, shell-pack against zip -r.
. "$(dirname "$0")/lib.sh"
B="$SHELL_BUILD/bench/assets_bench"
PACK="$SHELL_BUILD/bin/shell-pack"
if [ ! -x "$B" ]; then
    echo "# assets: $B not built"
    exit 0
fi
WORK="$(mktemp -d "${TMPDIR:-/tmp}/assets-bench.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# 500 bundles, dependency depth 4, one asset taken from each, against `cat` of the same files as
# a process of its own (its start included), and against a floor (not a loader): the same files
# read whole in the same process, in the same order (assets_bench measures both of its sides).
"$B" bundles "$WORK/bundles" >/dev/null
ours=(); anchor=(); cat=()
for i in 1 2 3 4 5; do
    read -r o a <<<"$("$B" bundles "$WORK/bundles")"
    ours+=("$o"); anchor+=("$a")
    t0=$(now_ns); cat "$WORK"/bundles/Android/* >/dev/null || { echo "# assets: cat failed"; exit 0; }; t1=$(now_ns)
    cat+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e6 }')")
done
emit bundles_500_depth4_vs_cat_process "$(median "${ours[@]}")" "$(median "${cat[@]}")" ms "<=3"
emit bundles_500_depth4_vs_read_floor "$(median "${ours[@]}")" "$(median "${anchor[@]}")" ms "-"

read -r o a <<<"$("$B" json)"
emit effect_json_hit "$o" "$a" ns "<=1.5"

read -r o a <<<"$("$B" instantiate)"
emit instantiate_200x1000 "$o" "$a" ms "<=2"

# shell-pack of a 7,500-file tree (one bundle per file) against zip -r -q of the same tree.
if [ -x "$PACK" ] && command -v zip >/dev/null; then
    SRC="$WORK/src"
    mkdir -p "$SRC"
    for d in $(seq 0 74); do
        mkdir -p "$SRC/data/d$d"
        for f in $(seq 0 99); do
            head -c $(( 600 + (d * 100 + f) % 2400 )) /dev/zero | tr '\0' "$(printf "\\$(printf %o $(( 97 + f % 26 )))")" \
                >"$SRC/data/d$d/f$f.txt"
            echo "file $d/$f" >>"$SRC/data/d$d/f$f.txt"
        done
    done
    printf '[[bundle]]\nfolder = "data"\nmode = "each"\n' >"$SRC/pack.toml"
    # shell-pack writes its bundles on several threads: wall and CPU (user + system, all
    # threads) of both processes, five runs interleaved; each must succeed and have taken in
    # every one of the 7,500 files (a bundle each; an entry each in the zip).
    ours=(); anchor=(); oc=(); ac=()
    spread3() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {printf "%s/%s/%s", a[1], a[int((NR+1)/2)], a[NR]}'; }
    for i in 1 2 3 4 5; do
        rm -rf "$WORK/out" "$WORK/tree.zip"
        r=$(wallcpu "$PACK" --quiet "$SRC" "$WORK/out") || { echo "# assets: shell-pack failed"; exit 0; }
        n=$(ls "$WORK/out/Android" 2>/dev/null | grep -c '^data_')
        [ "$n" -eq 7500 ] || { echo "# assets: shell-pack wrote $n of 7500 bundles"; exit 0; }
        ours+=("$(awk -v t="${r% *}" 'BEGIN { printf "%.1f", t * 1000 }')"); oc+=("$(awk -v t="${r#* }" 'BEGIN { printf "%.1f", t * 1000 }')")
        r=$(cd "$SRC" && wallcpu zip -r -q "$WORK/tree.zip" .) || { echo "# assets: zip failed"; exit 0; }
        if command -v zipinfo >/dev/null; then
            n=$(zipinfo -1 "$WORK/tree.zip" 2>/dev/null | grep -c '^data/.*[.]txt$')
            [ "$n" -eq 7500 ] || { echo "# assets: zip took $n of 7500 files"; exit 0; }
        else
            [ -s "$WORK/tree.zip" ] || { echo "# assets: zip wrote nothing"; exit 0; }
        fi
        anchor+=("$(awk -v t="${r% *}" 'BEGIN { printf "%.1f", t * 1000 }')"); ac+=("$(awk -v t="${r#* }" 'BEGIN { printf "%.1f", t * 1000 }')")
    done
    echo "# shell_pack_7500: ours min/median/max $(spread3 "${ours[@]}") ms (CPU $(spread3 "${oc[@]}")), zip $(spread3 "${anchor[@]}") ms (CPU $(spread3 "${ac[@]}"))"
    emit shell_pack_7500 "$(median "${ours[@]}")" "$(median "${anchor[@]}")" ms "<=1.2"
    emit shell_pack_7500_cpu "$(median "${oc[@]}")" "$(median "${ac[@]}")" ms "-"
else
    echo "# assets: shell-pack or zip missing, no pack figure"
fi
