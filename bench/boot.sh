# Boot to "main" in debug mode with 200 loose modules, against luajit running the same modules.
. "$(dirname "$0")/lib.sh"
SHELL_BIN="$SHELL_BUILD/bin/shell"
if [ ! -x "$SHELL_BIN" ] || ! command -v luajit >/dev/null; then
    echo "# core: boot benchmark needs build/bin/shell and luajit"
    exit 0
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/lua/game" "$WORK/data"
{
    echo "local loaded = 0"
    for i in $(seq 1 200); do echo "local m$i = require 'game.mod$i'; loaded = loaded + m$i.n"; done
    echo "function main() if loaded ~= 20100 then error('modules missing') end end"
} > "$WORK/lua/StartUp.lua"
for i in $(seq 1 200); do
    cat > "$WORK/lua/game/mod$i.lua" <<LUA
local M = { n = $i, name = "mod$i" }
function M.area(w, h) return w * h + M.n end
function M.describe() return string.format("%s:%d", M.name, M.n) end
local cache = {}
for k = 1, 20 do cache[k] = M.area(k, k) end
M.cache = cache
return M
LUA
done
ours=(); anchor=(); load=()
for run in 1 2 3 4 5 6 7; do
    tl=$(now_ns)
    "$SHELL_BIN" --help >/dev/null 2>&1
    t0=$(now_ns)
    "$SHELL_BIN" --debug --headless --fast --frames 1 --data "$WORK/data" \
        --set "lua.dev_dirs=$WORK/lua" >/dev/null 2>&1
    t1=$(now_ns)
    (cd "$WORK/lua" && luajit -e "package.path='./?.lua;'..package.path; require('StartUp'); main()") >/dev/null 2>&1
    t2=$(now_ns)
    ours+=($(( (t1 - t0) / 1000 ))); anchor+=($(( (t2 - t1) / 1000 ))); load+=($(( (t0 - tl) / 1000 )))
done
o=$(median "${ours[@]}"); a=$(median "${anchor[@]}"); l=$(median "${load[@]}")
emit boot_200_modules "$o" "$a" us "<=1.3"
# The same launch less the cost of loading the executable and its shared libraries
# (measured as `shell --help` in the same run): what the shell itself spends before "main".
emit boot_200_modules_after_load "$(( o > l ? o - l : 0 ))" "$a" us "<=1.3"
