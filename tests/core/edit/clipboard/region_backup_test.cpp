// Backups under a floating paste: exact restores, the area's edges, and unreadable tiles; and a
// float's look worked out on a region held apart from the project, which written into the project
// leaves every plane and stack exactly as lifting and pasting into the project itself would.
#include "core/edit/clipboard/region_backup.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "core/edit/clipboard/clipboard.hpp"
#include "core/edit/clipboard/float_step.hpp"
#include "support/broken_tile.hpp"

namespace quarrend::core {
namespace {

TerrainProject flat(uint64_t w, uint64_t d) { return TerrainProject::new_flat(w, d).value(); }

TEST(RegionBackup, RestoreTakesBackPlanesAndCopiedStacksOnly) {
  TerrainProject p = flat(30, 20);
  p.set_height_at(5 + 5 * 30, 70.0f);
  p.stack_grid_mut(LayerKind::Object).insert(6 + 5 * 30, LayerStack{{1, 9}});
  const RegionBackup b = RegionBackup::capture(p, {5, 7, 5, 6});
  EXPECT_EQ(b.height_at(5, 5), 70.0f);
  EXPECT_EQ(b.height_at(7, 6), 64.0f);
  EXPECT_EQ(b.height_at(8, 6), std::nullopt);
  EXPECT_EQ(b.height_at(5, 4), std::nullopt);
  p.set_height_at(5 + 5 * 30, 1.0f);
  p.set_biome_at(7 + 6 * 30, 3);
  p.set_tile_water_at(6 + 6 * 30, 12);
  p.stack_grid_mut(LayerKind::GroundCover).insert(5 + 5 * 30, LayerStack{{2, 2}});
  p.stack_grid_mut(LayerKind::Object).insert(6 + 5 * 30, LayerStack{{4, 4}});
  p.stack_grid_mut(LayerKind::Resource).insert(5 + 6 * 30, LayerStack{{1, 1}});
  for (int twice = 0; twice < 2; ++twice) {
    b.restore(p);
    EXPECT_EQ(p.height_at(5 + 5 * 30), 70.0f);
    EXPECT_EQ(p.biome_at(7 + 6 * 30), 0);
    EXPECT_EQ(p.tile_water_at(6 + 6 * 30), INT16_MIN);
    EXPECT_TRUE(p.stack_at(LayerKind::GroundCover, 5 + 5 * 30).empty());
    EXPECT_EQ(p.stack_at(LayerKind::Object, 6 + 5 * 30)[0], (LayerInst{1, 9}));
    EXPECT_EQ(p.stack_at(LayerKind::Resource, 5 + 6 * 30).size(), 1u) << "resource stacks are not backed up";
  }
  EXPECT_EQ(RegionBackup::cells({3, 3, 2, 2}, 30), (std::vector<uint64_t>{63}));
}

TEST(RegionBackup, CellsOfAnUnreadableTileAreMarkedAndNeverRestored) {
  test::BrokenTile broken;
  const RegionBackup b = RegionBackup::capture(broken.p, {510, 513, 0, 0});
  EXPECT_EQ(b.unread_cells, 2u) << "the caller is told";
  EXPECT_EQ(b.height_at(511, 0), 64.0f);
  EXPECT_EQ(b.height_at(512, 0), std::nullopt);
  // The tile reads again, holding terrain the backup never saw: a restore leaves it alone.
  TerrainProject fresh = flat(1024, 600);
  fresh.set_height_at(512, 99.0f);
  fresh.set_height_at(511, 12.0f);
  b.restore(fresh);
  EXPECT_EQ(fresh.height_at(512), 99.0f);
  EXPECT_EQ(fresh.height_at(511), 64.0f);
}


// Rolling ground with two materials, a lake, biomes, a cover painted with varying strength and
// a few objects: every plane and kind a float carries differs from cell to cell.
TerrainProject varied_map() {
  TerrainProject p = TerrainProject::new_flat(96, 80).value();
  for (uint64_t z = 0; z < p.depth; ++z) {
    for (uint64_t x = 0; x < p.width; ++x) {
      const uint64_t i = x + z * p.width;
      const float fx = static_cast<float>(x), fz = static_cast<float>(z);
      p.set_height_at(i, 70.0f + 9.0f * std::sin(fx * 0.13f) + 6.0f * std::cos(fz * 0.17f) + 0.01f * fx * fz);
      p.set_surface_at(i, static_cast<uint8_t>((x / 7 + z / 5) % 3));
      p.set_biome_at(i, static_cast<uint8_t>((x + 2 * z) / 30));
      if (x > 40 && x < 55 && z > 20 && z < 33) p.set_tile_water_at(i, 75);
      if ((x * 3 + z) % 4 != 0) {
        p.stack_grid_mut(LayerKind::GroundCover).insert(static_cast<uint32_t>(i),
                                                        LayerStack{{1, static_cast<uint8_t>(x * 5 + z)}});
      }
      if ((x + z) % 11 == 0) p.stack_grid_mut(LayerKind::Object).insert(static_cast<uint32_t>(i), LayerStack{{2, 200}});
    }
  }
  return p;
}

void expect_same_map(const TerrainProject& a, const TerrainProject& b, const std::string& what) {
  uint64_t differing = 0;
  for (uint64_t i = 0; i < a.cells(); ++i) {
    const auto cell = static_cast<uint32_t>(i);
    bool same = std::bit_cast<uint32_t>(a.height_at(i)) == std::bit_cast<uint32_t>(b.height_at(i)) &&
                a.surface_at(i) == b.surface_at(i) && a.tile_water_at(i) == b.tile_water_at(i) &&
                a.fluid_at(i) == b.fluid_at(i) && a.biome_at(i) == b.biome_at(i);
    for (LayerKind kind : CLIPBOARD_KINDS) {
      const StackSpan sa = a.stack_at(kind, cell), sb = b.stack_at(kind, cell);
      same = same && std::equal(sa.begin(), sa.end(), sb.begin(), sb.end());
    }
    differing += same ? 0 : 1;
  }
  EXPECT_EQ(differing, 0u) << what;
}

struct Look {
  PasteTransform t;
  HeightBlend blend;
};

// The float's looks one after another, both ways: into the project as the window did it in the
// frame (restore, lift, paste), and worked out apart and then written in.
void run_looks(const ClipboardData& data, std::optional<std::pair<uint64_t, uint64_t>> source,
               const std::vector<Look>& looks, uint64_t region_pad) {
  TerrainProject in_place = varied_map(), apart = varied_map();
  auto shared = std::make_shared<const ClipboardData>(data);
  std::optional<RegionBackup> kept;
  std::optional<RegionBackup> under;
  for (size_t k = 0; k < looks.size(); ++k) {
    const Look& look = looks[k];
    // The written area: the box around the content, with some room (and the source when lifted).
    const auto [cs, sn] = look.t.cos_sin();
    const float hx = (std::fabs(cs) * data.width * look.t.scale_x + std::fabs(sn) * data.depth * look.t.scale_z) / 2;
    const float hz = (std::fabs(sn) * data.width * look.t.scale_x + std::fabs(cs) * data.depth * look.t.scale_z) / 2;
    const auto pad = static_cast<int64_t>(region_pad);
    auto lo = [&](float c, float h) {
      return static_cast<uint64_t>(std::max<int64_t>(0, static_cast<int64_t>(std::floor(c - h)) - pad));
    };
    auto hi = [&](float c, float h, uint64_t side) {
      return static_cast<uint64_t>(std::min<int64_t>(static_cast<int64_t>(side) - 1, static_cast<int64_t>(std::ceil(c + h)) + pad));
    };
    RegionBackup::Area area{lo(look.t.center_x, hx), hi(look.t.center_x, hx, in_place.width), lo(look.t.center_z, hz),
                            hi(look.t.center_z, hz, in_place.depth)};
    if (source) {
      area.x0 = std::min(area.x0, source->first);
      area.z0 = std::min(area.z0, source->second);
      area.x1 = std::max<uint64_t>(area.x1, source->first + data.width - 1);
      area.z1 = std::max<uint64_t>(area.z1, source->second + data.depth - 1);
    }
    if (kept) kept->restore(in_place);
    kept = RegionBackup::capture(in_place, area);
    if (source) ClipboardData::lift(data, in_place, source->first, source->second);
    ClipboardData::apply(data, in_place, look.t, look.blend, nullptr);

    FloatStep step = float_step(apart, under ? &*under : nullptr, FloatStepInput{shared, source, look.t, look.blend, area});
    if (under) under->restore(apart);
    step.shown.restore(apart);
    under = std::move(step.under);
    expect_same_map(in_place, apart, "look " + std::to_string(k));
  }
  // Taking the last look back leaves the map as it was.
  under->restore(apart);
  expect_same_map(varied_map(), apart, "taken back");
}

ClipboardData copy_of(const TerrainProject& p, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1, bool round) {
  SelectionMask cells(static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.depth));
  const float cx = static_cast<float>(x0 + x1) / 2, cz = static_cast<float>(z0 + z1) / 2;
  for (uint64_t z = z0; z <= z1; ++z) {
    for (uint64_t x = x0; x <= x1; ++x) {
      const float dx = static_cast<float>(x) - cx, dz = static_cast<float>(z) - cz;
      if (!round || dx * dx + dz * dz <= 15.0f * 15.0f) cells.insert(static_cast<uint32_t>(x), static_cast<uint32_t>(z));
    }
  }
  const std::vector<ClipboardEntry> all{ClipboardEntry{ClipboardEntry::All{}}};
  return ClipboardData::snapshot(p, x0, z0, x1, z1, all, &cells);
}

PasteTransform at(float cx, float cz, float rotation = 0.0f, float scale = 1.0f, float lift = 0.0f) {
  PasteTransform t;
  t.center_x = cx;
  t.center_z = cz;
  t.rotation = rotation;
  t.scale_x = t.scale_z = scale;
  t.lift = lift;
  return t;
}

TEST(FloatStep, ALiftedFloatMovedStepByStepEndsAsInTheProject) {
  const TerrainProject p = varied_map();
  const ClipboardData round = copy_of(p, 20, 15, 51, 44, true);  // 32 × 30, a disc selected
  // Small overlapping moves, a jump, a turn with a scale, a lift, the edge of the map, the other blends.
  run_looks(round, std::pair<uint64_t, uint64_t>{20, 15},
            {{at(36.0f, 30.0f), HeightBlend::Merge},
             {at(39.0f, 31.0f), HeightBlend::Merge},
             {at(45.0f, 36.0f), HeightBlend::Merge},
             {at(70.0f, 50.0f, 0.6f, 1.3f, 4.0f), HeightBlend::Merge},
             {at(90.0f, 75.0f), HeightBlend::Merge},
             {at(40.0f, 40.0f, 1.5707964f), HeightBlend::Additive},
             {at(50.0f, 30.0f), HeightBlend::Absolute}},
            0);
}

TEST(FloatStep, APasteMovedOverTheMapEndsAsInTheProject) {
  const TerrainProject p = varied_map();
  const ClipboardData block = copy_of(p, 5, 5, 30, 24, false);
  run_looks(block, std::nullopt,
            {{at(50.0f, 40.0f), HeightBlend::Merge},
             {at(52.0f, 40.0f), HeightBlend::Merge},
             {at(10.0f, 8.0f), HeightBlend::Merge},
             {at(60.0f, 50.0f, 0.3f, 0.7f), HeightBlend::Additive}},
            2);
}

}  // namespace
}  // namespace quarrend::core
