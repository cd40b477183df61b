"""A client of the game protocol for the Python tests: frames of a 5-byte header (data type,
whole length, command; big-endian) and strings as a 16-bit length then the bytes."""

import socket
import struct


def frame(cmd, body=b"", data_type=1):
    return struct.pack(">BHh", data_type, 5 + len(body), cmd) + body


def string(s):
    b = s.encode()
    return struct.pack(">H", len(b)) + b


def read_string(body, at=0):
    n = struct.unpack(">H", body[at:at + 2])[0]
    return body[at + 2:at + 2 + n].decode(), at + 2 + n


class Client:
    def __init__(self, port, timeout=10):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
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
