#!/usr/bin/env python3
"""Writes dist/Data/notify.wav, the default alert sound: a short two-note chime as
16-bit mono PCM at 11,025 Hz. Run it again only to change the sound; the file is committed."""
import math
import struct
import sys

RATE = 11025
NOTES = [(880.0, 0.12), (1318.5, 0.20)]  # A5 then E6, seconds


def samples():
    for freq, seconds in NOTES:
        count = int(RATE * seconds)
        for i in range(count):
            t = i / RATE
            attack = min(1.0, i / (RATE * 0.005))
            decay = math.exp(-5.0 * t / seconds)
            yield int(12000 * attack * decay * math.sin(2 * math.pi * freq * t))


def main(path):
    data = b"".join(struct.pack("<h", s) for s in samples())
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "dist/Data/notify.wav")
