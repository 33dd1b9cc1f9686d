// Small projects and region-file readers shared by the region writer and export driver tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/layers/resources.hpp"
#include "core/project/terrain_project.hpp"
#include "io/anvil/chunk_compression.hpp"
#include "io/anvil/nbt_reader.hpp"
#include "io/anvil/region_writer.hpp"
#include "core/worldgen/world_config.hpp"

namespace quarrend::io::anvil::testing {

// Rolling terrain around y 62 with two materials, water in the hollows, three biomes, and a
// feature layer painted on a diagonal band.
inline core::TerrainProject rolling_project(uint64_t width, uint64_t depth) {
  core::TerrainProject p = core::TerrainProject::new_flat(width, depth).value();
  p.seed = 1234567890;
  p.feature_layers.push_back(core::FeatureLayer::make("Tunnels \"east\"", core::Rgb{}, 7));
  for (uint64_t z = 0; z < depth; ++z) {
    for (uint64_t x = 0; x < width; ++x) {
      const uint64_t idx = x + z * width;
      const float h = 62.0f + 9.0f * std::sin(static_cast<float>(x) / 13.0f) +
                      6.0f * std::cos(static_cast<float>(z) / 17.0f);
      p.set_height_at(idx, h);
      p.set_surface_at(idx, static_cast<uint8_t>(((x / 24) + (z / 24)) % std::min<size_t>(2, p.materials.size())));
      if (h < 60.0f) p.set_tile_water_at(idx, 60);
      p.set_biome_at(idx, static_cast<uint8_t>(((x / 40) + (z / 40)) % p.biome_defs.size()));
      if ((x + z) % 64 < 6) {
        p.stack_grid_mut(core::LayerKind::Feature)
            .add_layer(static_cast<uint32_t>(idx), static_cast<uint8_t>(p.feature_layers.size()), 200);
      }
    }
  }
  p.range_dirty = true;
  return p;
}

// Every pass switched on, with every feature and resource layer of the project.
inline core::ExportSteps all_steps(const core::TerrainProject& p) {
  core::ExportSteps s;
  s.vanilla_caves = s.vanilla_ores = s.cactus = s.grass_patches = s.flowers = s.sugar_cane = s.animals = true;
  for (const auto& f : p.feature_layers) s.feature_layers.push_back(f.name);
  for (const auto& r : p.resource_layers) s.resource_layers.push_back(r.name);
  return s;
}

inline WorldConfig build_config(const core::TerrainProject& p, const core::ExportSteps& steps, TargetVersion target) {
  Result<WorldConfig> c = WorldConfig::from_project_steps(p, steps, target);
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().to_string());
  return std::move(c).value();
}

inline uint32_t be32(const Bytes& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// One located record of a region file.
struct RegionEntry {
  uint32_t sector = 0;
  uint32_t sectors = 0;
  uint8_t scheme = 0;
  Bytes data;  // as stored (compressed)
};

// The records of a region file by local chunk (x, z), checked against the layout as it is read:
// whole sectors, records inside the file, length fields inside their sectors.
inline std::map<std::pair<int, int>, RegionEntry> read_region(const Bytes& file) {
  std::map<std::pair<int, int>, RegionEntry> out;
  EXPECT_GE(file.size(), kRegionHeaderBytes);
  EXPECT_EQ(file.size() % kSectorBytes, 0u);
  if (file.size() < kRegionHeaderBytes) return out;
  for (size_t i = 0; i < 1024; ++i) {
    const uint32_t loc = be32(file, i * 4);
    EXPECT_EQ(be32(file, 4096 + i * 4), 0u) << "timestamp " << i;
    if (loc == 0) continue;
    RegionEntry e;
    e.sector = loc >> 8;
    e.sectors = loc & 0xFF;
    const size_t at = size_t{e.sector} * kSectorBytes;
    EXPECT_GE(e.sector, 2u);
    EXPECT_LE(at + size_t{e.sectors} * kSectorBytes, file.size());
    if (at + 5 > file.size()) continue;
    const uint32_t length = be32(file, at);
    EXPECT_LE(length + 4, e.sectors * kSectorBytes);
    EXPECT_GT(length + 4, (e.sectors - 1) * kSectorBytes);
    e.scheme = file[at + 4];
    if (at + 4 + length > file.size()) continue;
    e.data.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 5),
                  file.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
    out[{static_cast<int>(i % 32), static_cast<int>(i / 32)}] = std::move(e);
  }
  return out;
}

// The NBT root of a stored record.
inline NbtValue decode_record(const RegionEntry& e) {
  Result<Bytes> raw = decompress_chunk(e.data, e.scheme, size_t{64} << 20);
  EXPECT_TRUE(raw.has_value()) << (raw ? "" : raw.error().to_string());
  if (!raw) return NbtValue::make_compound();
  Result<NamedNbt> nbt = read_nbt(*raw);
  EXPECT_TRUE(nbt.has_value()) << (nbt ? "" : nbt.error().to_string());
  if (!nbt) return NbtValue::make_compound();
  return std::move(nbt->value);
}

inline std::optional<int64_t> int_field(const NbtValue& root, std::string_view name) {
  const NbtValue* v = root.find(name);
  return v ? v->as_integer() : std::nullopt;
}

}  // namespace quarrend::io::anvil::testing
