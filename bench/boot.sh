# Boot to "main" in debug mode with 200 loose modules, against LÖVE (window, graphics and audio
# modules off) and luajit booting the same modules in the same run. Every side must exit 0 and
# print the same line from "main" (the sum over the 200 modules) or no figure is printed.
. "$(dirname "$0")/lib.sh"
SHELL_BIN="$SHELL_BUILD/bin/shell"
for need in luajit love python3 stdbuf; do
    if ! command -v "$need" >/dev/null; then
        echo "# core: boot benchmark needs $need (scripts/bootstrap installs it)"
        exit 0
    fi
done
if [ ! -x "$SHELL_BIN" ]; then
    echo "# core: boot benchmark needs build/bin/shell"
    exit 0
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
GAME="$WORK/lua"
mkdir -p "$GAME/game" "$WORK/data" "$WORK/xdg"
chmod 700 "$WORK/xdg"
# The modules are kept in one table: a chunk may declare at most 200 locals.
cat > "$GAME/StartUp.lua" <<'LUA'
local mods, loaded = {}, 0
for i = 1, 200 do
    mods[i] = require('game.mod' .. i)
    loaded = loaded + mods[i].n
end
function main()
    if loaded ~= 20100 then error('modules missing: ' .. loaded) end
    print('boot main ' .. loaded)
end
LUA
for i in $(seq 1 200); do
    cat > "$GAME/game/mod$i.lua" <<LUA
local M = { n = $i, name = "mod$i" }
function M.area(w, h) return w * h + M.n end
function M.describe() return string.format("%s:%d", M.name, M.n) end
local cache = {}
for k = 1, 20 do cache[k] = M.area(k, k) end
M.cache = cache
return M
LUA
done
# LÖVE runs the same folder as its game: conf.lua switches the display and sound modules off.
cat > "$GAME/conf.lua" <<'LUA'
function love.conf(t)
    t.window = false
    for _, m in ipairs({"window", "graphics", "audio", "sound", "joystick", "physics", "video",
                        "image", "font", "touch", "mouse", "keyboard"}) do
        t.modules[m] = false
    end
end
LUA
cat > "$GAME/main.lua" <<'LUA'
require('StartUp')
main()
love.event.quit(0)
LUA
# The shell logs what the scripts print ("HH:MM:SS.mmm I lua: <text>"); the anchors print it.
EXPECTED="boot main 20100"

# run_side NAME COMMAND...: runs one side, output in $WORK/NAME.out; fails unless it exited 0
# and printed the expected line.
run_side() {
    local name=$1
    shift
    "$@" >"$WORK/$name.out" 2>&1
    local rc=$?
    if [ $rc -ne 0 ] || ! grep -qE "^(.* lua: )?$EXPECTED\$" "$WORK/$name.out"; then
        echo "# core: boot benchmark: $name exited $rc without \"$EXPECTED\"; last lines:"
        tail -n 5 "$WORK/$name.out" | sed 's/^/#   /'
        return 1
    fi
}
export XDG_RUNTIME_DIR="$WORK/xdg"
shell_boot() {
    "$SHELL_BIN" --debug --headless --fast --frames 1 --data "$WORK/data" --set "lua.dev_dirs=$GAME"
}
luajit_boot() {
    (cd "$GAME" && luajit -e "package.path='./?.lua;'..package.path; require('StartUp'); main()")
}
love_boot() { love "$GAME"; }

# to_main NAME COMMAND...: microseconds from the start until the expected line arrives, then
# the whole run; fails unless the side exited 0 and printed it. Standard output is line
# buffered (stdbuf) on both sides so that the line arrives when "main" prints it.
to_main() {
    local name=$1
    shift
    python3 - "$EXPECTED" "$WORK/$name.out" "$@" <<'PY'
import os, subprocess, sys, time
expected, log, cmd = sys.argv[1].encode(), sys.argv[2], sys.argv[3:]
t0 = time.perf_counter_ns()
p = subprocess.Popen(["stdbuf", "-oL"] + cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
seen, out = None, []
for line in p.stdout:
    out.append(line)
    text = line.rstrip(b"\n")
    if seen is None and (text == expected or text.endswith(b" lua: " + expected)):
        seen = time.perf_counter_ns()
rc = p.wait()
t1 = time.perf_counter_ns()
open(log, "wb").write(b"".join(out))
if rc != 0 or seen is None:
    sys.exit(1)
print((seen - t0) // 1000, (t1 - t0) // 1000)
PY
}

ours=(); lj=(); lv=(); load=(); ours_main=(); lv_main=()
for run in 1 2 3 4 5 6 7; do
    tl=$(now_ns)
    "$SHELL_BIN" --help >/dev/null 2>&1
    t0=$(now_ns)
    run_side shell shell_boot || exit 0
    t1=$(now_ns)
    run_side luajit luajit_boot || exit 0
    t2=$(now_ns)
    run_side love love_boot || exit 0
    t3=$(now_ns)
    ours+=($(( (t1 - t0) / 1000 ))); lj+=($(( (t2 - t1) / 1000 ))); lv+=($(( (t3 - t2) / 1000 )))
    load+=($(( (t0 - tl) / 1000 )))
    read -r m _ < <(to_main shell "$SHELL_BIN" --debug --headless --fast --frames 1 --data "$WORK/data" \
        --set "lua.dev_dirs=$GAME") || { echo "# core: boot benchmark: shell failed to reach main"; exit 0; }
    ours_main+=("$m")
    read -r m _ < <(to_main love love "$GAME") || { echo "# core: boot benchmark: love failed to reach main"; exit 0; }
    lv_main+=("$m")
done
o=$(median "${ours[@]}"); a=$(median "${lv[@]}"); j=$(median "${lj[@]}"); l=$(median "${load[@]}")
emit boot_200_modules_vs_love "$o" "$a" us "<=1.0"
emit boot_200_modules_vs_luajit "$o" "$j" us "info"
# Start to the line "main" prints (the exit left out), both sides line-buffered.
emit boot_200_modules_to_main_vs_love "$(median "${ours_main[@]}")" "$(median "${lv_main[@]}")" us "info"
# The same launch less the cost of loading the executable and its shared libraries
# (measured as `shell --help` in the same run): what the shell itself spends before "main".
emit boot_200_modules_after_load_vs_love "$(( o > l ? o - l : 0 ))" "$a" us "info"
