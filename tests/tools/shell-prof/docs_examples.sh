#!/usr/bin/env bash
# docs_examples.sh BIN REPO WORK: runs the sh examples of the "Frame profiler" section of
# docs/debugging.md (each block after "<!-- example: NAME -->"), each in a fresh folder where
# build/bin is the real one, as a reader would run them from a clone.
set -u
bin=$1 repo=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
awk -v dir="$work" '
    /^## / { inside = ($0 == "## Frame profiler") }
    !inside { next }
    /<!-- example: [a-z_]+ -->/ { match($0, /example: [a-z_]+/); name = substr($0, RSTART + 9, RLENGTH - 9); next }
    name != "" && /^```sh$/ { file = dir "/" name ".sh"; printf "" > file; print name; next }
    file != "" && /^```$/ { close(file); file = ""; name = ""; next }
    file != "" { print >> file }
' "$repo/docs/debugging.md" >"$work/names.txt"
count=0
while read -r name; do
    mkdir -p "$work/$name/build"
    ln -s "$(cd "$bin" && pwd)" "$work/$name/build/bin"
    if ! (cd "$work/$name" && bash -e "../$name.sh" >"../$name.out" 2>&1); then
        echo "TEST FAILED: example $name of docs/debugging.md:"
        cat "$work/$name.out"
        exit 1
    fi
    echo "docs: example $name ok"
    count=$((count + 1))
done <"$work/names.txt"
if [ "$count" -lt 2 ]; then
    echo "TEST FAILED: $count examples found in the Frame profiler section"
    exit 1
fi
echo "TEST PASSED: $count examples of the Frame profiler section"
