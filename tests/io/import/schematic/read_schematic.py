#!/usr/bin/env python3
"""Independent reader of the schematic files the program writes (.schem, .litematic, .bp).

Usage: read_schematic.py FILE

Checks every gzip member it meets (deflate, no file name, comment or extra field, modification
time 0), decompresses it with Python's gzip module, parses the NBT with its own parser, decodes the
blocks by the format's own rules and prints every block that is not air, one line each, sorted:

    X Y Z NAME

with coordinates relative to the box around those blocks. Any departure from the format is
reported on stderr with exit status 1.
"""
import gzip
import struct
import sys

AIR = {'minecraft:air', 'minecraft:cave_air', 'minecraft:void_air', 'minecraft:structure_void', 'air',
       'structure_void'}


def fail(msg):
    print(msg, file=sys.stderr)
    sys.exit(1)


def gunzip(data):
    if len(data) < 10 or data[0:3] != b'\x1f\x8b\x08':
        fail('not a deflate gzip member')
    flags = data[3]
    mtime = struct.unpack('<I', data[4:8])[0]
    if flags != 0:
        fail('gzip header flags %d (name, comment or extra field)' % flags)
    if mtime != 0:
        fail('gzip modification time %d' % mtime)
    return gzip.decompress(data)


class Nbt:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, fmt):
        size = struct.calcsize('>' + fmt)
        if self.at + size > len(self.data):
            fail('truncated at byte %d' % self.at)
        v = struct.unpack_from('>' + fmt, self.data, self.at)
        self.at += size
        return v[0] if len(v) == 1 else v

    def string(self):
        n = self.take('H')
        raw = self.data[self.at:self.at + n]
        if len(raw) != n:
            fail('string cut short')
        self.at += n
        return raw.decode('utf-8')

    def payload(self, t, depth=0):
        if depth > 64:
            fail('nested too deep')
        if t == 1:
            return self.take('b')
        if t == 2:
            return self.take('h')
        if t == 3:
            return self.take('i')
        if t == 4:
            return self.take('q')
        if t == 5:
            return self.take('f')
        if t == 6:
            return self.take('d')
        if t == 7:
            n = self.take('i')
            raw = self.data[self.at:self.at + n]
            self.at += n
            return bytes(raw)
        if t == 8:
            return self.string()
        if t == 9:
            et = self.take('B')
            n = self.take('i')
            return [self.payload(et, depth + 1) for _ in range(n)]
        if t == 10:
            out = {}
            while True:
                ct = self.take('B')
                if ct == 0:
                    return out
                name = self.string()
                if name in out:
                    fail('repeated name %r in a compound' % name)
                out[name] = self.payload(ct, depth + 1)
        if t == 11:
            n = self.take('i')
            return [self.take('i') for _ in range(n)]
        if t == 12:
            n = self.take('i')
            return [self.take('q') for _ in range(n)]
        fail('unknown tag %d' % t)

    def root(self):
        if self.take('B') != 10:
            fail('root is not a compound')
        self.string()
        return self.payload(10)


def state(entry):
    name = entry['Name']
    props = entry.get('Properties', {})
    if not props:
        return name
    return name + '[' + ','.join('%s=%s' % (k, props[k]) for k in sorted(props)) + ']'


def sponge(data):
    root = Nbt(gunzip(data)).root()
    w, h, l = (root[k] & 0xFFFF for k in ('Width', 'Height', 'Length'))
    names = {v: k for k, v in root['Palette'].items()}
    if len(names) != len(root['Palette']):
        fail('two names share an index')
    blocks, at, raw = [], 0, root['BlockData']
    while at < len(raw):
        v, shift = 0, 0
        while True:
            b = raw[at]
            at += 1
            v |= (b & 0x7F) << shift
            shift += 7
            if not b & 0x80:
                break
        blocks.append(v)
    if len(blocks) != w * h * l:
        fail('%d blocks for %dx%dx%d' % (len(blocks), w, h, l))
    cells = []
    for i, v in enumerate(blocks):
        x, z, y = i % w, (i // w) % l, i // (w * l)
        cells.append((x, y, z, names[v]))
    return cells


def litematic(data):
    root = Nbt(gunzip(data)).root()
    cells = []
    for region in root['Regions'].values():
        s = region['Size']
        sx, sy, sz = s['x'], s['y'], s['z']
        palette = [state(e) for e in region['BlockStatePalette']]
        bits = max(2, (len(palette) - 1).bit_length())
        longs = [v & 0xFFFFFFFFFFFFFFFF for v in region['BlockStates']] + [0]
        for i in range(sx * sy * sz):
            word, off = divmod(i * bits, 64)
            v = ((longs[word] | (longs[word + 1] << 64)) >> off) & ((1 << bits) - 1)
            cells.append((i % sx, i // (sx * sz), (i // sx) % sz, palette[v]))
    return cells


def blueprint(data):
    if data[0:4] != b'\x0a\xe5\xbb\x36':
        fail('bad magic')
    h = struct.unpack_from('>I', data, 4)[0]
    Nbt(data[8:8 + h]).root()
    p = struct.unpack_from('>I', data, 8 + h)[0]
    if data[12 + h:12 + h + 8] != b'\x89PNG\r\n\x1a\n':
        fail('the thumbnail is no PNG')
    d = struct.unpack_from('>I', data, 12 + h + p)[0]
    root = Nbt(gunzip(data[16 + h + p:16 + h + p + d])).root()
    cells = []
    for sec in root['BlockRegion']:
        palette = [state(e) for e in sec['BlockStates']['palette']]
        bits = max(4, (len(palette) - 1).bit_length())
        per = 64 // bits
        longs = sec['BlockStates']['data']
        for i in range(4096):
            v = ((longs[i // per] & 0xFFFFFFFFFFFFFFFF) >> ((i % per) * bits)) & ((1 << bits) - 1)
            cells.append((sec['X'] * 16 + i % 16, sec['Y'] * 16 + i // 256, sec['Z'] * 16 + (i // 16) % 16,
                          palette[v]))
    return cells


def main():
    path = sys.argv[1]
    data = open(path, 'rb').read()
    ext = path.rsplit('.', 1)[-1].lower()
    readers = {'schem': sponge, 'litematic': litematic, 'bp': blueprint}
    if ext not in readers:
        fail('unknown extension ' + ext)
    solid = [c for c in readers[ext](data) if c[3].split('[')[0] not in AIR]
    if not solid:
        return
    lo = [min(c[a] for c in solid) for a in range(3)]
    for x, y, z, name in sorted((c[0] - lo[0], c[1] - lo[1], c[2] - lo[2], c[3]) for c in solid):
        print('%d %d %d %s' % (x, y, z, name))


main()
