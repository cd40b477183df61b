#!/usr/bin/env python3
"""gameserver as a peer to develop against, driven by a client written from docs/net.md:

- script mode: the connect lines and repeated lines of replies.txt, the default data type, the
  frame log, and the errors of malformed lines (line, column and token);
- lua mode: server.lua (the example of docs/net.md) keeps state between replies and
  connections, sends to another connection, answers later and closes; a script error is
  reported and serving goes on; a script that does not load stops the start;
- --drop-once-after cuts the first connection only, --close-after every one.

    gameserver_test.py GAMESERVER FOLDER
"""

import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def frame(cmd, body=b"", data_type=1):
    return struct.pack(">BHh", data_type, 5 + len(body), cmd) + body


def string(s):
    b = s.encode()
    return struct.pack(">H", len(b)) + b


def read_string(body, at=0):
    n = struct.unpack(">H", body[at:at + 2])[0]
    return body[at + 2:at + 2 + n].decode(), at + 2 + n


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.buf = b""

    def send(self, cmd, body=b""):
        self.sock.sendall(frame(cmd, body))

    def read(self):
        """(data type, command, body) of the next frame."""
        while True:
            if len(self.buf) >= 5:
                data_type, length, cmd = struct.unpack(">BHh", self.buf[:5])
                if len(self.buf) >= length:
                    body, self.buf = self.buf[5:length], self.buf[length:]
                    return data_type, cmd, body
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError("the server closed the connection")
            self.buf += chunk

    def read_to_end(self):
        """Every byte until the server closes."""
        data = self.buf
        while True:
            chunk = self.sock.recv(65536)
            if not chunk:
                return data
            data += chunk


