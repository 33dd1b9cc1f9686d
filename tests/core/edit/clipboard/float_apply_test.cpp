// The undo step of a float applied where its look stands, worked out from the project and the
// backup under the look: it must be the step a tiles capture of the terrain without the float,
// closed over the applied terrain, gives, byte for byte.
#include "core/edit/clipboard/float_apply.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/edit/clipboard/clipboard.hpp"
#include "core/edit/clipboard/float_step.hpp"
#include "core/edit/undo/undo_redo.hpp"

namespace quarrend::core {
namespace {

// A 1100 × 700 map (three by two tiles) of rolling ground with water, biomes and two stack kinds.
TerrainProject rolling() {
  TerrainProject p = TerrainProject::new_flat(1100, 700).value();
  for (uint64_t z = 0; z < p.depth; ++z) {
    for (uint64_t x = 0; x < p.width; ++x) {
      const uint64_t i = x + z * p.width;
      p.set_height_at(i, 70.0f + 8.0f * std::sin(static_cast<float>(x) * 0.11f) + 5.0f * std::cos(static_cast<float>(z) * 0.07f));
      p.set_surface_at(i, static_cast<uint8_t>((x / 9 + z / 4) % 3));
      p.set_biome_at(i, static_cast<uint8_t>((x / 50) % 4));
      if (x > 500 && x < 530 && z > 480 && z < 520) p.set_tile_water_at(i, 78);
      if ((x + z) % 3 != 0) {
        p.stack_grid_mut(LayerKind::GroundCover).insert(static_cast<uint32_t>(i), LayerStack{{1, static_cast<uint8_t>(x + z)}});
      }
      if ((x * z) % 7 == 1) p.stack_grid_mut(LayerKind::Object).insert(static_cast<uint32_t>(i), LayerStack{{3, 200}});
    }
  }
  return p;
}

const TiledPatch& tiled(const UndoRedo& undo) { return *std::get<std::unique_ptr<TiledPatch>>(undo.newest()->patch); }

// The tiles of two steps, slot for slot, in order.
void expect_same_tiles(const TiledPatch& got, const TiledPatch& want) {
  EXPECT_EQ(got.rect, want.rect);
  ASSERT_EQ(got.tiles.size(), want.tiles.size());
  for (size_t i = 0; i < got.tiles.size(); ++i) {
    EXPECT_EQ(got.tiles[i].tx, want.tiles[i].tx) << i;
    EXPECT_EQ(got.tiles[i].tz, want.tiles[i].tz) << i;
    EXPECT_TRUE(got.tiles[i].before == want.tiles[i].before) << "tile " << i << " before";
    EXPECT_TRUE(got.tiles[i].after == want.tiles[i].after) << "tile " << i << " after";
  }
}

TEST(FloatApplyPatch, IsTheStepOfATilesCaptureAcrossTileEdges) {
  const std::vector<ClipboardEntry> all{ClipboardEntry{ClipboardEntry::All{}}};
  struct Case {
    const char* name;
    RegionBackup::Area source;  // the lifted area
    float dx, dz;               // its move
    bool unread;                // some cells under the look could not be read
  };
  for (const Case& c : {Case{"across four tiles", {480, 560, 470, 540}, 37.0f, 5.0f, false},
                        Case{"into the next tile only", {100, 180, 100, 160}, 420.0f, 0.0f, false},
                        Case{"not moved", {600, 640, 600, 650}, 0.0f, 0.0f, false},
                        Case{"with unread cells", {480, 560, 470, 540}, -9.0f, 31.0f, true}}) {
    SCOPED_TRACE(c.name);
    static const TerrainProject ground = rolling();
    const TerrainProject& base = ground;
    const auto data = std::make_shared<const ClipboardData>(
        ClipboardData::snapshot(base, c.source.x0, c.source.z0, c.source.x1, c.source.z1, all, nullptr));
    PasteTransform t;
    t.center_x = static_cast<float>(c.source.x0) + static_cast<float>(data->width) / 2.0f + c.dx;
    t.center_z = static_cast<float>(c.source.z0) + static_cast<float>(data->depth) / 2.0f + c.dz;
    const uint64_t x1 = c.source.x1 + static_cast<uint64_t>(std::max(c.dx, 0.0f));
    const uint64_t z1 = c.source.z1 + static_cast<uint64_t>(std::max(c.dz, 0.0f));
    const uint64_t x0 = c.source.x0 - static_cast<uint64_t>(std::max(-c.dx, 0.0f));
    const uint64_t z0 = c.source.z0 - static_cast<uint64_t>(std::max(-c.dz, 0.0f));
    const RegionBackup::Area region{x0, x1, z0, z1};
    const std::pair<uint64_t, uint64_t> from{c.source.x0, c.source.z0};

    // The look written into the project, as a float's preview is.
    TerrainProject shown = base.clone().value();
    FloatStep step = float_step(shown, nullptr, FloatStepInput{data, from, t, HeightBlend::Merge, region});
    if (c.unread) {
      // Cells whose terrain was never kept stay as the look left them in both ways of applying.
      step.under.unread.assign(step.under.rect.cell_count(), 0);
      for (size_t k = 0; k < step.under.unread.size(); k += 97) step.under.unread[k] = 1;
      step.under.unread_cells = (step.under.unread.size() + 96) / 97;
    }
    step.shown.restore(shown);

    // The same commit made by the history's own capture: the terrain without the float, captured,
    // then the look written once more, and the capture closed.
    TerrainProject in_frame = shown.clone().value();
    step.under.restore(in_frame);
    UndoRedo undo(100, 1ull << 32);
    undo.begin_tiles();
    undo.capture_tiles_rect(in_frame, x0, z0, x1, z1);
    step.shown.restore(in_frame);
    undo.record_rect(x0, z0, x1, z1);
    const Losses want_lost = undo.end_stroke(in_frame);

    Losses lost;
    const std::optional<TiledPatch> got = float_apply_patch(shown, step.under, CellRect{x0, z0, x1, z1}, lost);
    EXPECT_EQ(lost.tiles, want_lost.tiles);
    ASSERT_EQ(got.has_value(), !undo.empty());
    if (!got) continue;
    expect_same_tiles(*got, tiled(undo));
    if (c.dx != 0.0f) EXPECT_GT(got->tiles.size(), 1u) << "the moves cross tile edges";
  }
}

}  // namespace
}  // namespace quarrend::core
