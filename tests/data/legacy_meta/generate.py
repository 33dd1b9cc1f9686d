#!/usr/bin/env python3
"""Writes the fixed-width test blobs of older project files, independently of the C++ encoder.

Run from anywhere: `python3 tests/data/legacy_meta/generate.py`. It rewrites, beside itself:

  kinds.bin               the 54 node kind records of tests/core/nodes/kinds/kind_samples.hpp, in
                          index order, each preceded by its byte length as a u32
  meta_full.bin           a legacy meta chain: the meta record, a node graph, export steps
  meta_only.bin           the same meta record with nothing after it
  meta_damaged_graph.bin  the meta record, a graph whose first node has a disabled byte of 2, then
                          the export steps
  meta_bad_cover.bin      a meta record whose ground cover has a smooth byte of 2

The layout: little-endian integers and floats at full width, bool one byte, text a u64 byte count
and UTF-8, list a u64 count and the elements, optional a tag byte (and the value), colour three
bytes, enumeration a u32 index (and the variant's fields), no names and no padding.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def u8(v): return struct.pack("<B", v)
def u16(v): return struct.pack("<H", v)
def i16(v): return struct.pack("<h", v)
def u32(v): return struct.pack("<I", v)
def i32(v): return struct.pack("<i", v)
def u64(v): return struct.pack("<Q", v)
def i64(v): return struct.pack("<q", v)
def f32(v): return struct.pack("<f", v)
def f64(v): return struct.pack("<d", v)
def boolean(v): return u8(1 if v else 0)
def text(s): b = s.encode("utf-8"); return u64(len(b)) + b
def lst(items, enc): return u64(len(items)) + b"".join(enc(x) for x in items)
def opt(v, enc): return u8(0) if v is None else u8(1) + enc(v)
def rgb(c): return bytes(c)


# ---- node kinds ---------------------------------------------------------------------------------

# LayerCat: Material 0, Biome 1, Cover 2, Object 3, Annotation 4, Resource 5, Feature 6, Combined 7.
def layer_ref(cat, index): return u32(cat) + u8(index)

# ScriptInputKind: Int 0, Float 1, Map2d 2, Color 3, Material 4, Bool 5, Text 6, Choice 7, Layer 8.
SCRIPT_INPUTS = [
    ("n", "Count", u32(0) + i64(-5) + i64(10) + boolean(True) + i64(3)),
    ("f", "Factor", u32(1) + f64(0.0) + f64(1.0) + boolean(True) + f64(0.25)),
    ("m", "Map", u32(2)),
    ("c", "Tint", u32(3) + rgb((10, 20, 30))),
    ("mat", "Material", u32(4) + u8(7)),
    ("b", "Flag", u32(5) + boolean(True)),
    ("t", "Name", u32(6) + text('h\u00e9llo "q"')),
    ("ch", "Mode", u32(7) + lst(["a", "b", "c"], text) + u64(2)),
    # LayerPick: Material 0 … Annotation 7, Any 8.
    ("l", "Layer", u32(8) + u32(8) + u32(1) + i64(3)),
]
# ScriptOutputKind: Map2d 0, Color 1, Material 2.
SCRIPT_OUTPUTS = [("h", "Height", 0), ("c", "Colour", 1)]

U64_MAX = 2**64 - 1

# (index, fields after the index), from the kinds' field tables; the values of kind_samples.hpp.
KINDS = [
    (0, b""),
    (1, i16(-64) + i16(320)),
    (2, f32(0.2) + f32(45.5)),
    (3, boolean(True) + u32(2)),                      # WaterScope Local
    (4, i32(-5) + i32(2147483647)),
    (5, u8(3)), (6, u8(255)), (7, u8(7)), (8, u8(2)), (9, u8(16)),
    (10, boolean(True)),
    (11, layer_ref(1, 3) + u8(10) + boolean(True) + boolean(True) + boolean(True)),
    (12, layer_ref(2, 2)),
    (13, text("Beach \u00e9")),
    (14, u32(2) + f32(0.1) + lst([0.7, 0.2], f32) + f32(0.5) + u32(3) + u32(4000000000)),  # Voronoi
    (15, b""), (16, b""),
    (17, boolean(True)),
    (18, u32(3) + f32(0.01) + u32(6) + f32(0.75) + u32(9)),  # Ridged
    (19, f32(-1.5e-7)),
    (20, u32(2) + u8(5)),                            # BoolOp Subtract
    (21, b""),
    (22, u32(6) + f32(1.0) + f32(-2.0) + u8(5) + lst([3.0, 4096.0, -0.0], f32)),  # MathOp Average
    (23, b""),
    (24, lst([(1.0, 1.0), (0.0, 0.25), (0.5, 0.5)], lambda p: f32(p[0]) + f32(p[1]))),
    (25, f32(0.02) + f32(20.0)),
    (26, u32(4294967295)),
    (27, f32(0.5) + f32(0.1) + f32(0.2) + f32(0.3)),
    (28, u8(1)), (29, u8(2)), (30, u8(3)), (31, u8(4)), (32, u8(5)), (33, u8(6)), (34, u8(7)), (35, u8(40)),
    (36, u32(1)),                                    # HeightMode Add
    (37, f32(-1.5)),
    (38, rgb((90, 140, 60))),
    (39, opt("minecraft:stone", text)),
    (40, boolean(False)),
    (41, text("/maps/island.png")),
    (42, u8(40) + u64(U64_MAX)),
    (43, f32(0.0) + f32(1.0) + f32(100.0) + f32(-100.0)),
    (44, text("river") + u8(3)),
    (45, u8(0)),
    (46, f32(1.0) + f32(0.0)),
    (47, f32(100.0) + f32(50.0)),
    (48, b""),
    (49, f32(0.5)),
    (50, b""),
    (51, text("cyclic.rhai") + text("Cyclic")
         + lst(SCRIPT_INPUTS, lambda i: text(i[0]) + text(i[1]) + i[2])
         + lst(SCRIPT_OUTPUTS, lambda o: text(o[0]) + text(o[1]) + u32(o[2])) + u32(0)),
    (52, u8(9)),
    (53, u32(2) + layer_ref(3, 4)),                  # RemoveTarget Layer, Object 4
]
assert [k for k, _ in KINDS] == list(range(54))


def kind(index, fields=b""): return u32(index) + fields


# ---- graph ---------------------------------------------------------------------------------------

def node(id_, pos, kind_bytes, custom_height=None, custom_width=None, disabled=False, collapsed=False, solo=False,
         disabled_byte=None):
    d = u8(disabled_byte) if disabled_byte is not None else boolean(disabled)
    return (u32(id_) + f32(pos[0]) + f32(pos[1]) + kind_bytes + opt(custom_height, f32) + opt(custom_width, f32)
            + d + boolean(collapsed) + boolean(solo))


def connection(a, ap, b, bp): return u32(a) + u8(ap) + u32(b) + u8(bp)


def frame(id_, title, color, pos, size, members, collapsed, parent, disabled, solo):
    return (u32(id_) + text(title) + u8(color) + f32(pos[0]) + f32(pos[1]) + f32(size[0]) + f32(size[1])
            + lst(members, u32) + boolean(collapsed) + opt(parent, u32) + boolean(disabled) + boolean(solo))


def graph(disabled_byte=None):
    nodes = [
        node(1, (10.0, 20.0), kind(1, i16(-10) + i16(120)), disabled_byte=disabled_byte),
        node(2, (200.0, 20.0), kind(19, f32(0.5)), custom_height=80.0),
        node(3, (400.0, 40.0), kind(28, u8(1)), collapsed=True),
    ]
    conns = [connection(1, 0, 3, 0), connection(2, 0, 3, 1)]
    frames = [frame(1, "Sources", 2, (0.0, 0.0), (300.0, 150.0), [1, 2], False, None, False, False)]
    return lst(nodes, lambda b: b) + lst(conns, lambda b: b) + u32(4) + lst(frames, lambda b: b) + u32(2)


def export_steps():
    return (u8(1) + boolean(True) + boolean(False) + boolean(True) + boolean(False) + boolean(False)
            + boolean(True) + boolean(False) + lst(["Caves"], text) + lst([], text))


# ---- meta record -----------------------------------------------------------------------------------

def block_mix(block, weight): return text(block) + f32(weight) + lst([], bytes)


def material_v0(): return text("Stone") + rgb((128, 128, 128)) + lst([block_mix("minecraft:stone", 1.0)], lambda b: b) + u32(0)


def cover_v0(smooth_byte=0):
    return (text("Grass") + rgb((40, 160, 40)) + lst([block_mix("minecraft:stone", 3.0), block_mix("minecraft:air", 1.0)],
                                                    lambda b: b)
            + i16(1) + i16(2) + u8(smooth_byte) + boolean(True) + u32(1) + f32(0.05))  # Simplex 0.05


def schematic_v2(name, path, weight): return text(name) + text(path) + f32(weight)


def object_layer_v2():
    return text("Trees") + rgb((10, 90, 10)) + f32(0.25) + boolean(True) + lst([schematic_v2("Oak", "oak.schem", 2.5)],
                                                                                 lambda b: b)


def biome_def(): return text("Plains") + text("minecraft:plains") + rgb((120, 200, 80))


def stand_point(): return f32(1.5) + f32(70.0) + f32(-3.0) + f32(90.0) + f32(-10.0) + boolean(True)


def meta_v0(cover_smooth_byte=0):
    empty = u64(0)
    return (text("Vieille carte") + u64(40) + u64(24) + i16(-64) + i16(256) + i16(62)
            + lst([material_v0()], lambda b: b)
            + lst([cover_v0(cover_smooth_byte)], lambda b: b)
            + lst([object_layer_v2()], lambda b: b)
            + empty                                        # placed_objects
            + lst([schematic_v2("Rock", "rock.schem", 1.0)], lambda b: b)
            + empty + empty + empty                        # resource, feature, combined layers
            + lst([biome_def()], lambda b: b)
            + lst([0], u64) + lst([0], u64) + lst([0], u64) + empty + empty + empty + lst([0], u64)
            + u64(12) + u64(7)
            + opt(stand_point(), lambda b: b) + u8(0) * 7 + opt(stand_point(), lambda b: b)
            + i64(-1234567890123))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    write("kinds.bin", b"".join(u32(4 + len(fields)) + kind(i, fields) for i, fields in KINDS))
    write("meta_full.bin", meta_v0() + graph() + export_steps())
    write("meta_only.bin", meta_v0())
    write("meta_damaged_graph.bin", meta_v0() + graph(disabled_byte=2) + export_steps())
    write("meta_bad_cover.bin", meta_v0(cover_smooth_byte=2))


if __name__ == "__main__":
    main()
