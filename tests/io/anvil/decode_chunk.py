#!/usr/bin/env python3
"""Independent decoder of one compressed chunk as it sits in a region file record.

Usage: decode_chunk.py FILE SCHEME [HEIGHT]   (SCHEME 2 = zlib, 4 = LZ4 block stream; HEIGHT of
the world in blocks, 384 when not given)

Decompresses with Python's zlib or with lz4.block after parsing the LZ4 block frames itself
(checking their XXH32 checksums with its own implementation), parses the NBT with its own parser,
unpacks block states, biomes and the heightmap, and prints a plain-text summary. Any departure
from the layout the game reads is reported on stderr with exit status 1.
"""
import struct
import sys
import zlib

import lz4.block


def fail(msg):
    print(msg, file=sys.stderr)
    sys.exit(1)


def xxh32(data, seed):
    p1, p2, p3, p4, p5 = 0x9E3779B1, 0x85EBCA77, 0xC2B2AE3D, 0x27D4EB2F, 0x165667B1
    m = 0xFFFFFFFF

    def rotl(x, r):
        return ((x << r) | (x >> (32 - r))) & m

    n = len(data)
    i = 0
    if n >= 16:
        v = [(seed + p1 + p2) & m, (seed + p2) & m, seed, (seed - p1) & m]
        while i + 16 <= n:
            for k in range(4):
                lane = struct.unpack_from('<I', data, i + 4 * k)[0]
                v[k] = (rotl((v[k] + lane * p2) & m, 13) * p1) & m
            i += 16
        h = (rotl(v[0], 1) + rotl(v[1], 7) + rotl(v[2], 12) + rotl(v[3], 18)) & m
    else:
        h = (seed + p5) & m
    h = (h + n) & m
    while i + 4 <= n:
        h = (rotl((h + struct.unpack_from('<I', data, i)[0] * p3) & m, 17) * p4) & m
        i += 4
    while i < n:
        h = (rotl((h + data[i] * p5) & m, 11) * p1) & m
        i += 1
    h ^= h >> 15
    h = (h * p2) & m
    h ^= h >> 13
    h = (h * p3) & m
    h ^= h >> 16
    return h


def lz4_stream(data):
    out = bytearray()
    at = 0
    while True:
        if len(data) - at < 21 or data[at:at + 8] != b'LZ4Block':
            fail('lz4: bad frame header at %d' % at)
        token = data[at + 8]
        clen, dlen, checksum = struct.unpack_from('<III', data, at + 9)
        at += 21
        if dlen == 0:
            if token != 0x1C or clen != 0 or checksum != 0:
                fail('lz4: bad end frame')
            break
        body = bytes(data[at:at + clen])
        if len(body) != clen:
            fail('lz4: frame cut short')
        if token == 0x2C:
            block = lz4.block.decompress(body, uncompressed_size=dlen)
        elif token == 0x1C:
            block = body
        else:
            fail('lz4: unexpected token %#x' % token)
        if len(block) != dlen:
            fail('lz4: length mismatch')
        if xxh32(block, 0x9747B28C) & 0x0FFFFFFF != checksum:
            fail('lz4: checksum mismatch')
        out += block
        at += clen
    if at != len(data):
        fail('lz4: bytes after the end frame')
    return bytes(out)


class Nbt:
    def __init__(self, data):
        self.d = data
        self.i = 0

    def take(self, fmt):
        v = struct.unpack_from('>' + fmt, self.d, self.i)
        self.i += struct.calcsize('>' + fmt)
        return v[0]

    def string(self):
        n = self.take('H')
        s = self.d[self.i:self.i + n].decode('utf-8')
        self.i += n
        return s

    def payload(self, t):
        simple = {1: 'b', 2: 'h', 3: 'i', 4: 'q', 5: 'f', 6: 'd'}
        if t in simple:
            return self.take(simple[t])
        if t in (7, 11, 12):
            n = self.take('i')
            fmt = {7: 'b', 11: 'i', 12: 'q'}[t]
            return [self.take(fmt) for _ in range(n)]
        if t == 8:
            return self.string()
        if t == 9:
            et = self.take('b')
            n = self.take('i')
            return ('list', et, [self.payload(et) for _ in range(n)])
        if t == 10:
            entries = []
            while True:
                et = self.take('b')
                if et == 0:
                    return entries
                name = self.string()
                entries.append((name, et, self.payload(et)))
        fail('nbt: unknown tag %d' % t)

    def root(self):
        if self.take('b') != 10 or self.string() != '':
            fail('nbt: root is not an unnamed compound')
        value = self.payload(10)
        if self.i != len(self.d):
            fail('nbt: bytes after the root')
        return value


