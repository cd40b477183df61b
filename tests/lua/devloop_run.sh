#!/usr/bin/env bash
# devloop_run.sh SHELL SCRIPTS CONTENT DATA: the edit loop without packing. A content edit is
# seen at the next debug launch (assets.dev_dirs); under --watch a script edit restarts the
# scripts, a syntax error is reported and waited out, and the fix runs "main" again.
set -u
shell=$1 scripts=$2 content=$3 data=$4
rm -rf "$data"
mkdir -p "$data/lua" "$data/content"
cp -r "$scripts"/. "$data/lua/"
cp -r "$content"/. "$data/content/"
echo 'return 1' >"$data/lua/Gen.lua"
# A second content folder: a template whose texture is in a dependency of its dependency.
mkdir -p "$data/chain/leaf" "$data/chain/mid" "$data/chain/prefabs"
cp "$content/textures/demo/white.png" "$data/chain/leaf/pic.png"
echo 'a bundle between the template and its texture' >"$data/chain/mid/note.txt"
cat >"$data/chain/pack.toml" <<'TOML'
[[bundle]]
name = "leaf"
folder = "leaf"

[[bundle]]
name = "mid"
folder = "mid"
deps = ["leaf"]

[[bundle]]
name = "prefabs_chain"
folder = "prefabs"
main = "chain.prefab"
deps = ["mid"]
TOML
echo '{"name": "Chain", "children": [{"name": "pic", "components": [{"type": "UITexture", "mainTexture": "leaf/pic", "width": 4, "height": 4}]}]}' \
    >"$data/chain/prefabs/chain.prefab"
args=(--debug --headless --data "$data/persistent" --set "lua.dev_dirs=$data/lua" --set "assets.dev_dirs=$data/content:$data/chain")
fail() { echo "TEST FAILED: $*"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }

out=$("$shell" "${args[@]}" --frames 3 2>&1)
echo "$out" | grep -q 'devloop: gen 1 fps 12 prefab true missing true' || fail "first launch: $out"
echo "$out" | grep -q 'devloop: chain true' || fail "the template did not find its dependency's dependency's texture: $out"
echo "$out" | grep -q 'W LoadPrefab prefabs/panels/nothing: not in .*no bundle prefabs_panels_nothing in' ||
    fail "the miss names what and where: $out"
sed -i 's/"fps": 12/"fps": 24/' "$data/content/effect/hit/hit.json"
out=$("$shell" "${args[@]}" --frames 3 2>&1)
echo "$out" | grep -q 'devloop: gen 1 fps 24' || fail "the content edit is not seen at the next launch: $out"

log="$data/watch.log"
"$shell" "${args[@]}" --watch --seconds 30 --log-file "$log" >/dev/null 2>&1 &
pid=$!
wait_for() {  # wait_for PATTERN WHAT
    for _ in $(seq 1 200); do
        grep -q "$1" "$log" 2>/dev/null && return 0
        sleep 0.05
    done
    fail "$2 (log: $(cat "$log"))"
}
wait_for 'devloop: gen 1 fps 24' "the watched run did not start"
wait_for 'I watch: ' "no watch line"
printf 'return (\n' >"$data/lua/Gen.lua"
wait_for 'watch: changed .*Gen.lua: restarting the scripts' "the script edit was not seen"
wait_for "E LuaManager.Init failed: " "the failed restart is not logged as an error"
wait_for "Gen.lua:2: unexpected symbol" "the syntax error is not named with its line"
wait_for 'watch: waiting for the next change' "the shell did not wait"
sed -i 's/"fps": 24/"fps": 30/' "$data/content/effect/hit/hit.json"
echo 'return 2' >"$data/lua/Gen.lua"
wait_for 'devloop: gen 2 fps 30 prefab true' "the fix did not run main again with the edited content"
kill -0 "$pid" 2>/dev/null || fail "the shell exited"
kill -KILL "$pid"
wait "$pid" 2>/dev/null
echo "TEST PASSED: devloop"
