#!/usr/bin/env python3
"""Writes the placeholder network built into the engine until a trained one
replaces it: 32 hidden units whose weights come from a fixed-seed generator,
half of them counting material (so that the strong search with it still
prefers to be a piece up, by about 95 centipawns a pawn), half small noise.
The file is named by its content's hash: nets/brim-<first 12 hex digits of
sha256>.nnue.

Material is counted linearly in spite of the squared activation: for each
perspective a unit of b + x and one of c - x (x: the perspective's own
material), weighted +k and -k, sum to 2k(b + c)x plus a constant.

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


# Per kind (pawn, knight, bishop, rook, queen, king): a man's material.
MATERIAL = [2, 6, 6, 10, 18, 0]
RISING, FALLING, WEIGHT = 20, 200, 140


def build(hidden, seed):
    rng = SplitMix64(seed)
    counting = hidden // 2
    features = [[0] * hidden for _ in range(768)]
    for f in range(768):
        ours = f < 384
        kind = (f % 384) // 64
        for j in range(hidden):
            if j < counting:
                m = MATERIAL[kind] if ours else 0
                features[f][j] = m if j % 2 == 0 else -m
            else:
                features[f][j] = rng.uniform(-4, 4)
    bias = [(RISING if j % 2 == 0 else FALLING) if j < counting else rng.uniform(0, 100) for j in range(hidden)]
    out_us = [(WEIGHT if j % 2 == 0 else -WEIGHT) if j < counting else rng.uniform(-3, 3) for j in range(hidden)]
    out_them = [(-WEIGHT if j % 2 == 0 else WEIGHT) if j < counting else rng.uniform(-3, 3) for j in range(hidden)]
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
