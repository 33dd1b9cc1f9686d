// The tool palettes drawn headless: the Tools tab's rows and button widths, the description line,
// the floating palettes of the two views, and the click rule both apply (the same as the tool
// commands').
#include "app/map_tools/tools/tools_panel.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "../../views/view_harness.hpp"
#include "app/quarrend_app.hpp"
#include "app/map_tools/tools/state.hpp"

namespace quarrend::app {
namespace {

using test::ViewHarness;

std::string label(const AppContext& ctx, Tool tool) { return tools_panel::tooltip(ctx, tool); }

// The Tools tab drawn in the harness window, `width` points wide.
struct TabHarness : ViewHarness {
  explicit TabHarness(float width = 600.0f) {
    view_max.x = view_min.x + width;
    draw = [this] { tools_panel::draw_tools_panel(f.app->tools, *f.app, f.app->ui_textures); };
  }
};

// Both views' floating palettes, drawn inside two view rectangles of the harness window.
struct OverlayHarness : ViewHarness {
  ImVec2 a_min{110.0f, 70.0f}, a_max{480.0f, 640.0f}, b_min{500.0f, 70.0f}, b_max{890.0f, 640.0f};
  OverlayHarness() {
    draw = [this] {
      tools_panel::draw_tools_overlay(f.app->tools, *f.app, f.app->ui_textures, a_min, a_max, ViewKind::TwoD);
      tools_panel::draw_tools_overlay(f.app->tools, *f.app, f.app->ui_textures, b_min, b_max, ViewKind::ThreeD);
    };
  }
};

TEST(ToolsPanel, TabRowsFollowThePaletteOrderInFives) {
  TabHarness h;
  h.frame();
  const std::vector<std::vector<Tool>> rows = {
      {Tool::Hand, Tool::Raise, Tool::Smooth, Tool::Flatten, Tool::Erosion},
      {Tool::Paint, Tool::SprayCan, Tool::Eraser, Tool::Eyedropper, Tool::FloodFill},
      {Tool::Sponge, Tool::GlobalPainter, Tool::SpawnPoint, Tool::Ruler, Tool::Symmetry},
      {Tool::Select, Tool::River, Tool::Curve, Tool::PlaceObject, Tool::Annotation},
      {Tool::Overlay}};
  EXPECT_EQ(tools_panel::tab_rows(), rows);
  // Drawn that way: each row's buttons share a top, left to right 4 points apart.
  float last_top = -1.0f;
  for (const std::vector<Tool>& row : rows) {
    const auto first = h.find(label(*h.f.app, row.front()));
    ASSERT_TRUE(first) << label(*h.f.app, row.front());
    EXPECT_GT(first->min.y, last_top);
    last_top = first->min.y;
    for (size_t i = 1; i < row.size(); ++i) {
      const auto prev = h.find(label(*h.f.app, row[i - 1]));
      const auto c = h.find(label(*h.f.app, row[i]));
      ASSERT_TRUE(prev && c);
      EXPECT_FLOAT_EQ(c->min.y, first->min.y);
      EXPECT_FLOAT_EQ(c->min.x - prev->max.x, 4.0f);
    }
  }
}

TEST(ToolsPanel, ButtonsFillTheRowButStayAtLeast34Wide) {
  struct Case {
    float available;
    float width;
  };
  for (const Case c : {Case{600.0f, 116.8f}, Case{186.0f, 34.0f}, Case{120.0f, 34.0f}, Case{0.0f, 34.0f}}) {
    EXPECT_FLOAT_EQ(tools_panel::tab_button_width(c.available), c.width) << c.available;
  }
  for (float width : {300.0f, 150.0f}) {
    TabHarness h(width);
    h.frame();
    const auto b = h.find(label(*h.f.app, Tool::Raise));
    ASSERT_TRUE(b);
    const float avail = ImGui::FindWindowByName("harness")->ContentRegionRect.GetWidth();
    EXPECT_NEAR(b->max.x - b->min.x, std::max((avail - 16.0f) / 5.0f, 34.0f), 0.5f) << width;
    EXPECT_FLOAT_EQ(b->max.y - b->min.y, 34.0f);
  }
}

TEST(ToolsPanel, DescriptionFillsInTheBindingsAndIsEmptyForNoTool) {
  test::AppFixture f;
  EXPECT_EQ(tools_panel::description(*f.app, Tool::Raise),
            "Left Click = raise the terrain, Right Click = lower the terrain");
  EXPECT_EQ(tools_panel::description(*f.app, Tool::Flatten), "Levels terrain to the height of the first point clicked.");
  EXPECT_EQ(tools_panel::description(*f.app, Tool::None), "");
  EXPECT_EQ(tools_panel::tooltip(*f.app, Tool::Hand), "Pan the view");
}

TEST(ToolsPanel, DescriptionLineShowsOnlyWithATool) {
  for (Tool tool : {Tool::Raise, Tool::None}) {
    TabHarness h;
    h.f.app->tools.tool = tool;
    h.frame();
    // The description is a label under the last row: the tab's content ends lower with it.
    const ImGuiWindow* child = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
      if (std::string_view(w->Name).find("##tools_tab") != std::string_view::npos) child = w;
    }
    ASSERT_TRUE(child);
    const auto last = h.find(label(*h.f.app, Tool::Overlay));
    ASSERT_TRUE(last);
    const float below = child->DC.CursorMaxPos.y - last->max.y;
    if (tool == Tool::None) {
      EXPECT_LT(below, 1.0f);
    } else {
      EXPECT_GT(below, 6.0f + ImGui::GetTextLineHeight());
    }
  }
}

TEST(ToolsPanel, FloatingPalettesHaveTheirOwnIdsAndSit8PointsInsideTheirViews) {
  OverlayHarness h;
  h.frame();
  EXPECT_NE(tools_panel::overlay_id(ViewKind::TwoD), tools_panel::overlay_id(ViewKind::ThreeD));
  size_t palettes = 0;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    const std::string_view name(w->Name);
    palettes += name.find(tools_panel::overlay_id(ViewKind::TwoD)) != std::string_view::npos;
    palettes += name.find(tools_panel::overlay_id(ViewKind::ThreeD)) != std::string_view::npos;
  }
  EXPECT_EQ(palettes, 2u);
  // Every tool in both, the first group's first button after the margin, the label cell and a gap.
  for (const ToolDef& def : tool_defs()) EXPECT_EQ(h.count(label(*h.f.app, tool_of(*def.tool))), 2u) << def.id;
  // The labels' column is 54 points, or wider where the language's widest group label needs it.
  float widest = 0.0f;
  for (const char* key : {"tool.group_general", "tool.group_sculpt", "tool.group_paint", "tool.group_schematics",
                          "tool.group_fluids", "tool.group_measure"}) {
    widest = std::max(widest, ImGui::CalcTextSize(h.f.app->locale.get(key).str().c_str()).x);
  }
  const float column = std::max(54.0f, std::ceil(widest) + 2.0f);
  for (auto [nth, min] : {std::pair{size_t{0}, h.a_min}, std::pair{size_t{1}, h.b_min}}) {
    const auto hand = h.find(label(*h.f.app, Tool::Hand), nth);
    const auto raise = h.find(label(*h.f.app, Tool::Raise), nth);
    ASSERT_TRUE(hand && raise);
    EXPECT_FLOAT_EQ(hand->min.x, min.x + 8.0f + 4.0f + column + 3.0f);
    EXPECT_FLOAT_EQ(hand->min.y, min.y + 8.0f + 4.0f);
    EXPECT_FLOAT_EQ(hand->max.x - hand->min.x, 28.0f);
    EXPECT_FLOAT_EQ(raise->min.y - hand->max.y, 3.0f) << "Sculpt is the second row";
  }
  // A view too small for it keeps the palette inside: its buttons past the edge are clipped away.
  h.a_max = ImVec2(h.a_min.x + 100.0f, h.a_min.y + 60.0f);
  h.frame();
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (std::string_view(w->Name).find(tools_panel::overlay_id(ViewKind::TwoD)) == std::string_view::npos) continue;
    EXPECT_LE(w->Pos.x + w->Size.x, h.a_max.x);
    EXPECT_LE(w->Pos.y + w->Size.y, h.a_max.y);
  }
}

