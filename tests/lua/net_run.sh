#!/usr/bin/env bash
# net_run.sh SHELL GAMESERVER SCRIPTS DATA: runs the scripts in SCRIPTS inside the shell against a
# gameserver (mirror mode) on a free loopback port; the port reaches them as module NetTestPort.
set -u
shell=$1 server=$2 scripts=$3 data=$4
support=$(cd "$(dirname "$0")/support" && pwd)
mkdir -p "$data/gen"
coproc GS { exec "$server" --mode mirror; }
server_pid=$GS_PID
read -r port <&"${GS[0]}"
echo "return $port" > "$data/gen/NetTestPort.lua"
"$shell" --debug --headless --seconds 20 --data "$data" --set "lua.dev_dirs=$scripts:$data/gen:$support" 2>&1
rc=$?
kill "$server_pid" 2>/dev/null
wait "$server_pid" 2>/dev/null
exit $rc
