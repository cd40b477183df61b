#!/usr/bin/env bash
# docs_examples.sh BIN REPO WORK: runs the examples of docs/debugging.md's "Frame profiler"
# section (examples/*.sh beside this script; the docs_examples test keeps the page's copies
# equal to them), each in a fresh folder where build/bin is the real one, as a reader would run
# them from a clone.
set -u
bin=$1 repo=$2 work=$3
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$work"
mkdir -p "$work"
count=0
for example in "$here"/examples/*.sh; do
    name=$(basename "$example" .sh)
    grep -q -F "<!-- example: tests/tools/shell-prof/examples/$name.sh -->" "$repo/docs/debugging.md" ||
        { echo "TEST FAILED: docs/debugging.md does not show the example $name"; exit 1; }
    mkdir -p "$work/$name/build"
    ln -s "$(cd "$bin" && pwd)" "$work/$name/build/bin"
    if ! (cd "$work/$name" && bash -e "$example" >"../$name.out" 2>&1); then
        echo "TEST FAILED: example $name of docs/debugging.md:"
        cat "$work/$name.out"
        exit 1
    fi
    echo "docs: example $name ok"
    count=$((count + 1))
done
if [ "$count" -lt 2 ]; then
    echo "TEST FAILED: $count examples found"
    exit 1
fi
echo "TEST PASSED: $count examples of the Frame profiler section"
