#!/usr/bin/env python3
"""gameserver --mode demo against a client written from the protocol table in DemoServer.h:
the login, the hero list and the pushed notice, and the refusals of bad requests (a short body,
an unknown command, heroes before the login, a count out of range).

    gameserver_demo.py GAMESERVER
"""

import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from gameclient import Client, read_string, string  # noqa: E402


failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def main():
    # The notice follows the hero list after --notice-ms (1000 by default, as ./run shows it).
    server = subprocess.Popen([sys.argv[1], "--mode", "demo", "--port", "0", "--notice-ms", "200"],
                              stdout=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline())
        c = Client(port, timeout=5)
        # Heroes before the login, then a login whose body ends early: both refused, the
        # connection stays usable.
        c.send(1003, struct.pack(">i", 10))
        _, cmd, body = c.read()
        check(cmd == 9999 and struct.unpack(">h", body[:2])[0] == 1003, "heroes before login refused")
        check(read_string(body, 2)[0] == "not logged in", "the refusal says why")
        c.send(1001, struct.pack(">H", 40) + b"abc")
        _, cmd, body = c.read()
        check(cmd == 9999 and read_string(body, 2)[0] == "string runs past the body", "a short body refused")
        c.send(4242)
        _, cmd, body = c.read()
        check(cmd == 9999 and read_string(body, 2)[0] == "unknown command", "an unknown command refused")

        c.send(1001, string("guan_yu") + string("1001"))
        _, cmd, body = c.read()
        check(cmd == 1002, "login answered with 1002, got %d" % cmd)
        result = struct.unpack(">i", body[:4])[0]
        name, at = read_string(body, 4)
        level, gold, ms = struct.unpack(">iiq", body[at:at + 16])
        check(result == 0 and name == "guan_yu" and level == 42 and gold == 88888 and ms > 0, "login fields")
        c.send(1003, struct.pack(">i", 1001))
        _, cmd, body = c.read()
        check(cmd == 9999 and read_string(body, 2)[0] == "count outside 0..1000", "1001 heroes refused")
        c.send(1003, struct.pack(">i", 1000))
        _, cmd, body = c.read()
        check(cmd == 1004 and len(body) == 4 + 1000 * 11, "1,000 heroes in 11,004 bytes")
        listed = time.monotonic()
        count = struct.unpack(">i", body[:4])[0]
        heroes = [struct.unpack(">ihBi", body[4 + i * 11:15 + i * 11]) for i in range(count)]
        check([h[0] for h in heroes] == list(range(1, 1001)), "hero ids 1..1000")
        check(all(h[1] == h[0] % 12 and 1 <= h[2] <= 5 and 1000 <= h[3] < 10000 for h in heroes), "hero fields")
        _, cmd, body = c.read()  # pushed, unasked
        check(cmd == 2001 and read_string(body, 0)[0].startswith("Server notice"), "the pushed notice")
        # (less the moment the list took to arrive)
        check(time.monotonic() - listed >= 0.15, "the notice waited its --notice-ms")
        c.sock.close()
    finally:
        server.terminate()
        out, _ = server.communicate(timeout=5)
    for line in ("received 1003 HEROES count=10", "refused 1003: not logged in", "refused 1001: string runs past the body",
                 "received 4242 (unknown command)", "received 1001 LOGIN account=guan_yu uid=1001",
                 "sent 1004 HEROES count=1000 (11004 bytes)", "sent 2001 NOTICE"):
        check("gameserver: " + line in out, "server log line: " + line)
    if failures:
        print("TEST FAILED: " + "; ".join(failures))
        print(out)
        return 1
    print("TEST PASSED: gameserver demo mode")
    return 0


if __name__ == "__main__":
    sys.exit(main())
