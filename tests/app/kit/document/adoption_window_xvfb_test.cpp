// A new map in the real window under a private X server: the ruler's measurements and the copied
// content of the map it replaces are gone, so nothing of the old map is drawn over the new one or
// can be pasted into it. "ruler_before_new_xvfb.png" and "ruler_after_new_xvfb.png", kept beside
// the test binary, show the 2D view before and after.
#include <gtest/gtest.h>

#include "app/quarrend_app.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

std::shared_ptr<core::TerrainProject> flat_map(uint64_t side, float height) {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(side, side).value());
  for (uint64_t c = 0; c < p->cells(); ++c) p->set_height_at(c, height);
  return p;
}

TEST(AdoptionXvfb, ANewMapShowsNoRulerOfTheOldOneAndHasNothingToPaste) {
  test::WindowSession s;
  const auto dir = test::kept_output_dir();
  bool adopted = false;
  size_t measurements_after = 1;
  bool clipboard_after = true;
  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 2) {
      a.adopt_new_project(flat_map(256, 70.0f));
      a.tools.tool = Tool::Ruler;
      a.tools.ruler.measurements.push_back({Cell{20, 30}, Cell{220, 200}});
      a.tools.ruler.measurements.push_back({Cell{40, 220}, Cell{200, 40}});
      auto copied = std::make_shared<core::ClipboardData>();
      copied->width = 4;
      copied->depth = 4;
      a.tools.content.clipboard = copied;
      adopted = true;
    }
    if (!adopted || number < 20) return false;
    const auto view = widgets::find_named("view2d");
    return view && test::colours_in(*s.frame, *view) >= 4;
  };
  const auto start = [&] {
    s.script.then([&] {
      test::save_screenshot(*s.frame, dir / "ruler_before_new_xvfb.png");
      s.app().adopt_new_project(flat_map(256, 90.0f));
      return true;
    });
    s.script.wait(20);
    s.script.then([&] {
      measurements_after = s.app().tools.ruler.measurements.size();
      clipboard_after = s.app().tools.content.clipboard != nullptr;
      test::save_screenshot(*s.frame, dir / "ruler_after_new_xvfb.png");
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run(test::FirstFrame{.front_tab = Tab::View2D}, 1500, ready, start));
  ASSERT_TRUE(s.started) << "the 2D view drew the map";
  EXPECT_TRUE(s.script.done());
  EXPECT_EQ(measurements_after, 0u) << "the old map's measurements are gone";
  EXPECT_FALSE(clipboard_after) << "nothing of the old map to paste";
}

}  // namespace
}  // namespace quarrend::app
