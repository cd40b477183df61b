#!/usr/bin/env bash
# exit_status.sh COMMAND ARGS...: runs the command and exits with its status, printing
# "TEST FAILED: ..." when that is not 0, so that a test passing on a printed "TEST PASSED" also
# fails on the exit status (cmake/Shell.cmake, shell_output_test).
"$@"
rc=$?
if [ "$rc" -ne 0 ]; then
    if [ "$rc" -gt 128 ]; then
        echo "TEST FAILED: $1 was killed by signal $((rc - 128))"
    else
        echo "TEST FAILED: $1 exited with status $rc"
    fi
fi
exit "$rc"
