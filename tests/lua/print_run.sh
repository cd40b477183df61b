#!/usr/bin/env bash
# print_run.sh SHELL SCRIPTS DATA: a script prints and the shell is killed (SIGKILL) right
# after; the printed line must be in --log-file, tagged, as the scripts wrote it.
set -u
shell=$1 scripts=$2 data=$3
mkdir -p "$data"
log="$data/run.log"
rm -f "$log"
"$shell" --debug --headless --frames 60 --data "$data" --set "lua.dev_dirs=$scripts" --log-file "$log" >/dev/null 2>&1
rc=$?
if [ "$rc" -ne 137 ]; then echo "TEST FAILED: the shell was not killed (exit $rc)"; exit 1; fi
if grep -qP ' I lua: printed before the kill\t42$' "$log"; then
    echo "TEST PASSED: print survives a kill"
else
    echo "TEST FAILED: the printed line is not in $log:"; cat "$log"
    exit 1
fi
