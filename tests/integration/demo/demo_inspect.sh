#!/usr/bin/env bash
# demo_inspect.sh SOURCE BIN WORK: the scene inspector's control lines on the demo's hero list,
# from the loose source in debug mode and from the packed bundles in normal mode
# (scripts/demo --headless with inspect_tour.txt): the dump of the 1,000-card list gives the
# visible cells with their labels' texts, a label set by @set shows on the screen and in the next
# dump, and the bad lines are warnings naming what was wrong (check_dump.py).
. "$(dirname "$0")/prologue.sh" "$@"

for mode in dev bundles; do
    args=()
    [ "$mode" = dev ] && args=(--dev)
    env -u DISPLAY -u WAYLAND_DISPLAY SHELL_BIN_DIR="$bin" SHELL_DEMO_DIR="$work/demo" \
        SHELL_DEMO_SHOTS="$work/$mode" SHELL_DEMO_TOUR="$here/inspect_tour.txt" \
        bash "$src/scripts/demo" --headless "${args[@]}" >"$work/$mode.txt" 2>&1 ||
        fail "$mode: scripts/demo exited with $? ($(tail -20 "$work/$mode.txt"))"
    log="$work/$mode.log"
    cp "$work/demo/last-shell.log" "$log"
    grep -q -F "control: dump HeroListPanel(Clone)/list to " "$log" || fail "$mode: the list was not dumped"
    grep -q -F 'control: set HeroListPanel(Clone)/list/containerBox/Cell_2/name.UILabel.text = "Inspected"' "$log" ||
        fail "$mode: the label was not set"
    # The refused lines, each a warning naming what was wrong; nothing else warns.
    warned=$(grep -E '^[0-9:.]+ W ' "$log" | grep -v -F 'native call')
    for w in "cannot dump Nowhere to $work/demo/run-" "no object Nowhere" \
        "cannot set HeroListPanel(Clone)/list/containerBox/Cell_2/name.UILabel.fontSize: invalid value for variable: UILabel.fontSize: expects int, given string" \
        "no component UISprite on HeroListPanel(Clone)/list/containerBox/Cell_2/name (it has GameObject, Transform, UILabel)"; do
        echo "$warned" | grep -q -F -- "$w" || fail "$mode: no warning \"$w\" in: $warned"
    done
    [ "$(echo "$warned" | wc -l)" -eq 3 ] || fail "$mode: other warnings: $warned"
    [ -f "$work/$mode/nothing.json" ] && fail "$mode: a refused dump wrote its file"
    python3 "$here/check_dump.py" "$src" "$work/$mode" || exit 1
done
rm -rf "$work"
echo "TEST PASSED: the scene inspector on the demo's hero list"