// A click on the named button of the Tools tab (`tab`) or of the 3D view's floating palette.
bool click_tool(ViewHarness& h, Tool tool, int button, bool tab) {
  return h.click(label(*h.f.app, tool), button, tab ? 0 : 1);
}

TEST(ToolsPanel, ClickRuleIsTheSameInBothPalettesAndTheToolCommands) {
  struct Case {
    const char* name;
    Tool before;
    Tool clicked;
    int button;
    Tool after;
    bool global_paint_asked;
  };
  const Case cases[] = {
      {"primary picks", Tool::Hand, Tool::Raise, 0, Tool::Raise, false},
      {"primary on the current tool keeps it", Tool::Raise, Tool::Raise, 0, Tool::Raise, false},
      {"global painter only asks", Tool::Smooth, Tool::GlobalPainter, 0, Tool::Smooth, true},
      {"secondary on the current tool drops it", Tool::Ruler, Tool::Ruler, 1, Tool::None, false},
      {"secondary on another tool does nothing", Tool::Ruler, Tool::Raise, 1, Tool::Ruler, false},
  };
  for (const Case& c : cases) {
    for (int where = 0; where < 3; ++where) {  // the Tools tab, the floating palette, the command
      ViewHarness h;
      QuarrendApp& app = *h.f.app;
      h.draw = [&] {
        tools_panel::draw_tools_panel(app.tools, app, app.ui_textures);
        tools_panel::draw_tools_overlay(app.tools, app, app.ui_textures, ImVec2(500, 400), ImVec2(890, 650),
                                        ViewKind::ThreeD);
      };
      app.tools.tool = c.before;
      if (where == 2) {
        if (c.button != 0) continue;  // commands have no secondary click
        app.run_command(h.f.host, Command::tool(tool_number(c.clicked)));
      } else {
        ASSERT_TRUE(click_tool(h, c.clicked, c.button, where == 0)) << c.name;
      }
      EXPECT_EQ(app.tools.tool, c.after) << c.name << " in " << where;
      EXPECT_EQ(app.dialogs.global_paint_confirm, c.global_paint_asked) << c.name << " in " << where;
    }
  }
}

