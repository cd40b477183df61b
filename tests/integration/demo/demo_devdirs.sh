#!/usr/bin/env bash
# demo_devdirs.sh SOURCE BIN WORK: the edit loop draws what the packed game draws. The demo's
# headless tour runs twice, from the packed bundles (scripts/demo) and from the loose source in
# debug mode (scripts/demo --dev: assets.dev_dirs, lua.dev_dirs), and the screens must match;
# then the loose source on a 2:3 screen, whose hero list and notice must stay on it.
# SHELL_UPDATE_EXPECTED=1 rewrites expected/640x960-*.png; look at them.
. "$(dirname "$0")/prologue.sh" "$@"

# tour NAME ARGS...: scripts/demo --headless ARGS, its screenshots in $work/NAME, its log kept.
tour() {
    local name=$1
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY SHELL_BIN_DIR="$bin" SHELL_DEMO_DIR="$work/demo" \
        SHELL_DEMO_SHOTS="$work/$name" bash "$src/scripts/demo" --headless "$@" >"$work/$name.txt" 2>&1 ||
        fail "scripts/demo $* exited with $? ($(tail -20 "$work/$name.txt"))"
    cp "$work/demo/last-shell.log" "$work/$name.log"
    if grep -E '^[0-9:.]+ (E|W) ' "$work/$name.log" | grep -v -F 'native call' | grep -q .; then
        fail "$name: errors or warnings in the log: $(grep -E '^[0-9:.]+ (E|W) ' "$work/$name.log")"
    fi
    for p in "demo: screen login" "demo: screen hero list with 1000 cards" "demo: tip Server notice" \
        "demo: screen card detail Sun Quan #7" "demo: effect burst playing" "playing true" "demo: payment result"; do
        grep -q -F -- "$p" "$work/$name.log" || fail "$name: \"$p\" missing from the log"
    done
}

tour bundles
# The news line comes with the update in the packed run: the loose run reads the update's
# scripts first, so that both show the same text.
tour dev --dev --set "lua.dev_dirs=$src/demo/update/lua:$src/demo/content/lua"
grep -q -F "shell: packaged" "$work/dev.log" && grep -q -F ", debug" "$work/dev.log" ||
    fail "the --dev run was not in debug mode"
if grep -q -F "update: " "$work/dev.log"; then fail "the --dev run updated its content"; fi

# Still screens match closely (a missing card picture alone is about 1% of the pixels). The
# login screen's version row differs by design (debug mode has no content version: "content
# 99999"); it is left out. The effect, its dimmed copy under the payment tip and the list's
# momentum move with timing: compared at a quarter of the size.
python3 "$here/shots.py" alike "$work/bundles/2-login.png" "$work/dev/2-login.png" 1 0.005 1195 1235 ||
    fail "the login screen differs between bundles and loose content"
for s in 3-hero-list 4-notice; do
    python3 "$here/shots.py" alike "$work/bundles/$s.png" "$work/dev/$s.png" 1 0.005 ||
        fail "screen $s differs between bundles and loose content"
done
for s in 5-hero-list-scrolled 6-card-effect 7-payment; do
    python3 "$here/shots.py" alike "$work/bundles/$s.png" "$work/dev/$s.png" 4 0.03 ||
        fail "screen $s differs between bundles and loose content"
done

# A 2:3 screen (the UI's design size): the header with the notice keeps to the top edge, the
# footer to the bottom one, the list between them; the login rows share the height.
tour small --dev --size 640x960
for s in 2-login 4-notice; do
    if [ "${SHELL_UPDATE_EXPECTED:-0}" = 1 ]; then
        python3 "$here/shots.py" shrink "$work/small/$s.png" "$here/expected/640x960-$s.png" 4
        echo "rewrote expected/640x960-$s.png"
    else
        python3 "$here/shots.py" compare "$work/small/$s.png" "$here/expected/640x960-$s.png" 4 0.03 ||
            fail "screen $s at 640x960 differs from expected/640x960-$s.png (the run's pictures are in $work/small)"
    fi
done
rm -rf "$work"
echo "TEST PASSED: the demo from loose content draws the packed demo's screens"
