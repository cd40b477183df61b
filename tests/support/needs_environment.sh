#!/usr/bin/env bash
# needs_environment.sh PROGRAM: a test program started without the environment CTest gives it
# (or with a folder that is not there) stops at once with a line naming what is wrong, and runs
# no test: run on regardless, a test that forks would start its servers without their paths.
set -u
prog=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "$(dirname "$prog")/../bin" && pwd)
fail() { echo "TEST FAILED: $*"; exit 1; }
check() {  # check EXPECTED-LINE ENV-ARGS...
    local want=$1
    shift
    out=$(timeout 60 env "$@" ${SHELL_EMULATOR:-} "$prog" 2>&1)
    rc=$?
    [ "$rc" -ne 0 ] || fail "exit 0 with $*: $out"
    grep -q -F -- "$want" <<<"$out" || fail "no \"$want\" with $*: $out"
    if grep -q -F '[ RUN' <<<"$out"; then fail "tests ran with $*: $out"; fi
}
check "SHELL_SOURCE_DIR is not set" -u SHELL_SOURCE_DIR SHELL_BIN_DIR="$bin"
check "SHELL_BIN_DIR is not set" -u SHELL_BIN_DIR SHELL_SOURCE_DIR="$root"
check "SHELL_BIN_DIR is not a folder" SHELL_SOURCE_DIR="$root" SHELL_BIN_DIR="$bin/no-such-folder"
# With both it runs (the listing needs neither, but shows the program starts at all).
out=$(SHELL_SOURCE_DIR="$root" SHELL_BIN_DIR="$bin" ${SHELL_EMULATOR:-} "$prog" --gtest_list_tests 2>&1) ||
    fail "the listing failed: $out"
echo "TEST PASSED: test programs refuse to run without their environment"
