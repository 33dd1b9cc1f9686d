// The tool options overlay of the 2D view in the real window under a private X server, clicked
// through the X server's test extension as a mouse clicks, at normal speed and with every frame
// slowed by 150 ms: - with the view made short, the Erosion tool's options stand clear of the tool
// palette, whose Fluids and Measure rows are still reached by a click (kept as
// "short_view_erosion_xvfb.png" beside the test binary for a person to look at); - the Select
// tool's Paste with an empty clipboard is disabled, and a click on it selects nothing.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/kit/dock/dock_state.hpp"
#include "app/kit/view_kit/view_bar.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/quarrend_app.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_session.hpp"
#include "support/window_steps.hpp"

// Last: the X11 headers define macros (Bool, Status, None) that the headers above use as names.
#include "support/window_xtest.hpp"

extern "C" ::Window glfwGetX11Window(GLFWwindow* window);

namespace quarrend::app {
namespace {

constexpr uint64_t kSide = 256;

std::shared_ptr<core::TerrainProject> flat_map() {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(kSide, kSide).value());
  for (uint64_t i = 0; i < p->cells(); ++i) p->set_height_at(i, 64.0f);
  return p;
}

// Gives the panel `tab` about `height` points by moving the separator below it, as a drag of the
// node editor's separator would: the first vertical split above its leaf in which it is on top.
void make_short(QuarrendApp& a, Tab tab, float height) {
  if (!a.dock_area.dock) return;
  const std::optional<dock::Location> at = a.dock_area.dock->find(tab);
  if (!at) return;
  dock::Tree* tree = a.dock_area.dock->tree(at->surface);
  for (uint64_t n = at->node; tree && n > 0; n = (n - 1) / 2) {
    const uint64_t parent = (n - 1) / 2;
    auto* vertical = std::get_if<dock::VerticalNode>(&tree->nodes[parent]);
    if (vertical && n == 2 * parent + 1 && vertical->split.rect.height() > 0.0f) {
      vertical->split.fraction = std::clamp(height / vertical->split.rect.height(), 0.05f, 0.95f);
      return;
    }
  }
}

struct OverlaySession {
  explicit OverlaySession(bool slow) {
    if (slow) s.every_frame = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  }
  test::WindowSession s;
  test::Hands hands;
  std::optional<widgets::NamedControl> view;
  bool adopted = false;

