#!/usr/bin/env python3
"""Writes the golden pack of tests/core/pack_golden_test.cpp.

An independent writer of the pack format, written from docs/formats.md alone
(it shares no code with the engine): the word scrambler, the entry key table
with its MD5 continuation, a greedy LZSS coder and the layout. It prints the
pack as hex lines and the first 64 key-table bytes of two names, to be pasted
into the test. The test holds the printed bytes; this script is kept so that
anyone can see how they were made and make them again.

    python3 tests/core/golden/make_golden_pack.py
"""

import hashlib
import struct

NAME_SEED = 0x5D2B91E7
RECORD_SEED = 0xA7C3364B
MIX = 0x3E9F0C15
MASK = 0xFFFFFFFF

# --- MD5 (RFC 1321), with the block buffer and count kept by hand ------------

S = [7, 12, 17, 22] * 4 + [5, 9, 14, 20] * 4 + [4, 11, 16, 23] * 4 + [6, 10, 15, 21] * 4
K = [int(abs(__import__("math").sin(i + 1)) * 2**32) & MASK for i in range(64)]


def rotl(x, c):
    return ((x << c) | (x >> (32 - c))) & MASK


def compress(state, block):
    m = struct.unpack("<16I", bytes(block))
    a, b, c, d = state
    for i in range(64):
        if i < 16:
            f, g = (b & c) | (~b & d), i
        elif i < 32:
            f, g = (d & b) | (~d & c), (5 * i + 1) % 16
        elif i < 48:
            f, g = b ^ c ^ d, (3 * i + 5) % 16
        else:
            f, g = c ^ (b | (~d & MASK)), (7 * i) % 16
        f &= MASK
        a, d, c, b = d, c, b, (b + rotl((a + f + K[i] + m[g]) & MASK, S[i])) & MASK
    return [(x + y) & MASK for x, y in zip(state, [a, b, c, d])]


class Continued:
    """MD5 whose finalisation neither resets nor counts: "hashing" a text
    feeds its bytes, then pads and transforms with the bit count of all bytes
    fed since the start; the buffer keeps what the padding left in it and the
    next text's bytes go in from position count/8 mod 64."""

    def __init__(self):
        self.state = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]
        self.count = 0  # bits
        self.buf = bytearray(64)

    def hash_text(self, text):
        for byte in text:
            i = (self.count // 8) % 64
            self.buf[i] = byte
            self.count += 8
            if i == 63:
                self.state = compress(self.state, self.buf)
        i = (self.count // 8) % 64
        self.buf[i] = 0x80
        i += 1
        if i > 56:
            self.buf[i:] = bytes(64 - i)
            self.state = compress(self.state, self.buf)
            i = 0
        self.buf[i:56] = bytes(56 - i)
        self.buf[56:] = struct.pack("<Q", self.count & 0xFFFFFFFFFFFFFFFF)
        self.state = compress(self.state, self.buf)

    def digest(self):
        return struct.pack("<4I", *self.state)


def key_table(lower_name):
    r = lower_name[::-1]
    md5 = Continued()
    md5.hash_text(r)
    table = md5.digest()
    assert table == hashlib.md5(r).digest()  # the first row is plain MD5
    for i in range(1, 64):
        md5.hash_text(r[i % len(r):])
        table += md5.digest()
    return table


# --- Scrambling, names, LZSS --------------------------------------------------

def scramble(data, seed):
    out = bytearray(data)
    k = seed
    for at in range(0, len(out) - len(out) % 4, 4):
        plain = struct.unpack_from("<I", out, at)[0]
        struct.pack_into("<I", out, at, plain ^ k)
        k = (k + (((plain >> 16) | (plain << 16)) & MASK ^ MIX)) & MASK
    return bytes(out)


def lower_sjis(name):
    """ASCII letters lowered; the second byte of a double-byte character kept."""
    out, i = bytearray(), 0
    while i < len(name):
        b = name[i]
        if (0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC) and i + 1 < len(name):
            out += name[i:i + 2]
            i += 2
            continue
        out.append(b + 32 if 0x41 <= b <= 0x5A else b)
        i += 1
    return bytes(out)


def lzss(data):
    """Greedy LZSS in Okumura's format: ring of 4096 zeros, first write at
    4078, distances of at most 4078 (never into the initial zeros)."""
    out, items, pos = bytearray(), [], 0
    while pos < len(data):
        best_len, best_dist = 0, 0
        for dist in range(1, min(pos, 4078) + 1):
            n = 0
            while n < 18 and pos + n < len(data) and data[pos + n - dist] == data[pos + n]:
                n += 1
            if n > best_len:
                best_len, best_dist = n, dist
        if best_len >= 3:
            ring = (4078 + pos - best_dist) & 0xFFF
            items.append(bytes([ring & 0xFF, ((ring >> 4) & 0xF0) | (best_len - 3)]))
            pos += best_len
        else:
            items.append(data[pos:pos + 1])
            pos += 1
    for g in range(0, len(items), 8):
        group = items[g:g + 8]
        out.append(sum(1 << i for i, it in enumerate(group) if len(it) == 1))
        for it in group:
            out += it
    return bytes(out)


# --- The golden pack ----------------------------------------------------------

def stored_content():
    return bytes((i * 131 + 7) & 0xFF for i in range(1500))


def script_content():
    text = ""
    for k in range(60):
        text += 'Wait(%d);\r\nText("hello %d");\r\n' % (k % 7, k)
    return text.encode("ascii")


def sjis_content():
    return "背景を表示する。ソ\r\n".encode("cp932")


ENTRIES = [
    (b"Readme.TXT", stored_content(), False),
    (b"script.txt", script_content(), True),
    ("アイ背景.txt".encode("cp932"), sjis_content(), False),
]


def build_pack(pack_name):
    records, blobs = [], []
    offset = 16 + len(pack_name) + 4 + 32 * len(ENTRIES)
    for name, content, compress_it in ENTRIES:
        lower = lower_sjis(name)
        stored = lzss(content) if compress_it else content
        if compress_it:
            assert len(stored) < len(content)
        table = key_table(lower)
        head = bytes(b ^ t for b, t in zip(stored[:1024], table))
        blob = head + stored[1024:]
        record = hashlib.md5(lower).digest() + struct.pack("<4I", offset, len(stored), len(content), 0)
        records.append(scramble(record, RECORD_SEED))
        blobs.append(blob)
        offset += len(blob)
    pack = b"QuorPack" + struct.pack("<II", 5, len(pack_name)) + scramble(pack_name, NAME_SEED)
    pack += struct.pack("<I", len(ENTRIES)) + b"".join(records) + b"".join(blobs)
    return pack


def main():
    pack = build_pack(b"golden.dat")
    print("// %d bytes" % len(pack))
    for at in range(0, len(pack), 48):
        print('    "%s"' % pack[at:at + 48].hex())
    for name in (b"title.txt", lower_sjis("アイ背景.txt".encode("cp932"))):
        print("// key table of %s: %s" % (name, key_table(name)[:64].hex()))


if __name__ == "__main__":
    main()
