#!/usr/bin/env bash
# demo_e2e.sh SOURCE BIN WORK: the demo as `./run` shows it headless (scripts/demo: two packs,
# gameserver, the shell's first launch with a real update, the tour of demo/tour.txt), checked
# by its logs, the game server's record of the protocol and the screenshots.
# SHELL_UPDATE_EXPECTED=1 rewrites the expected (shrunk) pictures in expected/; look at them.
. "$(dirname "$0")/prologue.sh" "$@"

env -u DISPLAY -u WAYLAND_DISPLAY SHELL_BIN_DIR="$bin" SHELL_DEMO_DIR="$work/demo" SHELL_DEMO_SHOTS="$work/shots" \
    bash "$src/scripts/demo" --headless >"$work/out.txt" 2>&1
rc=$?
cat "$work/out.txt"
[ "$rc" -eq 0 ] || fail "scripts/demo exited with $rc"
log="$work/demo/last-shell.log"
server="$work/demo/last-gameserver.log"
[ -s "$log" ] || fail "no shell log"
[ -s "$server" ] || fail "no game server log"

# in_order FILE WHAT PATTERN...: every fixed string occurs, each on a later line than the one before.
in_order() {
    local file=$1 what=$2 after=0 n
    shift 2
    for p in "$@"; do
        n=$(grep -n -F -- "$p" "$file" | awk -F: -v a="$after" '$1 > a { print $1; exit }')
        [ -n "$n" ] || fail "$what: \"$p\" missing or out of order"
        after=$n
    done
}

in_order "$log" "start-up chain" \
    "channel :QX" \
    "is first play :True" \
    "解压完成" \
    "remoteversion :10001 local version : 10000" \
    "need update count ：1" \
    "update: lua_game.pakka3d downloaded" \
    "need update total size:" \
    "content: main started" \
    "demo: content version 10001 (News (update 10001)"
in_order "$log" "screens and callbacks" \
    "demo: screen login" \
    "render: screenshot of frame" \
    "demo: login requested for zhaoyun" \
    'native call Login()' \
    "demo: SDK login answered uid=1001" \
    "demo: connection state 2" \
    "demo: logged in as zhaoyun level 42 result 0" \
    "demo: received 1000 heroes" \
    "demo: screen hero list with 1000 cards" \
    "demo: notice Server notice: the Peach Garden event" \
    "demo: tip Server notice" \
    "demo: tip closed" \
    "demo: screen card detail Sun Quan #7" \
    "demo: effect burst playing (2 actions)" \
    'native call PayCommon("6", "recruit_7"' \
    'demo: payment result {"code":0' \
    "demo: card detail closed" \
    "demo: focus false" \
    "demo: focus true" \
    "demo: quitting after"
grep -q -F "demo: music assets/audio/bgm_hero.wav playing true" "$log" || fail "the card's music did not play"
# The tour reached every target (a miss is a control warning) and nothing failed.
if grep -E '^[0-9:.]+ (E|W) ' "$log" | grep -v -F 'native call' | grep -q .; then
    fail "errors or warnings in the log: $(grep -E '^[0-9:.]+ (E|W) ' "$log")"
fi

in_order "$server" "protocol" \
    "gameserver: connection opened" \
    "gameserver: received 1001 LOGIN account=zhaoyun uid=1001" \
    "gameserver: sent 1002 LOGIN_OK" \
    "gameserver: received 1003 HEROES count=1000" \
    "gameserver: sent 1004 HEROES count=1000 (11004 bytes)" \
    "gameserver: sent 2001 NOTICE" \
    "gameserver: connection closed"
if grep -q -E 'refused|unknown' "$server"; then fail "the server refused a message: $(cat "$server")"; fi

shots="$work/shots"
for s in 1-progress 2-login 3-hero-list 4-notice 5-hero-list-scrolled 6-card-effect 7-payment; do
    [ -s "$shots/$s.png" ] || fail "no screenshot $s.png"
done
python3 "$here/shots.py" plain "$shots/1-progress.png" || fail "the progress panel shows nothing"
python3 "$here/shots.py" differ "$shots/3-hero-list.png" "$shots/5-hero-list-scrolled.png" 0.05 ||
    fail "the drag did not scroll the list"
# Screens compared at a quarter of their size; the caret, the effect's frame and the momentum of
# a list vary a little with timing, the tolerance covers that.
for s in 2-login 3-hero-list 4-notice 6-card-effect; do
    if [ "${SHELL_UPDATE_EXPECTED:-0}" = 1 ]; then
        python3 "$here/shots.py" shrink "$shots/$s.png" "$here/expected/$s.png" 4
        echo "rewrote expected/$s.png"
    else
        python3 "$here/shots.py" compare "$shots/$s.png" "$here/expected/$s.png" 4 0.03 ||
            fail "screen $s differs from expected/$s.png (the run's pictures are in $shots)"
    fi
done
# A first launch that was interrupted (a half-extracted folder, a damaged copy of the archive,
# no first-run marker) recovers at the next run, and the run after that finds its content
# current and downloads nothing (--keep keeps the persistent folder between runs).
keep="$work/demo/data"
mkdir -p "$keep/Android"
head -c 1000 /dev/urandom >"$keep/Android/lua_game.pakka3d"
printf 10000 >"$keep/Android/version.txt"
head -c 300 /dev/urandom >"$keep/Android.zip"
for round in recovered current; do
    env -u DISPLAY -u WAYLAND_DISPLAY SHELL_BIN_DIR="$bin" SHELL_DEMO_DIR="$work/demo" SHELL_DEMO_SHOTS="$work/shots-keep" \
        bash "$src/scripts/demo" --headless --keep >"$work/out-$round.txt" 2>&1 ||
        fail "the $round run exited with $? ($(tail -20 "$work/out-$round.txt"))"
    if [ "$round" = recovered ]; then
        in_order "$log" "recovered launch" "is first play :True" "解压完成" \
            "remoteversion :10001 local version : 10000" "update: lua_game.pakka3d downloaded" "demo: quitting after"
    else
        in_order "$log" "second launch" "is first play :False" "remoteversion :10001 local version : 10001" \
            "demo: screen hero list with 1000 cards" "demo: quitting after"
        if grep -q -F "update: " "$log"; then fail "the second launch downloaded again"; fi
    fi
done
rm -rf "$work"
echo "TEST PASSED: demo tour"
