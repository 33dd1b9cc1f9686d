// Deleting a ground cover end to end: a combined layer and a node that name covers above it by
// position still name the same covers after the deletion, a save and a reopen, and the exported
// world (read by the independent decoder) has the same blocks as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "app/panels/layers_panel/ops/layer_ops.hpp"
#include "app/root_steps.hpp"
#include "support/app_fixture.hpp"
#include "support/region_chunk.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;
using core::LayerKind;

struct DeleteExport : test::AppFixture {
  DeleteExport() {
    app->splash.show = false;
    auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(32, 32).value());
    for (uint64_t i = 0; i < p->cells(); ++i) p->set_height_at(i, 62.0F);
    // Four covers, each its own block, so a cover naming a neighbour shows in the world.
    const char* blocks[] = {"minecraft:moss_block", "minecraft:snow_block", "minecraft:sand", "minecraft:gravel"};
    p->ground_covers.clear();
    for (int i = 0; i < 4; ++i) {
      core::GroundCover c;
      c.name = "Cover " + std::to_string(i + 1);
      c.blocks = {core::BlockMix{blocks[i], 1.0F, {}}};
      p->ground_covers.push_back(std::move(c));
      p->cover_order.push_back(static_cast<uint64_t>(i));
    }
    // Cover 3 painted directly, the combined layer (cover 4 alone) on its own cells; cover 2 is
    // painted nowhere, so deleting it must leave the world as it was.
    p->combined_layers.push_back(
        core::CombinedLayer{"Mix", {1, 1, 1}, {core::combined_ref::Stack{LayerKind::GroundCover, 4}}});
    p->combined_order.push_back(0);
    for (uint32_t z = 2; z < 6; ++z) {
      for (uint32_t x = 2; x < 6; ++x) p->stack_grid_mut(LayerKind::GroundCover).add_layer(z * 32 + x, 3, 255);
      for (uint32_t x = 9; x < 13; ++x) p->stack_grid_mut(LayerKind::Combined).add_layer(z * 32 + x, 1, 255);
    }
    app->replace_project(p);
    app->node_graph.nodes.emplace_back().kind = core::kinds::ApplyCover{3};
  }
  // Exports the project as world `name` and returns the decoder's summary of its first chunk.
  std::optional<std::string> export_first_chunk(const std::string& name) {
    ExportDialog d;
    d.world_name = name;
    d.dest = dir.path() / "worlds";
    d.version = 1;
    fs::create_directories(*d.dest);
    app->start_export(d);
    EXPECT_TRUE(frames_until([&] { return !app->jobs.world_export; }));
    EXPECT_EQ(app->status.rfind("Exported Minecraft world", 0), 0u) << app->status;
    const fs::path scratch = dir.path() / ("decode_" + name);
    fs::create_directories(scratch);
    return test::decode_first_chunk(*d.dest / name / "region" / "r.0.0.mca", scratch);
  }
  bool settle() {
    return frames_until([&] { return !app->jobs.save && !app->jobs.load && !app->jobs.world; });
  }
  test::TempDir dir;
};

TEST(LayersDeleteEndToEnd, ReferencesAboveADeletedCoverSurviveSaveReopenAndExport) {
  DeleteExport f;
  const auto before = f.export_first_chunk("Before");
  if (!before) GTEST_SKIP() << "no python3 with the lz4 module (Debian package python3-lz4)";
  ASSERT_NE(before->rfind("!", 0), 0u) << *before;
  // Both painted covers are in the chunk, so the comparison below sees them.
  EXPECT_NE(before->find("minecraft:gravel"), std::string::npos) << *before;
  EXPECT_NE(before->find("minecraft:sand"), std::string::npos) << *before;

  layers::LayerOpsDeps deps = root::layer_ops(*f.app);
  ASSERT_TRUE(layers::delete_layer(deps, active::Stack{LayerKind::GroundCover, 2}).has_value());
  const fs::path file = f.dir.path() / "covers.quarrend";
  f.app->save_to_path(file);
  ASSERT_TRUE(f.settle());
  ASSERT_FALSE(f.app->dirty) << f.app->status;
  f.app->load_and_open(file);
  ASSERT_TRUE(f.settle());

  const core::TerrainProject& p = *f.app->project;
  ASSERT_EQ(p.ground_covers.size(), 3u);
  EXPECT_EQ(p.ground_covers[1].name, "Cover 3");
  EXPECT_EQ(p.combined_layers.at(0).components,
            (std::vector<core::CombinedRef>{core::combined_ref::Stack{LayerKind::GroundCover, 3}}));
  ASSERT_EQ(f.app->node_graph.nodes.size(), 1u);
  EXPECT_TRUE(f.app->node_graph.nodes[0].kind.params == core::NodeKind{core::kinds::ApplyCover{2}}.params)
      << "the node names cover 3 by its new id";

  const auto after = f.export_first_chunk("After");
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(*after, *before);
}

}  // namespace
}  // namespace quarrend::app
