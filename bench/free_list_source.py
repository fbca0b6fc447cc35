#!/usr/bin/env python3
"""Writes a valid card file whose free list holds N records, chained in
record order, followed by two cards: the source for measuring what the
rescue's free-list walk costs.

    python3 bench/free_list_source.py N FILE
"""
import struct
import sys

SLOT = 61
RECORD = 2 * SLOT + 16  # 1 + 1 slots and the link block

# The info block of a new OEM file of 1 + 1 slots, kind 'Q', code page 437.
INFO = bytes([0x38, 0x55, 0x51, 1, 1, 0x51, 0x51, 0x41] + [0] * 14 +
             [0xB5, 0x01, 0x4E, 0x59, 0x59, 0, 0x4E, 0x4E, 0, 0x4E, 1, 1] +
             [0] * 21 + [0x0A, 0x59, 0, 0, 0, 0])
assert len(INFO) == SLOT


def slot(text):
    return bytes([len(text)]) + text + bytes(SLOT - 1 - len(text))


def record(slots, links):
    return b"".join(slots) + struct.pack("<4I", *links)


def main():
    n, path = int(sys.argv[1]), sys.argv[2]
    first, last = n + 1, n + 2
    with open(path, "wb") as out:
        out.write(record([slot(b"Free list"), INFO], [0, 1 if n else 0, first, last]))
        empty = bytes(2 * SLOT)
        chunk = bytearray()
        for r in range(1, n + 1):
            chunk += empty + struct.pack("<4I", 0, r + 1 if r < n else 0, 0, 0)
            if len(chunk) >= 1 << 22:
                out.write(chunk)
                chunk = bytearray()
        out.write(chunk)
        out.write(record([slot(b"one"), slot(b"")], [first, 0, last, 0]))
        out.write(record([slot(b"two"), slot(b"")], [last, 0, 0, first]))


if __name__ == "__main__":
    main()
