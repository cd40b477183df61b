#!/usr/bin/env bash
# first_game.sh SOURCE BIN WORK: plays docs/first-game.md. Its folder docs/first-game is packed
# with shell-pack, installed, and run headless in normal mode with session.txt; then its version
# is raised, it is packed again, and the installed client updates to it. Checked by the logs and
# the screenshots (SHELL_UPDATE_EXPECTED=1 rewrites the shrunk pictures in expected/). Last, the
# page's list of reserved global names must be the names the shell defines.
set -u
src=$1 bin=$2 work=$3
here="$(cd "$(dirname "$0")" && pwd)"
shots="python3 $src/tests/integration/demo/shots.py"
rm -rf "$work"
mkdir -p "$work/build"
ln -s "$(cd "$bin" && pwd)" "$work/build/bin"
cp -r "$src/docs/first-game" "$work/first-game"
cp "$here/session.txt" "$work/session.txt"
cd "$work" || exit 1
fail() {
    echo "TEST FAILED: $*"
    exit 1
}
# in_order FILE WHAT PATTERN...: every fixed string occurs, each on a later line than the one before.
in_order() {
    local file=$1 what=$2 after=0 n
    shift 2
    for p in "$@"; do
        n=$(grep -n -F -- "$p" "$file" | awk -F: -v a="$after" '$1 > a { print $1; exit }')
        [ -n "$n" ] || fail "$what: \"$p\" missing or out of order (log: $file)"
        after=$n
    done
}
# quiet LOG: no error or warning line.
quiet() {
    if grep -E '^[0-9:.]+ (E|W) ' "$1" | grep -q .; then
        fail "errors or warnings in $1: $(grep -E '^[0-9:.]+ (E|W) ' "$1")"
    fi
}
# picture NAME EXPECTED: shots/NAME.png looks like expected/EXPECTED.png.
picture() {
    if [ "${SHELL_UPDATE_EXPECTED:-}" = 1 ]; then
        $shots shrink "shots/$1.png" "$here/expected/$2.png" 4
    else
        $shots compare "shots/$1.png" "$here/expected/$2.png" 4 0.03 || fail "shots/$1.png is not like expected/$2.png"
    fi
}
# tapped LOG: the item the tap hit, which shows the drag moved the list (untouched, the middle
# of the screen is item 4 or 5).
tapped() {
    local n
    n=$(sed -n 's/.*first-game: tapped item \([0-9]*\)$/\1/p' "$1")
    [ -n "$n" ] || fail "no tap reached a cell ($1)"
    [ "$n" -ge 8 ] || fail "the tap hit item $n: the drag did not move the list ($1)"
}

# The first release: packed, its packaged folder installed as the application, played.
build/bin/shell-pack first-game build/first-game
cp -r build/first-game/StreamingAssets build/app
build/bin/shell --packaged build/app --data build/player --set content.url=file://$PWD/build/first-game/server \
    --headless --fast --control --frames 3000 <session.txt >run1.log 2>&1
rc=$?
cat run1.log
[ "$rc" -eq 0 ] || fail "the first run exited with $rc"
in_order run1.log "first run" \
    "channel :QX" \
    "is first play :True" \
    "remoteversion :10000 local version : 10000" \
    "first-game: main started, Hello from version 1 (content 10000)" \
    "first-game: list of 200 items" \
    "first-game: effect key frame" \
    "first-game: effect star finished" \
    "first-game: tapped item" \
    "first-game: replay from the pool" \
    "first-game: effect star finished" \
    "first-game: quitting"
quiet run1.log
tapped run1.log
$shots differ shots/list.png shots/dragged.png 0.05 || fail "the drag did not change the screen"
picture list list-v1
mv shots shots-v1

# The next release: version raised, the greeting changed, packed again over the first.
sed -i 's/^version = "10000"/version = "10001"/' first-game/pack.toml
sed -i 's/Hello from version 1/Hello from version 2/' first-game/lua/StartUp.lua
build/bin/shell-pack first-game build/first-game
build/bin/shell --packaged build/app --data build/player --set content.url=file://$PWD/build/first-game/server \
    --headless --fast --control --frames 3000 <session.txt >run2.log 2>&1
rc=$?
cat run2.log
[ "$rc" -eq 0 ] || fail "the updated run exited with $rc"
in_order run2.log "updated run" \
    "remoteversion :10001 local version : 10000" \
    "update: lua.pakka3d downloaded" \
    "first-game: main started, Hello from version 2 (content 10001)" \
    "first-game: list of 200 items" \
    "first-game: tapped item" \
    "first-game: quitting"
grep -q -F "is first play :True" run2.log && fail "the updated run extracted the packaged archive again"
grep -c -F "downloaded" run2.log | grep -qx 1 || fail "the update fetched more than the changed bundle"
quiet run2.log
tapped run2.log
picture list list-v2

# Every global name the shell defines (debug mode adds UITest) beside plain LuaJIT's.
mkdir -p probe
cat >probe/StartUp.lua <<'LUA'
local names = {}
for k in pairs(_G) do names[#names + 1] = k end
table.sort(names)
print("globals: " .. table.concat(names, " "))
function main() end
LUA
build/bin/shell --debug --headless --fast --frames 2 --data build/probe-data --set lua.dev_dirs=probe >probe.log 2>&1 ||
    fail "the globals probe failed: $(cat probe.log)"
sed -n 's/.* lua: globals: //p' probe.log | tr ' ' '\n' | sort >globals-shell.txt
luajit -e 'for k in pairs(_G) do print(k) end' | sort >globals-luajit.txt
comm -23 globals-shell.txt globals-luajit.txt >globals-defined.txt
[ -s globals-defined.txt ] || fail "no global names read from the shell"
sed -n '/<!-- reserved-globals -->/,/<!-- \/reserved-globals -->/p' "$src/docs/first-game.md" |
    grep -o '`[A-Za-z_][A-Za-z0-9_]*`' | tr -d '`' | sort -u >globals-page.txt
if ! diff globals-page.txt globals-defined.txt >globals.diff; then
    fail "docs/first-game.md lists other reserved globals than the shell defines (< page, > shell): $(tr '\n' ' ' <globals.diff)"
fi
echo "TEST PASSED: the first game packed, played, updated to 10001; $(wc -l <globals-defined.txt) reserved globals listed"