TEST(ToolsPanel, AnnotationsMakeTheColoursLayerActive) {
  test::AppFixture f;
  f.app->options.annotation_color = 4;
  f.app->select_tool(tool_no::kAnnotation);
  EXPECT_EQ(f.app->tools.tool, Tool::Annotation);
  EXPECT_EQ(f.app->tools.active_layer, ActiveLayer(active::Stack{core::LayerKind::Annotation, 5}));
}

TEST(ToolsPanel, PlacingAsksTheLibraryOnlyWithoutASchematic) {
  for (bool chosen : {false, true}) {
    ToolsState tools;
    test::AppFixture f;
    if (chosen) tools.place_schematic = 0;
    const tools::Selected asked = tools::select_tool(tools, *f.app, Tool::PlaceObject);
    EXPECT_EQ(tools.tool, Tool::PlaceObject);
    EXPECT_EQ(asked, chosen ? tools::Selected::Done : tools::Selected::OpenLibrary);
    EXPECT_EQ(tools.library_for_placing, !chosen);
  }
}

TEST(ToolsPanel, IconsExistForEveryToolAndNoneForNoTool) {
  ViewHarness h;
  h.frame();
  for (const ToolDef& def : tool_defs()) {
    EXPECT_TRUE(tools_panel::tool_icon(h.f.app->ui_textures, tool_of(*def.tool))) << def.icon;
  }
  EXPECT_FALSE(tools_panel::tool_icon(h.f.app->ui_textures, Tool::None));
  EXPECT_FALSE(tools_panel::tool_icon(nullptr, Tool::Raise));
}

}  // namespace
}  // namespace quarrend::app
