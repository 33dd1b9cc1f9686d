#!/usr/bin/env python3
"""Independent model of the animal pass, used to pin the expected animals of a few chunks in
animal_pass_test.cpp. It rebuilds the test's terrain layout (by block name instead of palette id),
runs the pass with 32-bit float arithmetic emulated through struct, and prints C++ initialisers.

Usage: python3 animal_pass_reference.py
"""
import struct

M32 = 0xFFFFFFFF


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def f32_bits(v):
    return struct.unpack('<I', struct.pack('<f', v))[0]


def hash_mix(n):
    h = (n * 0x2545F491) & M32
    h ^= h >> 16
    return (h * 0x85EBCA6B) & M32


def U(n):
    return f32(f32(float(hash_mix(n & M32))) * 2.0 ** -32)


def S(a, b, salt):
    return (((a & M32) * 0x9E3779B9 + (b & M32)) * 0xA9894B7E + salt) & M32


def trunc_min(n, v):
    return min(int(f32(n * v)), n - 1)


PLAINS = [("sheep", 12, 4, 4, 0), ("pig", 10, 4, 4, 0), ("chicken", 10, 4, 4, 0), ("cow", 8, 4, 4, 0),
          ("horse", 5, 2, 6, 0), ("donkey", 1, 1, 3, 0)]
TAIGA = [("sheep", 12, 4, 4, 0), ("pig", 10, 4, 4, 0), ("chicken", 10, 4, 4, 0), ("cow", 8, 4, 4, 0),
         ("wolf", 8, 4, 4, 0), ("rabbit", 4, 2, 3, 0), ("fox", 8, 2, 4, 0)]
GROUND = {"fox": ["grass_block", "snow", "snow_block", "podzol", "coarse_dirt"],
          "wolf": ["grass_block", "dirt", "coarse_dirt", "podzol", "snow", "snow_block"],
          "rabbit": ["grass_block", "snow", "snow_block", "sand"]}


def sheep_color(r0, dv, climate):
    cols = {"temperate": [8, 7, 15, 12, 6, 0], "warm": [0, 8, 7, 15, 6, 12], "cold": [0, 8, 7, 12, 6, 15]}
    row = cols["temperate"] if dv < 4325 else cols[climate]
    for i, t in enumerate([0.05, 0.1, 0.15, 0.18, 0.18164001]):
        if r0 < f32(t):
            return row[i]
    return row[5]


def tags(entity, biome, r0, r1, g, dv):
    climate = "cold" if biome == "taiga" else "temperate"
    if entity in ("pig", "cow", "chicken"):
        return [("variant", "S", "minecraft:" + climate)] if dv >= 4325 else []
    if entity == "sheep":
        return [("Color", "B", sheep_color(r0, dv, climate))]
    if entity == "horse":
        return [("Variant", "I", trunc_min(5, r0) * 256 + trunc_min(7, g))]
    if entity == "wolf":
        return [("variant", "S", "minecraft:pale")] if dv >= 3837 else []
    if entity == "rabbit":
        return [("RabbitType", "I", 0 if g < f32(0.5) else (5 if g < f32(0.9) else 2))]
    if entity == "fox":
        return [("Type", "S", "red")]
    return []


# The test's layout: column (x, z) of every chunk is topped at height h; its kind says what lies
# under the top (names from the top block down; deeper blocks are stone).
def column(x, z):
    h = 10 + (x + 2 * z) % 7
    kind = (x * 7 + z * 3) % 6
    stack = {0: ["grass_block"], 1: ["water", "grass_block"], 2: ["bedrock", "grass_block"], 3: ["sand"],
             4: ["stone"], 5: ["bedrock", "bedrock", "bedrock", "grass_block"]}[kind]
    return h, stack


def block(x, z, y):
    h, stack = column(x, z)
    d = h - y
    if d <= 0:
        return "air"
    if d <= len(stack):
        return stack[d - 1]
    return "stone"


