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

# 500 bundles, dependency depth 4, one asset taken from each; the I/O floor reads the same files.
"$B" bundles "$WORK/bundles" >/dev/null
ours=(); anchor=()
for i in 1 2 3 4 5; do
    ours+=("$("$B" bundles "$WORK/bundles")")
    t0=$(now_ns); cat "$WORK"/bundles/Android/* >/dev/null; t1=$(now_ns)
    anchor+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e6 }')")
done
emit bundles_500_depth4 "$(median "${ours[@]}")" "$(median "${anchor[@]}")" ms "<=3"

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
    ours=(); anchor=()
    for i in 1 2 3; do
        rm -rf "$WORK/out" "$WORK/tree.zip"
        t0=$(now_ns); "$PACK" --quiet "$SRC" "$WORK/out" >/dev/null; t1=$(now_ns)
        ours+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')")
        t0=$(now_ns); (cd "$SRC" && zip -r -q "$WORK/tree.zip" .); t1=$(now_ns)
        anchor+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')")
    done
    emit shell_pack_7500 "$(median "${ours[@]}")" "$(median "${anchor[@]}")" ms "<=1.2"
else
    echo "# assets: shell-pack or zip missing, no pack figure"
fi
