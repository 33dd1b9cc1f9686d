// What the tool handlers share: the refresh after an external edit and the baked copy.
#include <gtest/gtest.h>

#include "app/quarrend_app.hpp"
#include "support/app_fixture.hpp"
#include "support/height_sink.hpp"

namespace quarrend::app {
namespace {

TEST(AfterExternalEdit, MarksRegionsDirtyFlagsAndTheHeightRange) {
  test::AppFixture f;
  core::TerrainProject& p = *f.app->project_mut();
  ASSERT_GE(p.width, 521u);
  f.app->dirty_regions.clear();
  f.app->dirty = false;
  f.app->node_inputs_changed = false;
  p.set_height_at(510, 321.6f);  // a write the cached range does not know of
  const uint64_t revision = f.app->project_revision;
  f.app->after_external_edit(500, 0, 520, 10);
  EXPECT_EQ(f.app->dirty_regions, (std::set<std::pair<int64_t, int64_t>>{{0, 0}, {1, 0}}));
  EXPECT_TRUE(f.app->dirty);
  EXPECT_TRUE(f.app->node_inputs_changed);
  EXPECT_EQ(f.app->project_revision, revision + 1);
  EXPECT_EQ(f.app->height_range.second, 322);
}

TEST(AfterExternalEdit, WhileAJobHoldsTheProjectTheHeightRangeStays) {
  test::AppFixture f;
  f.app->project_mut()->set_height_at(3, 400.2f);
  const std::shared_ptr<core::TerrainProject> job_share = f.app->project;
  const std::pair<int16_t, int16_t> shown = f.app->height_range;
  const uint64_t revision = f.app->project_revision;
  f.app->dirty_regions.clear();
  f.app->dirty = false;
  f.app->after_external_edit(0, 0, 0, 0);
  EXPECT_EQ(f.app->height_range, shown);
  EXPECT_FALSE(job_share->range_dirty);
  EXPECT_EQ(f.app->dirty_regions, (std::set<std::pair<int64_t, int64_t>>{{0, 0}}));
  EXPECT_TRUE(f.app->dirty);
  EXPECT_TRUE(f.app->node_inputs_changed);
  EXPECT_EQ(f.app->project_revision, revision + 1);
}

using test::add_height_sink;

core::json::Value apply_nodes(core::json::Value v) {
  core::json::Object o;
  o.insert("apply_nodes", std::move(v));
  return core::json::Value(std::move(o));
}

TEST(BakedCopy, MadeOnlyWhenAskedWithTrueAndItCanBeMade) {
  const uint64_t plenty = uint64_t{64} << 30;
  struct Case {
    const char* what;
    core::json::Value args;
    bool sink;
    std::optional<core::planes::MemFigures> memory;
    bool made;
  };
  const Case cases[] = {
      {"true", apply_nodes(true), true, core::planes::MemFigures{plenty, plenty}, true},
      {"a string", apply_nodes("true"), true, core::planes::MemFigures{plenty, plenty}, false},
      {"the number 1", apply_nodes(1), true, core::planes::MemFigures{plenty, plenty}, false},
      {"missing", core::json::Value(core::json::Object{}), true, core::planes::MemFigures{plenty, plenty}, false},
      {"not an object", core::json::Value(true), true, core::planes::MemFigures{plenty, plenty}, false},
      {"no active sink", apply_nodes(true), false, core::planes::MemFigures{plenty, plenty}, false},
      {"too little memory", apply_nodes(true), true, core::planes::MemFigures{plenty, 1024}, false},
      {"unknown memory", apply_nodes(true), true, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::AppFixture f;
    if (c.sink) add_height_sink(f.app->node_graph);
    f.services->ram = c.memory;
    const float before = f.app->project->height_at(0);
    const size_t undo_steps = f.app->undo.undo_count();
    std::optional<core::TerrainProject> copy = f.app->mcp_baked_copy(c.args);
    EXPECT_EQ(copy.has_value(), c.made);
    if (copy) {
      EXPECT_EQ(copy->height_at(0), 80.0f);
    }
    EXPECT_EQ(f.app->project->height_at(0), before);
    EXPECT_EQ(f.app->undo.undo_count(), undo_steps);
  }
}

TEST(BakedCopy, TheMemoryTestNeedsNineBytesACellWithinFourFifths) {
  test::AppFixture f;
  add_height_sink(f.app->node_graph);
  const uint64_t need = f.app->project->width * f.app->project->depth * 9;
  // (available / 5) × 4 must reach the need.
  const uint64_t enough = (need + 3) / 4 * 5;
  f.services->ram = core::planes::MemFigures{enough * 2, enough};
  EXPECT_TRUE(f.app->mcp_baked_copy(apply_nodes(true)).has_value());
  f.services->ram = core::planes::MemFigures{enough * 2, enough - 5};
  EXPECT_FALSE(f.app->mcp_baked_copy(apply_nodes(true)).has_value());
}

}  // namespace
}  // namespace quarrend::app
