#!/usr/bin/env python3
"""Screenshots of the demo tour: shrink them and compare them with a tolerance.

    shots.py shrink SRC.png DST.png FACTOR      # box filter, FACTOR x FACTOR pixels -> 1
    shots.py compare GOT.png EXPECTED.png FACTOR [MAX_FRACTION]
        shrinks GOT by FACTOR and counts the pixels whose colour differs from EXPECTED (already
        shrunk) by more than 40 in some channel; fails when more than MAX_FRACTION (default
        0.02) of them do, or when the sizes differ
    shots.py alike A.png B.png FACTOR MAX_FRACTION [Y0 Y1]
        the same count between two pictures of one size, both shrunk by FACTOR; rows Y0 to Y1
        (of the full-size pictures) are left out
    shots.py differ A.png B.png MIN_FRACTION    # fails unless at least that fraction differs
    shots.py plain FILE.png                     # fails when the picture is one flat colour

Standard library only: reads 8-bit RGB and RGBA PNGs (what the shell writes), writes RGBA.
"""

import struct
import sys
import zlib
from itertools import accumulate
from operator import add


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    at, idat, w = 8, [], None
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (2, 6) or interlace:
                raise ValueError("%s: only 8-bit RGB/RGBA without interlace (got %d/%d)" % (path, depth, ctype))
            bpp = 4 if ctype == 6 else 3
        elif kind == b"IDAT":
            idat.append(body)
        at += 12 + n
    raw = zlib.decompress(b"".join(idat))
    stride = w * bpp
    # Whole rows are added byte by byte as one big integer: the high bit of each byte apart, so
    # that no carry crosses into the next byte.
    low = int.from_bytes(b"\x7f" * stride, "big")
    high = int.from_bytes(b"\x80" * stride, "big")

    def add(x, y):
        a, b = int.from_bytes(x, "big"), int.from_bytes(y, "big")
        return (((a & low) + (b & low)) ^ ((a ^ b) & high)).to_bytes(stride, "big")

    rows = []
    prev = bytes(stride)
    pos = 0
    for y in range(h):
        f = raw[pos]
        line = raw[pos + 1:pos + 1 + stride]
        pos += 1 + stride
        if f == 0:
            cur = line
        elif f == 2:  # up
            cur = add(line, prev)
        elif f == 1:  # sub: a running sum per channel
            out = bytearray(stride)
            for c in range(bpp):
                out[c::bpp] = bytes(v & 255 for v in accumulate(line[c::bpp]))
            cur = bytes(out)
        elif f == 3:  # average
            out = bytearray(line)
            for i in range(stride):
                a = out[i - bpp] if i >= bpp else 0
                out[i] = (out[i] + ((a + prev[i]) >> 1)) & 255
            cur = bytes(out)
        else:  # Paeth
            out = bytearray(line)
            for i in range(bpp):
                out[i] = (out[i] + prev[i]) & 255
            for i in range(bpp, stride):
                a, b, c = out[i - bpp], prev[i], prev[i - bpp]
                pa, pb = abs(b - c), abs(a - c)
                pc = abs(a + b - c - c)
                out[i] = (out[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            cur = bytes(out)
        rows.append(cur)
        prev = cur
    if bpp == 4:
        return w, h, bytearray(b"".join(rows))
    out = bytearray(b"\xff" * (w * h * 4))
    for c in range(3):
        out[c::4] = b"".join(rows)[c::3]
    return w, h, out


def write_png(path, w, h, px):
    raw = b"".join(b"\x00" + bytes(px[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def shrink(w, h, px, k):
    sw, sh = w // k, h // k
    out = bytearray(sw * sh * 4)
    n = k * k
    for y in range(sh):
        for c in range(4):
            # Channel c of the pixel at (i, j) in every block of the row of blocks, summed over
            # the block.
            acc = [0] * sw
            for j in range(k):
                row = (y * k + j) * w * 4
                for i in range(k):
                    start = row + i * 4 + c
                    acc = list(map(add, acc, px[start:start + sw * k * 4:k * 4]))
            out[y * sw * 4 + c:(y + 1) * sw * 4:4] = bytes(v // n for v in acc)
    return sw, sh, out


def differing(a, b, width=64):
    n = len(a) // 4
    bad = 0
    # Rows of equal bytes are skipped whole: pictures that should match mostly do.
    stride = 4 * width
    for row in range(0, len(a), stride):
        if a[row:row + stride] == b[row:row + stride]:
            continue
        for o in range(row, min(row + stride, len(a)), 4):
            if max(abs(a[o + c] - b[o + c]) for c in range(3)) > 40:
                bad += 1
    return bad / max(1, n)


def main(argv):
    cmd = argv[1]
    if cmd == "shrink":
        w, h, px = read_png(argv[2])
        write_png(argv[3], *shrink(w, h, px, int(argv[4])))
        return 0
    if cmd == "compare":
        k = int(argv[4])
        limit = float(argv[5]) if len(argv) > 5 else 0.02
        gw, gh, got = shrink(*read_png(argv[2]), k)
        ew, eh, want = read_png(argv[3])
        if (gw, gh) != (ew, eh):
            print("%s: %dx%d after shrinking, expected %dx%d" % (argv[2], gw, gh, ew, eh))
            return 1
        frac = differing(got, want)
        print("%s: %.4f of the pixels differ from %s (limit %.4f)" % (argv[2], frac, argv[3], limit))
        return 0 if frac <= limit else 1
    if cmd == "alike":
        k, limit = int(argv[4]), float(argv[5])
        aw, ah, a = read_png(argv[2])
        bw, bh, b = read_png(argv[3])
        if (aw, ah) != (bw, bh):
            print("%s is %dx%d, %s is %dx%d" % (argv[2], aw, ah, argv[3], bw, bh))
            return 1
        if len(argv) > 7:
            y0, y1 = int(argv[6]), int(argv[7])
            keep = lambda px: px[:y0 * aw * 4] + px[(y1 + 1) * aw * 4:]
            a, b, ah = keep(a), keep(b), ah - (y1 - y0 + 1)
        if k > 1:
            _, _, a = shrink(aw, ah, a, k)
            _, _, b = shrink(bw, ah, b, k)
        frac = differing(a, b)
        print("%s and %s: %.4f of the pixels differ (limit %.4f)" % (argv[2], argv[3], frac, limit))
        return 0 if frac <= limit else 1
    if cmd == "differ":
        aw, ah, a = shrink(*read_png(argv[2]), 4)
        bw, bh, b = shrink(*read_png(argv[3]), 4)
        frac = differing(a, b) if (aw, ah) == (bw, bh) else 1.0
        print("%s and %s: %.4f of the pixels differ (at least %s)" % (argv[2], argv[3], frac, argv[4]))
        return 0 if frac >= float(argv[4]) else 1
    if cmd == "plain":
        w, h, px = read_png(argv[2])
        first = bytes(px[0:4])
        flat = all(bytes(px[i:i + 4]) == first for i in range(0, len(px), 4 * 97))
        print("%s: %dx%d, %s" % (argv[2], w, h, "one flat colour" if flat else "has content"))
        return 1 if flat else 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
