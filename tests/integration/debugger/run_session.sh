#!/usr/bin/env bash
# run_session.sh SOURCE BIN WORK: the script debugger driven by the editor makers' test client
# (@vscode/debugadapter-testsupport from the npm registry, installed into WORK/../dap-client at
# a pinned version) against the shell, in debug mode (loose files) and in normal mode (the same
# game packed by shell-pack). Skips (status 77) only when npm cannot reach its registry.
set -u
src=$1 bin=$2 work=$3
here="$(cd "$(dirname "$0")" && pwd)"
client_version=1.68.0
client="$(dirname "$work")/dap-client"
rm -rf "$work"
mkdir -p "$work"
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "TEST FAILED: node and npm are needed (scripts/bootstrap installs them)"
    exit 1
fi
if [ ! -f "$client/node_modules/@vscode/debugadapter-testsupport/package.json" ] ||
   ! grep -q "\"version\": \"$client_version\"" "$client/node_modules/@vscode/debugadapter-testsupport/package.json"; then
    mkdir -p "$client"
    if ! npm install --prefix "$client" --no-audit --no-fund --no-save \
            "@vscode/debugadapter-testsupport@$client_version" >"$work/npm.log" 2>&1; then
        if grep -qiE "ENOTFOUND|EAI_AGAIN|ECONNREFUSED|ETIMEDOUT|network|getaddrinfo" "$work/npm.log"; then
            echo "SKIPPED: npm cannot reach its registry to install the debug adapter test client:"
            tail -n 3 "$work/npm.log"
            exit 77
        fi
        echo "TEST FAILED: npm install of the test client failed:"
        cat "$work/npm.log"
        exit 1
    fi
fi
export NODE_PATH="$client/node_modules"
status=0
node "$here/session.js" "$bin/shell" debug "$here/game" "$work" || status=1
# Normal mode: the same scripts from bundles, their breakpoints set on the source files.
"$bin/shell-pack" --quiet "$here/game" "$work/content" >"$work/pack.log" 2>&1 || {
    echo "TEST FAILED: shell-pack:"
    cat "$work/pack.log"
    exit 1
}
cp -r "$work/content/StreamingAssets" "$work/app"
node "$here/session.js" "$bin/shell" packed "$here/game" "$work" || status=1
[ $status -eq 0 ] && echo "TEST PASSED"
exit $status
