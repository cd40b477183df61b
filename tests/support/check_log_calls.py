#!/usr/bin/env python3
"""check_log_calls.py SOURCE_DIR: the runtime's sources log through the channel of their domain
(engine::LogChannel, engine/core/Log.h), so that log.domains selects every line they write; a
call of engine::Log's own Info, Warning, Error (or their printf-style forms, or Write) would
bypass that choice and land in the core domain."""

import pathlib
import re
import sys

CALL = re.compile(r"\bLog::(Info|Warning|Error|Infof|Warningf|Errorf|Write)\(")


def main():
    root = pathlib.Path(sys.argv[1])
    found, files = [], 0
    for top in ("engine", "shell", "app"):
        for path in sorted((root / top).rglob("*.cpp")):
            rel = path.relative_to(root).as_posix()
            if rel == "engine/core/Log.cpp":
                continue
            files += 1
            for n, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                code = line.split("//", 1)[0]
                if CALL.search(code):
                    found.append("%s:%d: %s" % (rel, n, line.strip()))
    for f in found:
        print("TEST FAILED: a log call without its domain (log through the file's LogChannel): "
              + f)
    if found or files == 0:
        return 1
    print("TEST PASSED: %d source files log through their domain's channel" % files)
    return 0


if __name__ == "__main__":
    sys.exit(main())
