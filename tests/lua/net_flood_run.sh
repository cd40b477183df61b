#!/usr/bin/env bash
# net_flood_run.sh SHELL GAMESERVER SCRIPTS DATA: runs the scripts in SCRIPTS inside the shell
# against two gameservers on free loopback ports, one sending a burst of 9-byte frames and then
# echoing, one sending them without end; the ports reach the scripts as module FloodTestPorts.
# The shell's address space is limited, so that a shell that keeps every frame of the flood
# fails here instead of exhausting the machine's memory.
set -u
shell=$1 server=$2 scripts=$3 data=$4
support=$(cd "$(dirname "$0")/support" && pwd)
count=1000000
mkdir -p "$data/gen"
exec 3< <(exec "$server" --burst "$count" --frame-size 9)
burst_pid=$!
exec 4< <(exec "$server" --mode stall --flood --frame-size 9)
flood_pid=$!
read -r burst_port <&3
read -r flood_port <&4
echo "return {burst = $burst_port, flood = $flood_port, count = $count}" > "$data/gen/FloodTestPorts.lua"
(
    ulimit -v 4194304
    exec "$shell" --debug --headless --seconds 90 --data "$data" --set "lua.dev_dirs=$scripts:$data/gen:$support"
) 2>&1
rc=$?
kill "$burst_pid" "$flood_pid" 2>/dev/null
wait "$burst_pid" "$flood_pid" 2>/dev/null
exit $rc
