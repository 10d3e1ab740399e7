#!/usr/bin/env python3
"""Writes the placeholder network built into the engine until a trained one
replaces it: 32 hidden units whose weights come from a fixed-seed generator,
half of them counting material (so that the strong search with it still
prefers to be a piece up), half small noise. The file is named by its
content's hash: nets/brim-<first 12 hex digits of sha256>.nnue.

Usage: tools/make_placeholder_net.py [--out-dir nets] [--hidden 32] [--seed N]
The layout is the one src/eval/network_file.h describes."""
import argparse
import hashlib
import os
import struct

MASK64 = (1 << 64) - 1


class SplitMix64:
    """The same numbers on every platform and Python version."""

    def __init__(self, seed):
        self.state = seed & MASK64

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK64
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        return z ^ (z >> 31)

    def uniform(self, lo, hi):
        """An integer in [lo, hi]."""
        return lo + self.next() % (hi - lo + 1)


# Per kind (pawn, knight, bishop, rook, queen, king): what a man of ours adds
# to a material unit's accumulator.
MATERIAL = [4, 12, 12, 20, 36, 0]


def build(hidden, seed):
    rng = SplitMix64(seed)
    counting = hidden // 2
    features = [[0] * hidden for _ in range(768)]
    for f in range(768):
        ours = f < 384
        kind = (f % 384) // 64
        for j in range(hidden):
            if j < counting:
                features[f][j] = (MATERIAL[kind] if ours else 0) + rng.uniform(-1, 1)
            else:
                features[f][j] = rng.uniform(-8, 8)
    bias = [40 if j < counting else rng.uniform(0, 100) for j in range(hidden)]
    out_us = [69 if j < counting else rng.uniform(-20, 20) for j in range(hidden)]
    out_them = [-69 if j < counting else rng.uniform(-20, 20) for j in range(hidden)]
    out_bias = 0
    header = b"BRIMNET\0" + struct.pack("<6I", 1, 768, hidden, 255, 64, 400)
    body = bytearray()
    for row in features:
        body += struct.pack("<%dh" % hidden, *row)
    body += struct.pack("<%dh" % hidden, *bias)
    body += struct.pack("<%dh" % hidden, *out_us)
    body += struct.pack("<%dh" % hidden, *out_them)
    body += struct.pack("<i", out_bias)
    return header + bytes(body)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out-dir", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "nets"))
    ap.add_argument("--hidden", type=int, default=32)
    ap.add_argument("--seed", type=int, default=20270105)
    args = ap.parse_args()
    if args.hidden % 16 != 0 or not 16 <= args.hidden <= 1024:
        ap.error("hidden units: a multiple of 16 in 16..1024")
    data = build(args.hidden, args.seed)
    name = "brim-%s.nnue" % hashlib.sha256(data).hexdigest()[:12]
    os.makedirs(args.out_dir, exist_ok=True)
    path = os.path.join(args.out_dir, name)
    with open(path, "wb") as f:
        f.write(data)
    print(os.path.normpath(path))


if __name__ == "__main__":
    main()
