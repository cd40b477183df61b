#!/usr/bin/env bash
# control_run.sh SHELL SCRIPTS DATA INPUT FRAMES: runs the scripts in SCRIPTS inside the shell
# headless with --control, the lines of INPUT on its standard input.
set -u
shell=$1 scripts=$2 data=$3 input=$4 frames=$5
mkdir -p "$data"
"$shell" --debug --headless --fast --frames "$frames" --control --data "$data" \
    --set "lua.dev_dirs=$scripts" < "$input" 2>&1
