#!/usr/bin/env python3
"""check_output_tests.py BUILD_DIR: every CTest test that passes on a printed pattern
(PASS_REGULAR_EXPRESSION, whose match makes CTest ignore the exit status) runs under
tests/support/exit_status.sh, as shell_output_test registers it (cmake/Shell.cmake), so that it
also fails on a non-zero exit."""

import json
import subprocess
import sys


def main():
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=sys.argv[1], capture_output=True,
                             text=True, check=True).stdout
    tests = json.loads(listing)["tests"]
    unchecked = []
    for t in tests:
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        if "PASS_REGULAR_EXPRESSION" not in props:
            continue
        if not any(str(a).endswith("/exit_status.sh") for a in t.get("command", [])):
            unchecked.append(t["name"])
    for name in unchecked:
        print("TEST FAILED: %s passes on what it prints whatever its exit status: register it "
              "with shell_output_test (cmake/Shell.cmake)" % name)
    if unchecked or not tests:
        return 1
    print("TEST PASSED: %d tests, each with a pass pattern checks its exit status too" % len(tests))
    return 0


if __name__ == "__main__":
    sys.exit(main())
