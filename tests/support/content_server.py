#!/usr/bin/env python3
"""A content server for the update tests, on a free loopback port.

content_server.py ROOT RULES serves the files below ROOT (the query is ignored) and prints
"PORT <n>" once it listens. RULES names a JSON file, read again for every request, that maps
the end of a path to a misbehaviour:

  {"version.txt": {"mode": "endless"},                body without end, no length
   "big.pakka3d": {"mode": "endless", "declare": N},  ... announcing N bytes
   "fileList.txt": {"mode": "trickle", "interval": 5}, the file, one byte every 5 s
   "a.pakka3d": {"mode": "status", "status": 500},    an error answer
   "b.pakka3d": {"mode": "silent"}}                   headers, then nothing

A missing or unreadable RULES file means no rules. The test that starts the server ends it;
the server also ends when its standard input closes, so a test that crashed leaves none behind.
"""

import http.server
import json
import os
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def rule(self, path):
        try:
            with open(self.server.rules) as f:
                rules = json.load(f)
        except (OSError, ValueError):
            return None
        for end, rule in rules.items():
            if path.endswith(end):
                return rule
        return None

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        rule = self.rule(path)
        mode = rule.get("mode") if rule else None
        if mode == "status":
            self.send_error(rule.get("status", 500))
            return
        if mode == "endless":
            self.endless(rule)
            return
        file = os.path.normpath(os.path.join(self.server.root, path.lstrip("/")))
        if not file.startswith(self.server.root) or not os.path.isfile(file):
            self.send_error(404)
            return
        with open(file, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if mode == "silent":
            self.hold()
        elif mode == "trickle":
            interval = float(rule.get("interval", 5))
            for i in range(len(body)):
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
                time.sleep(interval)
        else:
            self.wfile.write(body)

    def endless(self, rule):
        self.send_response(200)
        if "declare" in rule:
            self.send_header("Content-Length", str(rule["declare"]))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        chunk = b"7" * 65536
        while True:
            self.wfile.write(chunk)

    def hold(self):
        # Until the client gives up and closes the connection.
        self.connection.settimeout(None)
        while self.connection.recv(4096):
            pass

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass


def main():
    root, rules = sys.argv[1], sys.argv[2]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = os.path.realpath(root)
    server.rules = rules
    print("PORT", server.server_address[1], flush=True)
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
