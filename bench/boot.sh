# Boot to "main" in debug mode with 200 loose modules, against LÖVE (window, graphics and audio
# modules off) and luajit booting the same modules in the same run. Every side must exit 0 and
# print the same line from "main" (the sum over the 200 modules) or no figure is printed.
. "$(dirname "$0")/lib.sh"
SHELL_BIN="$SHELL_BUILD/bin/shell"
for need in luajit love; do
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
EXPECTED="boot main 20100"

# run_side NAME COMMAND...: runs one side, output in $WORK/NAME.out; fails unless it exited 0
# and printed the expected line.
run_side() {
    local name=$1
    shift
    "$@" >"$WORK/$name.out" 2>&1
    local rc=$?
    if [ $rc -ne 0 ] || ! grep -qx "$EXPECTED" "$WORK/$name.out"; then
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

ours=(); lj=(); lv=(); load=()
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
done
o=$(median "${ours[@]}"); a=$(median "${lv[@]}"); j=$(median "${lj[@]}"); l=$(median "${load[@]}")
emit boot_200_modules_vs_love "$o" "$a" us "<=1.0"
emit boot_200_modules_vs_luajit "$o" "$j" us "info"
# The same launch less the cost of loading the executable and its shared libraries
# (measured as `shell --help` in the same run): what the shell itself spends before "main".
emit boot_200_modules_after_load_vs_love "$(( o > l ? o - l : 0 ))" "$a" us "info"