  std::function<::Window()> xwindow() {
    return [this] { return glfwGetX11Window(s.w()); };
  }
  // A button of the view's palette or overlay, by its accessible name, where it is now.
  std::function<ImVec2()> in_view(std::string label) {
    return [this, label] {
      const auto c = view ? test::named_inside(label, *view) : std::nullopt;
      return c ? test::centre(*c) : ImVec2(-1, -1);
    };
  }
  bool ready(int number) {
    QuarrendApp& a = s.app();
    if (number == 2) {
      a.adopt_new_project(flat_map());
      adopted = true;
    }
    if (number == 3) test::activate_tab(a, Tab::View2D);
    if (!adopted || number < 10 || a.project_mut() == nullptr || a.project->width != kSide) return false;
    view = widgets::find_named("view2d");
    return view.has_value();
  }
  void run(const std::function<void()>& start) {
    ASSERT_TRUE(hands.ready()) << "the X server's test extension";
    EXPECT_TRUE(s.run(
        test::FirstFrame{}, 900, [this](int n) { return ready(n); }, start));
  }
};

// The 2D view's options frame as the last frame drew it.
const ImGuiWindow* options_frame() {
  const std::string id = "tool_opts_overlay" + std::string(view_kind_text(ViewKind::TwoD));
  for (const ImGuiWindow* w : GImGui->Windows) {
    if (w->Active && std::string_view(w->Name).find(id) != std::string_view::npos) return w;
  }
  return nullptr;
}

class OptionsOverlayXvfb : public testing::TestWithParam<bool> {};

TEST_P(OptionsOverlayXvfb, InAShortViewTheErosionOptionsLeaveTheFluidsAndMeasureRowsReachable) {
  OverlaySession o(GetParam());
  const auto shot =
      test::kept_output_dir() / (GetParam() ? "short_view_erosion_slow_xvfb.png" : "short_view_erosion_xvfb.png");
  float view_height = 0.0f;
  std::vector<std::string> covered;
  std::optional<Tool> after_ruler, after_flood_fill, after_selection;
  const auto pick_erosion = [&o] {
    o.s.script.then([&o] {
      o.s.app().tools.tool = Tool::Erosion;
      return true;
    });
    o.s.script.wait(4);
  };
  o.run([&] {
    o.s.script.then([&] {
      make_short(o.s.app(), Tab::View2D, 380.0f);
      o.s.app().tools.tool = Tool::Erosion;
      return true;
    });
    o.s.script.wait(8);
    o.s.script.then([&] {
      o.view = widgets::find_named("view2d");
      view_height = o.view ? o.view->max.y - o.view->min.y : 0.0f;
      // Every button of the two lowest palette rows, and whether the options' frame lies over it.
      const ImGuiWindow* options = options_frame();
      if (!options) covered.push_back("(no options frame)");
      for (const char* label : {"Flood fill", "Sponge", "River", "Ruler", "Symmetry", "Selection"}) {
        const auto button = test::named_inside(label, *o.view);
        if (!button) {
          covered.push_back(std::string(label) + " (not drawn)");
          continue;
        }
        if (options && options->Rect().Overlaps(ImRect(button->min, button->max))) covered.push_back(label);
      }
      test::save_screenshot(*o.s.frame, shot);
      return true;
    });
    test::xtest_click(o.s.script, o.hands, o.xwindow(), o.in_view("Ruler"));
    o.s.script.then([&] {
      after_ruler = o.s.app().tools.tool;
      return true;
    });
    pick_erosion();
    test::xtest_click(o.s.script, o.hands, o.xwindow(), o.in_view("Flood fill"));
    o.s.script.then([&] {
      after_flood_fill = o.s.app().tools.tool;
      return true;
    });
    pick_erosion();
    test::xtest_click(o.s.script, o.hands, o.xwindow(), o.in_view("Selection"));
    o.s.script.then([&] {
      after_selection = o.s.app().tools.tool;
      o.s.close();
      return true;
    });
  });
  EXPECT_GT(view_height, 250.0f);
  EXPECT_LT(view_height, 480.0f) << "the view was made short";
  EXPECT_TRUE(covered.empty()) << testing::PrintToString(covered);
  EXPECT_EQ(after_ruler, std::optional(Tool::Ruler));
  EXPECT_EQ(after_flood_fill, std::optional(Tool::FloodFill));
  EXPECT_EQ(after_selection, std::optional(Tool::Select));
}

TEST_P(OptionsOverlayXvfb, PasteWithAnEmptyClipboardIsDisabledAndAClickOnItSelectsNothing) {
  OverlaySession o(GetParam());
  std::optional<widgets::NamedControl> paste;
  bool selected = true, floating = true;
  std::optional<Tool> tool_after;
  o.run([&] {
    o.s.script.then([&] {
      o.s.app().tools.tool = Tool::Select;
      o.s.app().tools.content.clear();
      return true;
    });
    o.s.script.wait(4);
    o.s.script.then([&] {
      paste = test::named_inside("Paste", *o.view);
      return true;
    });
    test::xtest_click(o.s.script, o.hands, o.xwindow(), o.in_view("Paste"));
    // A second press, held a little, as an impatient user would.
    test::xtest_click(o.s.script, o.hands, o.xwindow(), o.in_view("Paste"));
    o.s.script.then([&] {
      selected = !o.s.app().selection.empty();
      floating = o.s.app().tools.content.floating.has_value();
      tool_after = o.s.app().tools.tool;
      o.s.close();
      return true;
    });
  });
  ASSERT_TRUE(paste.has_value()) << "the Select tool's options show Paste";
  EXPECT_FALSE(paste->enabled) << "nothing to paste: the button is disabled";
  EXPECT_FALSE(selected) << "a click on the disabled button is not a click on the map";
  EXPECT_FALSE(floating);
  EXPECT_EQ(tool_after, std::optional(Tool::Select));
}

INSTANTIATE_TEST_SUITE_P(Speeds, OptionsOverlayXvfb, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "Normal"; });

}  // namespace
}  // namespace quarrend::app
