#!/usr/bin/env python3
"""Prints the clock seeds that clock_seed must give for the fixed times of its test.

A time is nanoseconds since the Unix epoch; None stands for a clock before the epoch.
"""
M128 = (1 << 128) - 1
M64 = (1 << 64) - 1


def clock_seed(x):
    if x is None:
        r = 0
    else:
        p = (x * 0x9E3779B97F4A7C15) & M128
        y = (((p & M64) << 17) | (p >> 111)) & M128
        z = ((y & M64) * 0xBF58476D1CE4E5B9) & M64
        if z >= 1 << 63:
            z -= 1 << 64
        r = z - int(z / 9_000_000_000) * 9_000_000_000  # remainder truncated toward zero, as in C
        if r < 0:
            r += 9_000_000_000
    return (1_000_000_000 + r) & 0xFFFFFFFF, r


for t in [None, 0, 1, 1_700_000_000_123_456_789, 1_765_000_000_000_000_000, 2**64 + 5, 2**100 + 12345,
          1_234_567_890_000_000_000]:
    seed, r = clock_seed(t)
    print(f"{t}: seed {seed} r {r}")