def get(compound, name, tag):
    for key, t, value in compound:
        if key == name:
            if t != tag:
                fail('%s has tag %d, not %d' % (name, t, tag))
            return value
    fail('missing ' + name)


def unpack(longs, bits, count):
    per = 64 // bits
    if len(longs) != (count + per - 1) // per:
        fail('%d longs for %d values of %d bits' % (len(longs), count, bits))
    mask = (1 << bits) - 1
    return [((longs[i // per] & 0xFFFFFFFFFFFFFFFF) >> ((i % per) * bits)) & mask for i in range(count)]


def ceil_log2(n):
    return (n - 1).bit_length()


def state_name(entry):
    name = get(entry, 'Name', 8)
    for key, t, value in entry:
        if key == 'Properties':
            name += '[' + ','.join('%s=%s' % (k, v) for k, _, v in value) + ']'
    return name


def runs(names):
    out = []
    for n in names:
        if out and out[-1][0] == n:
            out[-1][1] += 1
        else:
            out.append([n, 1])
    return ','.join('%s*%d' % (n, c) for n, c in out)


def main():
    raw = open(sys.argv[1], 'rb').read()
    scheme = int(sys.argv[2])
    height = int(sys.argv[3]) if len(sys.argv) > 3 else 384
    data = zlib.decompress(raw) if scheme == 2 else lz4_stream(raw)
    root = Nbt(data).root()
    print('root ' + ','.join(k for k, _, _ in root))
    for key, tag in (('DataVersion', 3), ('xPos', 3), ('zPos', 3), ('yPos', 3), ('Status', 8), ('LastUpdate', 4)):
        print(key, get(root, key, tag))
    y_pos = get(root, 'yPos', 3)
    _, et, sections = get(root, 'sections', 9)
    if et != 10:
        fail('sections of tag %d' % et)
    for i, s in enumerate(sections):
        y = get(s, 'Y', 1)
        states = get(s, 'block_states', 10)
        _, pet, palette = get(states, 'palette', 9)
        names = [state_name(e) for e in palette]
        longs = get(states, 'data', 12)
        if len(names) == 1:
            blocks = names * 4096
        else:
            blocks = [names[k] for k in unpack(longs, max(4, ceil_log2(len(names))), 4096)]
        sky = [k for k, _, _ in s if k == 'SkyLight']
        if sky and get(s, 'SkyLight', 7) != [-1] * 2048:
            fail('SkyLight is not all 0xFF')
        if bool(sky) != (i == len(sections) - 1):
            fail('SkyLight on section %d' % y)
        print('section %d %s' % (y, runs(blocks)))
        biomes = get(s, 'biomes', 10)
        _, bet, bpal = get(biomes, 'palette', 9)
        if len(bpal) == 1:
            cells = [0] * 64
        else:
            cells = unpack(get(biomes, 'data', 12), ceil_log2(len(bpal)), 64)
        print('biomes %d %s' % (y, ','.join(bpal[c] for c in cells)))
    _, tet, ticks = get(root, 'fluid_ticks', 9)
    for t in ticks:
        print('tick %s p=%d t=%d at %d,%d,%d' % (get(t, 'i', 8), get(t, 'p', 3), get(t, 't', 3), get(t, 'x', 3),
                                                  get(t, 'y', 3), get(t, 'z', 3)))
    maps = get(root, 'Heightmaps', 10)
    print('heightmaps ' + ','.join(k for k, _, _ in maps))
    surface = unpack(get(maps, 'WORLD_SURFACE', 12), height.bit_length(), 256)
    print('surface ' + ','.join(str(v) for v in surface))
    # A reader places the heightmap at the chunk's lowest section: value + yPos * 16 is one above
    # the column's top block.
    print('top ' + ','.join(str(v + y_pos * 16 - 1) if v else '-' for v in surface))


main()