def animals(cx, cz, biome, table, dv, min_y=0, max_y=31):
    B = S(cx, cz, 0xEE9FA8E4)
    out = []
    entries = [e for e in table if e[4] <= dv]
    total = sum(e[1] for e in entries)
    for i in range(8):
        if not U(B + i) < f32(0.1):
            break
        r = f32(U(B + 1 + 64 * i) * total)
        run = 0.0
        sp = entries[-1]
        for e in entries:
            run = f32(run + e[1])
            if run > r:
                sp = e
                break
        name, _, lo, hi, _ = sp
        J = lo + min(int(f32((hi - lo + 1) * U(B + 2 + 64 * i))), hi - lo)
        g = U(B + 3 + 64 * i)
        ux = min(int(f32(16 * U(B + 4 + 64 * i))), 15)
        uz = min(int(f32(16 * U(B + 5 + 64 * i))), 15)
        ground = GROUND.get(name, ["grass_block"])
        x, z = ux, uz
        for P in range(J):
            if not U(B + 33 + 64 * i + P) < 0.5:
                continue
            for j in range(4):
                n = B + 64 * i + 8 * P + j
                T, _ = column(x, z)
                ok = False
                if min_y < T <= max_y:
                    for d in (1, 2, 3):
                        y = T - d
                        if y < min_y:
                            break
                        b = block(x, z, y)
                        if b in ("water", "lava"):
                            break
                        if b in ground:
                            ok = True
                            break
                if ok:
                    out.append(("minecraft:" + name, cx * 16 + x + 0.5, float(T), cz * 16 + z + 0.5,
                                [f32_bits(U(n + k)) for k in (11, 12, 13, 14)], f32(U(n + 10) * 360.0),
                                tags(name, biome, U(n + 9), U(n + 15), g, dv)))
                R = lambda k: min(int(f32(5 * U(n + k))), 4)
                nx = x + R(16) - R(17)
                nz = z + R(18) - R(19)
                if 0 <= nx <= 15 and 0 <= nz <= 15:
                    x, z = nx, nz
                else:
                    x = max(0, min(15, ux + R(20) - R(21)))
                    z = max(0, min(15, uz + R(22) - R(23)))
                if ok:
                    break
    return out


def groups(cx, cz):
    B = S(cx, cz, 0xEE9FA8E4)
    k = 0
    while k < 8 and U(B + k) < f32(0.1):
        k += 1
    return k


def cpp(records):
    for (e, x, y, z, uuid, yaw, tg) in records:
        t = ", ".join('{"%s", %s}' % (k, ('S("%s")' % v) if ty == "S" else ('%s(%d)' % (ty, v))) for k, ty, v in tg)
        print('    {"%s", %r, %r, %r, {0x%08Xu, 0x%08Xu, 0x%08Xu, 0x%08Xu}, 0x%08Xu, {%s}},'
              % (e, x, y, z, *uuid, f32_bits(yaw), t))


if __name__ == "__main__":
    hits = [(cx, cz, groups(cx, cz)) for cz in range(32) for cx in range(32)]
    print("chunks with groups:", sum(1 for h in hits if h[2] > 0), "max", max(h[2] for h in hits))
    best = sorted(hits, key=lambda h: -h[2])[:3]
    print("most groups:", best)
    print("hash_mix:", [hex(hash_mix(n)) for n in (0, 1, 2, 0xFFFFFFFF, 0x12345678)])
    print("U bits:", [hex(f32_bits(U(n))) for n in (1, 2, 0x12345678)])
    print("S:", hex(S(0, 0, 0xEE9FA8E4)), hex(S(-1, 5, 0xEE9FA8E4)), hex(S(3, -7, 0)))
    for (cx, cz, k) in best[:2]:
        for biome, table, dv in (("plains", PLAINS, 4786), ("taiga", TAIGA, 3465)):
            print("// chunk", cx, cz, biome, dv, "groups", k)
            cpp(animals(cx, cz, biome, table, dv))
