#!/usr/bin/env python3
"""Independent decoder of a gzip-compressed NBT file (level.dat, world_gen_settings.dat).

Usage: decode_level_dat.py FILE

Checks the gzip member header (deflate, no file name, comment or extra field, modification time
0), decompresses with Python's gzip module, parses the NBT with its own parser and prints one line
per tag in file order:

    PATH TYPE VALUE

PATH joins compound keys with "/" and list positions as [i] ("(root)" for the root compound);
compounds and lists print their entry count (lists also their element type), floats their bit
pattern in hex, strings their text in double quotes. Any departure from the format is reported on
stderr with exit status 1.
"""
import gzip
import struct
import sys

TYPES = {0: 'End', 1: 'Byte', 2: 'Short', 3: 'Int', 4: 'Long', 5: 'Float', 6: 'Double', 7: 'ByteArray',
         8: 'String', 9: 'List', 10: 'Compound', 11: 'IntArray', 12: 'LongArray'}
MAX_DEPTH = 64


def fail(msg):
    print(msg, file=sys.stderr)
    sys.exit(1)


class Nbt:
    def __init__(self, data):
        self.data = data
        self.at = 0
        self.lines = []

    def take(self, fmt):
        size = struct.calcsize('>' + fmt)
        if self.at + size > len(self.data):
            fail('truncated at byte %d' % self.at)
        value = struct.unpack_from('>' + fmt, self.data, self.at)[0]
        self.at += size
        return value

    def text(self):
        n = self.take('H')
        if self.at + n > len(self.data):
            fail('string past the end at byte %d' % self.at)
        raw = self.data[self.at:self.at + n]
        self.at += n
        try:
            # Modified UTF-8 agrees with UTF-8 for everything but NUL and characters past U+FFFF.
            return raw.replace(b'\xc0\x80', b'\x00').decode('utf-8')
        except UnicodeDecodeError as e:
            fail('bad string at byte %d: %s' % (self.at - n, e))

    def count(self):
        n = self.take('i')
        if n < 0 or n > len(self.data):
            fail('bad count %d at byte %d' % (n, self.at - 4))
        return n

    def emit(self, path, what):
        self.lines.append('%s %s' % (path if path else '(root)', what))

    def payload(self, tag, path, depth):
        if depth > MAX_DEPTH:
            fail('nested too deep at %s' % path)
        simple = {1: 'b', 2: 'h', 3: 'i', 4: 'q'}
        if tag in simple:
            self.emit(path, '%s %d' % (TYPES[tag], self.take(simple[tag])))
        elif tag == 5:
            self.emit(path, 'Float 0x%08x' % self.take('I'))
        elif tag == 6:
            self.emit(path, 'Double 0x%016x' % self.take('Q'))
        elif tag in (7, 11, 12):
            fmt = {7: 'b', 11: 'i', 12: 'q'}[tag]
            values = [self.take(fmt) for _ in range(self.count())]
            self.emit(path, '%s [%s]' % (TYPES[tag], ','.join(str(v) for v in values)))
        elif tag == 8:
            self.emit(path, 'String "%s"' % self.text())
        elif tag == 9:
            element = self.take('B')
            if element not in TYPES:
                fail('bad list element type %d at %s' % (element, path))
            n = self.count()
            if element == 0 and n:
                fail('non-empty list of End at %s' % path)
            self.emit(path, 'List %s %d' % (TYPES[element], n))
            for k in range(n):
                self.payload(element, '%s[%d]' % (path, k), depth + 1)
        elif tag == 10:
            mark = len(self.lines)
            self.lines.append(None)
            entries = 0
            while True:
                child = self.take('B')
                if child == 0:
                    break
                if child not in TYPES:
                    fail('bad tag type %d in %s' % (child, path))
                name = self.text()
                entries += 1
                self.payload(child, path + '/' + name, depth + 1)
            self.lines[mark] = '%s Compound %d' % (path if path else '(root)', entries)
        else:
            fail('bad tag type %d at %s' % (tag, path))


def main():
    if len(sys.argv) != 2:
        fail(__doc__)
    with open(sys.argv[1], 'rb') as f:
        packed = f.read()
    if len(packed) < 18 or packed[0:3] != b'\x1f\x8b\x08':
        fail('not a gzip deflate stream')
    if packed[3] != 0:
        fail('gzip header flags %d (expected none)' % packed[3])
    if struct.unpack_from('<I', packed, 4)[0] != 0:
        fail('gzip header carries a modification time')
    data = gzip.decompress(packed)
    nbt = Nbt(data)
    if nbt.take('B') != 10:
        fail('root is not a compound')
    if nbt.text() != '':
        fail('root name is not empty')
    nbt.payload(10, '', 0)
    if nbt.at != len(data):
        fail('%d bytes after the root compound' % (len(data) - nbt.at))
    sys.stdout.buffer.write(''.join(line + '\n' for line in nbt.lines).encode('utf-8'))


if __name__ == '__main__':
    main()
