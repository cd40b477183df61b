#!/usr/bin/env bash
# docs_run.sh SHELL GAMESERVER REPO DATA: runs every worked example of docs/scripts/*.md. A
# block after "<!-- example: NAME -->" is Lua (defining example(done)) or sh (run in a folder
# where build/bin and demo point at the real ones). The Lua examples run in one headless debug
# shell, in file order, each after the previous one called done(true).
set -u
shell=$1 server=$2 repo=$3 data=$4
rm -rf "$data"
mkdir -p "$data/lua" "$data/sh/build"
ln -s "$(cd "$(dirname "$shell")" && pwd)" "$data/sh/build/bin"
ln -s "$repo/demo" "$data/sh/demo"
names=()
for page in "$repo"/docs/scripts/*.md; do
    awk -v dir="$data" '
        /<!-- example: [a-z_]+ -->/ { match($0, /example: [a-z_]+/); name = substr($0, RSTART + 9, RLENGTH - 9); next }
        name != "" && /^```(lua|sh)$/ { lang = substr($0, 4); file = dir "/" (lang == "lua" ? "lua/Doc_" : "sh/") name "." lang; printf "" > file; print lang, name; next }
        file != "" && /^```$/ { close(file); file = ""; name = ""; next }
        file != "" { print >> file }
    ' "$page" >>"$data/blocks.txt"
done
while read -r lang name; do
    if [ "$lang" = sh ]; then
        if ! (cd "$data/sh" && bash -e "$name.sh" >"$name.out" 2>&1); then
            echo "TEST FAILED: sh example $name:"; cat "$data/sh/$name.out"; exit 1
        fi
    else
        echo "return example" >>"$data/lua/Doc_$name.lua"
        names+=("$name")
    fi
done <"$data/blocks.txt"
[ ${#names[@]} -gt 0 ] || { echo "TEST FAILED: no Lua examples found"; exit 1; }
{
    echo "local names = {"; for n in "${names[@]}"; do echo "  \"$n\","; done; echo "}"
    cat <<'LUA'
local i = 0
local function nextExample()
    i = i + 1
    local name = names[i]
    if not name then
        print("TEST PASSED: " .. #names .. " documented examples")
        Application.Quit()
        return
    end
    local finished = false
    local ok, err = pcall(require("Doc_" .. name), function(good)
        if finished then return end
        finished = true
        if not good then
            print("TEST FAILED: example " .. name .. " reported a wrong result")
            Application.Quit()
            return
        end
        print("docs: example " .. name .. " ok")
        nextExample()
    end)
    if not ok then
        print("TEST FAILED: example " .. name .. ": " .. tostring(err))
        Application.Quit()
    end
end
function main() nextExample() end
LUA
} >"$data/lua/StartUp.lua"
printf '[{"on": "Login", "frames": 2, "send": "LoginCallback", "text": "uid=1001"},\n {"on": "Logout", "send": "LogoutCallback"}]\n' >"$data/native.json"
coproc GS { exec "$server" --mode mirror; }
server_pid=$GS_PID
read -r port <&"${GS[0]}"
"$shell" --debug --headless --seconds 20 --data "$data/persistent" --set "lua.dev_dirs=$data/lua" \
    --set "assets.dev_dirs=$repo/demo/content" --set "native.script=$data/native.json" \
    --set game.host=127.0.0.1 --set "game.port=$port" 2>&1
rc=$?
kill "$server_pid" 2>/dev/null
wait "$server_pid" 2>/dev/null
exit $rc
