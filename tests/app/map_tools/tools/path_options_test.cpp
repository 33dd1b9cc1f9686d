// The river and curve tools' options block drawn in a headless GUI: typed defaults limited to the
// map, stale selected pairs dropped, the summary line, the Default box giving the selection the
// tool's width, and the depth row and profile toggle for the river only.
#include <gtest/gtest.h>

#include <imgui.h>

#include "app/map_tools/paths/path_tool.hpp"
#include "app/map_tools/tools/path_options.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/path_point.hpp"
#include "support/fake_app_host.hpp"
#include "support/gui_harness.hpp"

namespace quarrend::app::tools {
namespace {

class PathOptions : public ::testing::Test {
 protected:
  void SetUp() override { test::english_context(ctx_, project(256, 128, -64, 320)); }
  static std::shared_ptr<core::TerrainProject> project(uint64_t w, uint64_t d, int16_t lo, int16_t hi) {
    auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(w, d).value());
    p->min_height = lo;
    p->max_height = hi;
    return p;
  }
  // One frame of the block; the named controls of that frame stay readable until the next.
  void frame() {
    gui_.new_frame();
    ImGui::Begin("options");
    draw_path_options(tools_, ctx_, false);
    ImGui::End();
    gui_.end_frame();
  }
  bool shown(std::string_view label) const {
    for (const widgets::NamedControl& c : widgets::named_controls()) {
      if (c.label == label) return true;
    }
    return false;
  }

  test::HeadlessGui gui_;
  AppContext ctx_;
  ToolsState tools_;
};

TEST_F(PathOptions, TypedDefaultsAreLimitedToTheMapAndItsHeights) {
  struct Case {
    Tool tool;
    float width, depth;
    int16_t lo, hi;
    float expected_width, expected_depth;
  };
  const std::vector<Case> cases = {
      {Tool::River, 500.0f, 3.0f, -64, 320, 256.0f, 3.0f},
      {Tool::Curve, 0.2f, 3.0f, -64, 320, 1.0f, 3.0f},
      {Tool::River, 7.0f, 40.0f, -64, 320, 7.0f, 40.0f},  // span 384
      {Tool::River, 7.0f, 40.0f, 0, 0, 7.0f, 1.0f},       // span at least 1
  };
  for (const Case& c : cases) {
    ctx_.project = project(256, 128, c.lo, c.hi);
    tools_.tool = c.tool;
    paths::PathToolState& t = paths::active(tools_.paths, c.tool == Tool::Curve);
    t.defaults.width = c.width;
    t.defaults.depth = c.depth;
    frame();
    EXPECT_EQ(t.defaults.width, c.expected_width);
    EXPECT_EQ(t.defaults.depth, c.expected_depth);
  }
}

TEST_F(PathOptions, SummaryDefaultBoxAndStaleSelection) {
  tools_.tool = Tool::River;
  paths::PathToolState& t = tools_.paths.river;
  frame();
  EXPECT_FALSE(shown("No point selected")) << "nothing to summarise without points";
  t.branches = {{std::nullopt, {test::path_point(1, 1), test::path_point(2, 1), test::path_point(3, 1)}}};
  frame();
  EXPECT_TRUE(shown("No point selected"));
  EXPECT_FALSE(shown("Default")) << "no width row without a selection";
  t.selection = {{0, 2}, {0, 9}, {4, 0}};
  frame();
  EXPECT_EQ(t.selection, (std::vector<paths::PointRef>{{0, 2}})) << "stale pairs dropped";
  EXPECT_TRUE(shown("Point 3 selected"));
  EXPECT_TRUE(shown("Depth") && shown("Riverbed profile…"));
  t.selection = {{0, 0}, {0, 2}};
  frame();
  EXPECT_TRUE(shown("2 points selected"));
  tools_.tool = Tool::Curve;
  tools_.paths.curve.branches = t.branches;
  tools_.paths.curve.selection = {{0, 0}};
  frame();
  EXPECT_FALSE(shown("Depth") || shown("Riverbed profile…")) << "the curve has no depth and no profile";
}

}  // namespace
}  // namespace quarrend::app::tools
