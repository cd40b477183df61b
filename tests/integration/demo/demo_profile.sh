#!/usr/bin/env bash
# demo_profile.sh SOURCE BIN WORK: the demo's headless tour (scripts/demo, as demo_e2e runs it)
# with --profile, then its trace checked and read back with shell-prof (profile_check.py).
. "$(dirname "$0")/prologue.sh" "$@"
env -u DISPLAY -u WAYLAND_DISPLAY SHELL_BIN_DIR="$bin" SHELL_DEMO_DIR="$work/demo" SHELL_DEMO_SHOTS="$work/shots" \
    bash "$src/scripts/demo" --headless --profile "$work/tour.json" >"$work/out.txt" 2>&1
rc=$?
if [ "$rc" -ne 0 ]; then
    cat "$work/out.txt"
    echo "TEST FAILED: scripts/demo --profile exited with $rc"
    exit 1
fi
grep -F "profile: " "$work/out.txt"
if ! grep -q -E "profile: [0-9]+ frames, [0-9]+ spans, [0-9]+ script samples written to $work/tour.json" "$work/out.txt"; then
    echo "TEST FAILED: the run did not say it wrote the trace"
    exit 1
fi
python3 "$here/profile_check.py" "$work/tour.json" "$bin/shell-prof" "$work"
