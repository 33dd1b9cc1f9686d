// Builders for the schematic tests: NBT documents from value trees, gzip, small schematics and a
// seeded random one. `using namespace schems::test;` also brings the result matchers and scratch
// folders every schematic test uses.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/file.hpp"
#include "core/schematic/schematic.hpp"
#include "io/anvil/chunk_compression.hpp"
#include "io/anvil/nbt.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::schems::test {

using anvil::NbtValue;
using anvil::TagType;
using quarrend::test::HasMessage;
using quarrend::test::IsOk;
using quarrend::test::TempDir;

// A compound of (name, value) pairs, in order.
inline NbtValue compound(std::vector<std::pair<std::string, NbtValue>> entries) {
  NbtValue c = NbtValue::make_compound();
  for (auto& [name, value] : entries) c.add(name, std::move(value));
  return c;
}

inline NbtValue int_(int32_t v) { return NbtValue::make_int(v); }
inline NbtValue str(std::string s) { return NbtValue::make_string(std::move(s)); }
inline NbtValue bytes_(std::vector<int8_t> b) { return NbtValue::make_byte_array(std::move(b)); }
inline NbtValue list_of(std::vector<NbtValue> items) {
  const TagType t = items.empty() ? TagType::End : items.front().tag();
  return NbtValue::make_list(t, std::move(items));
}

// The document of a root compound with `name`.
inline Bytes document(const NbtValue& root, std::string_view name = "") {
  Bytes out;
  EXPECT_TRUE(anvil::write_named_tag(out, name, root).has_value());
  return out;
}

inline Bytes gzip(const Bytes& b) { return anvil::gzip_stream(b, 6).value(); }
inline Bytes gunzip(const Bytes& b) { return anvil::inflate_stream(b, size_t{1} << 30, true).value(); }

// A palette compound: {"Name": name} with the properties given.
inline NbtValue block(std::string name, std::vector<std::pair<std::string, std::string>> props = {}) {
  NbtValue c = compound({{"Name", str(std::move(name))}});
  if (!props.empty()) {
    NbtValue p = NbtValue::make_compound();
    for (auto& [k, v] : props) p.add(k, str(v));
    c.add("Properties", std::move(p));
  }
  return c;
}

// A schematic of the given size with its blocks and palette (air mask computed).
inline core::Schematic make_schematic(std::array<uint16_t, 3> size, std::vector<std::string> palette,
                                      std::vector<uint16_t> blocks, std::array<int32_t, 3> origin = {}) {
  core::Schematic s;
  s.size = size;
  s.air_mask = core::schematic::compute_air_mask(palette);
  s.palette = std::move(palette);
  s.blocks = std::move(blocks);
  s.origin = origin;
  return s;
}

// A seeded random schematic of sides 1..max_side: a palette with properties, every air variant
// and a repeated name, about a third of the cells solid.
inline core::Schematic random_schematic(uint32_t seed, int max_side) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<std::string> palette = {"minecraft:air",        "minecraft:stone",
                                      "minecraft:cave_air",   "minecraft:oak_log[axis=y]",
                                      "minecraft:void_air",   "minecraft:oak_stairs[facing=north,half=bottom]",
                                      "minecraft:structure_void", "minecraft:glass"};
  const int extra = pick(0, 20);
  for (int i = 0; i < extra; ++i) palette.push_back("minecraft:wool_" + std::to_string(i) + "[n=" + std::to_string(i) + "]");
  std::array<uint16_t, 3> size{};
  for (auto& s : size) s = static_cast<uint16_t>(pick(1, max_side));
  std::vector<uint16_t> blocks(size_t{size[0]} * size[1] * size[2]);
  const int solid_count = static_cast<int>(palette.size());
  for (auto& b : blocks) {
    const bool solid = pick(0, 2) == 0;
    const int air_variants[] = {0, 2, 4, 6};
    int v = solid ? pick(0, solid_count - 1) : air_variants[pick(0, 3)];
    b = static_cast<uint16_t>(v);
  }
  return make_schematic(size, std::move(palette), std::move(blocks),
                        {pick(-5, 5), pick(-5, 5), pick(-5, 5)});
}

// (x, y, z) -> block name of every non-air cell, relative to the box of those cells.
inline std::vector<std::pair<std::array<size_t, 3>, std::string>> solid_cells(const core::Schematic& s) {
  std::vector<std::pair<std::array<size_t, 3>, std::string>> cells;
  std::array<size_t, 3> lo{SIZE_MAX, SIZE_MAX, SIZE_MAX};
  for (size_t y = 0; y < s.size[1]; ++y) {
    for (size_t z = 0; z < s.size[2]; ++z) {
      for (size_t x = 0; x < s.size[0]; ++x) {
        const uint16_t v = s.blocks[s.index(x, y, z)];
        if (!s.is_solid_index(v)) continue;
        cells.push_back({{x, y, z}, s.palette[v]});
        lo = {std::min(lo[0], x), std::min(lo[1], y), std::min(lo[2], z)};
      }
    }
  }
  for (auto& c : cells) {
    for (size_t a = 0; a < 3; ++a) c.first[a] -= lo[a];
  }
  std::sort(cells.begin(), cells.end());
  return cells;
}

}  // namespace quarrend::io::schems::test