class Server:
    """The gameserver process; its output lines are collected as they come."""

    def __init__(self, exe, *args):
        self.proc = subprocess.Popen([exe, "--port", "0", *args], stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
        self.port = int(self.proc.stdout.readline())
        self.lines = []
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            with self.changed:
                self.lines.append(line)
                self.changed.notify_all()

    def wait_for(self, text, timeout=10):
        """Until a line holds `text` (False when the time is up first)."""
        with self.changed:
            return self.changed.wait_for(lambda: any(text in l for l in self.lines), timeout)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.reader.join(timeout=10)
        return "".join(self.lines)


def script_mode(exe, folder):
    server = Server(exe, "--mode", "script", "--script", os.path.join(folder, "replies.txt"))
    try:
        c = Client(server.port)
        check(c.read() == (1, 10, b""), "the connect line's reply first")
        c.send(300, b"\x00\x07")
        check(c.read() == (1, 301, bytes.fromhex("0000000B")), "the first reply to 300, data type 1")
        check(c.read() == (2, 302, b""), "the second reply to 300, in file order, data type 2")
        c.send(300)
        check(c.read()[1] == 301 and c.read()[1] == 302, "both replies again for the next 300")
        c.send(301)
        check(c.read() == (1, 300, bytes.fromhex("CAFE")), "a third command")
        c.send(4242)
        c.send(301)
        check(c.read()[1] == 300, "a command without a line gets nothing")
        c.sock.close()
        check(server.wait_for("connection closed"), "the close logged")
    finally:
        out = server.stop()
    for line in ("connection opened", "sent 10 (0 bytes)", "received 300 (2 bytes: 00 07)",
                 "sent 301 (4 bytes: 00 00 00 0b)", "sent 302 (data type 2, 0 bytes)",
                 "received 4242 (0 bytes)", "no reply to 4242", "connection closed"):
        check("gameserver: " + line + "\n" in out, "script mode log line: " + line + "\n" + out)
    quiet = Server(exe, "--mode", "script", "--script", os.path.join(folder, "replies.txt"), "--quiet")
    c = Client(quiet.port)
    c.read()
    c.sock.close()
    check("gameserver:" not in quiet.stop(), "--quiet logs no frame")


def script_errors(exe):
    cases = [
        ("abc 1 -", "script line 1, column 1: \"abc\" is not a command: a number from -32768 to 32767, or connect"),
        ("300", "script line 1, column 4: the reply command is missing"),
        ("300 5", "script line 1, column 6: the reply body is missing"),
        ("300 x -", "script line 1, column 5: \"x\" is not a reply command"),
        ("300 1 0G", "script line 1, column 8: in the body \"0G\": 'G' is not a hex digit"),
        ("300 1 0A1", "script line 1, column 9: in the body \"0A1\": odd number of hex digits"),
        ("300 1 - 256", "script line 1, column 9: \"256\" is not a data type: a number from 0 to 255"),
        ("300 1 - 1 x", "script line 1, column 11: unexpected \"x\""),
        ("# a comment\n\n  70000 1 -", "script line 3, column 3: \"70000\" is not a command"),
        ("300 1 - # a comment\n1 2 3", "script line 2, column 5: in the body \"3\": odd number of hex digits"),
        # One byte more than a frame's 16-bit length can count.
        ("300 1 " + "00" * 65531, "script line 1, column 7: a body of 65531 bytes (at most 65530)"),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "bad.txt")
        for text, expected in cases:
            with open(path, "w") as f:
                f.write(text + "\n")
            r = subprocess.run([exe, "--mode", "script", "--script", path, "--port", "0"],
                               capture_output=True, text=True, timeout=10)
            check(r.returncode == 2 and r.stdout == "", "%r refused before the port: %d %r" % (text[:40], r.returncode, r.stdout))
            check(("gameserver: %s: %s" % (path, expected)) in r.stderr, "%r: %r" % (text[:40], r.stderr[:400]))


def lua_mode(exe, folder):
    server = Server(exe, "--mode", "lua", "--script", os.path.join(folder, "server.lua"))
    try:
        a = Client(server.port)
        a.send(1001, string("zhaoyun"))
        _, cmd, body = a.read()
        check(cmd == 1002 and struct.unpack(">i", body[:4])[0] == 1 and read_string(body, 4)[0] == "zhaoyun",
              "first login answered with its count")
        b = Client(server.port)
        b.send(1001, string("guanyu"))
        _, cmd, body = b.read()
        check(cmd == 1002 and struct.unpack(">i", body[:4])[0] == 2, "the count is kept across connections")
        _, cmd, body = a.read()
        check(cmd == 2001 and read_string(body)[0] == "guanyu joined", "sent to the other connection")
        a.send(1005, struct.pack(">i", 41))
        a.send(4242)
        _, cmd, body = a.read()
        check(cmd == 9999 and struct.unpack(">h", body[:2])[0] == 4242 and read_string(body, 2)[0] == "unknown command",
              "the unknown command refused at once")
        _, cmd, body = a.read()
        check(cmd == 1006 and struct.unpack(">i", body)[0] == 42, "the later answer of after()")
        a.send(1009)
        try:
            a.read()
            check(False, "close() ends the connection")
        except EOFError:
            pass
        b.sock.close()
        check(server.wait_for("lua: connection 2 closed"), "onClose of the connection the client closed")
        # The server's own close of connection 1 is logged by its I/O thread, in no fixed order
        # with connection 2's.
        check(server.wait_for("lua: connection 1 closed"), "onClose of the connection close() ended")
    finally:
        out = server.stop()
    for line in ("lua: connection 1 opened", "received 1001 (9 bytes: 00 07 7a 68 61 6f 79 75 6e)",
                 "sent 1002 (13 bytes: 00 00 00 01 00 07 7a 68 61 6f 79 75 6e)", "sent 2001", "sent 1006",
                 "lua: connection 1 closed", "lua: connection 2 closed"):
        check("gameserver: " + line in out, "lua mode log line: " + line + "\n" + out)

    with tempfile.TemporaryDirectory() as tmp:
        broken = os.path.join(tmp, "broken.lua")
        with open(broken, "w") as f:
            f.write("function onMessage(cmd, msg)\n  if cmd == 1 then error('no such hero') end\n"
                    "  local r = NetMessage.New(); r:WriteInt(cmd); send(7, r)\nend\n")
        server = Server(exe, "--mode", "lua", "--script", broken)
        try:
            c = Client(server.port)
            c.send(1)
            c.send(2)
            check(c.read() == (1, 7, struct.pack(">i", 2)), "serving goes on after a script error")
            c.sock.close()
        finally:
            out = server.stop()
        check("gameserver: lua error in onMessage: broken.lua:2: no such hero" in out, "the error named: " + out)
        for text, expected in (("function onMessage(\n", "broken.lua:2:"), ("x = 1\n", "defines no function onMessage")):
            with open(broken, "w") as f:
                f.write(text)
            r = subprocess.run([exe, "--mode", "lua", "--script", broken, "--port", "0"],
                               capture_output=True, text=True, timeout=10)
            check(r.returncode == 2 and r.stdout == "" and expected in r.stderr, "%r: %d %r" % (text, r.returncode, r.stderr))


def drops(exe, folder):
    replies = os.path.join(folder, "replies.txt")
    # The connect reply is 5 bytes; the two replies to 300 add 9 and 5: 8 bytes end inside them.
    for option, cut in (("--drop-once-after", [True, False, False]), ("--close-after", [True, True, True])):
        server = Server(exe, "--mode", "script", "--script", replies, option, "8", "--quiet")
        try:
            for i, expect_cut in enumerate(cut):
                c = Client(server.port)
                c.send(300)
                if expect_cut:
                    data = c.read_to_end()
                    check(len(data) == 8, "%s: connection %d cut after 8 bytes, got %d" % (option, i + 1, len(data)))
                else:
                    got = [c.read()[1] for _ in range(3)]
                    check(got == [10, 301, 302], "%s: connection %d served in full: %r" % (option, i + 1, got))
                c.sock.close()
        finally:
            server.stop()


def main():
    exe, folder = sys.argv[1], sys.argv[2]
    for step in (script_mode, lambda e, f: script_errors(e), lua_mode, drops):
        try:
            step(exe, folder)
        except Exception as e:  # a step that breaks still lets the others run
            failures.append("%s raised %r" % (getattr(step, "__name__", "step"), e))
    if failures:
        print("TEST FAILED: " + "\n".join(failures))
        return 1
    print("TEST PASSED: gameserver modes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
