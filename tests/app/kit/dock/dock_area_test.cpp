// The application's dock step headless: show options applied to the arrangement, panels that
// come back where they were, detaching and docking back, the first-person view's request, and
// layout.json written when it changes and read at the next start.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/quarrend_app.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

const dock::Leaf* leaf_of(const dock::DockState& d, Tab tab) {
  const std::optional<dock::Location> at = d.find(tab);
  return at ? d.tree(at->surface)->leaf(at->node) : nullptr;
}

void all_panels_on(Options& o) {
  o.show_tools_panel = o.show_render_settings = o.show_3d_view = o.show_fov_view = o.show_minimap =
      o.show_nodes_panel = true;
}

std::filesystem::path layout_path(const test::AppFixture& f) { return f.data_folder() / "layout.json"; }

TEST(DockArea, FirstFrameWithAllOptionsOnPutsRenderOptionsBesideTools) {
  test::AppFixture f;
  all_panels_on(f.app->options);
  f.frame();
  const dock::DockState& d = *f.app->dock_area.dock;
  EXPECT_EQ(d.tree(0)->leaf(3)->tabs, (std::vector<Tab>{Tab::Tools, Tab::RenderSettings}));
  for (Tab tab : dock::kAllTabs) EXPECT_TRUE(d.contains(tab)) << dock::tab_name(tab);
  dock::DockState expected = dock::default_dock_layout();
  expected.tree(0)->append(3, Tab::RenderSettings);
  EXPECT_EQ(d.tree(0)->nodes.size(), expected.tree(0)->nodes.size());
  for (uint64_t n = 0; n < expected.tree(0)->nodes.size(); ++n) {
    if (const dock::Leaf* l = expected.tree(0)->leaf(n)) {
      EXPECT_EQ(d.tree(0)->leaf(n)->tabs, l->tabs) << n;
    }
  }
}

TEST(DockArea, ToolsOffRemovesItsLeafAndRenderOptionsGoesToTheFirstLeaf) {
  test::AppFixture f;
  all_panels_on(f.app->options);
  f.app->options.show_tools_panel = false;
  f.frame();
  const dock::DockState& d = *f.app->dock_area.dock;
  EXPECT_FALSE(d.contains(Tab::Tools));
  EXPECT_EQ(d.tree(0)->leaf(1)->tabs, (std::vector<Tab>{Tab::Layers, Tab::RenderSettings}));
}

TEST(DockArea, HiddenViewReturnsToTheLeafItLeftAsItsLastActiveTab) {
  test::AppFixture f;
  f.frame();
  f.app->options.show_3d_view = false;
  f.frame();
  EXPECT_FALSE(f.app->dock_area.dock->contains(Tab::View3D));
  f.app->options.show_3d_view = true;
  f.frame();
  const dock::Leaf* views = leaf_of(*f.app->dock_area.dock, Tab::View3D);
  ASSERT_NE(views, nullptr);
  EXPECT_EQ(views->tabs, (std::vector<Tab>{Tab::View2D, Tab::ViewFov, Tab::View3D}));
  EXPECT_EQ(views->active, 2u);
  EXPECT_TRUE(f.app->dock_area.tab_locations.empty());
}

TEST(DockArea, HiddenViewWhoseLeafVanishedGoesToTheFocusedElseTheFirstLeaf) {
  for (const bool focused : {true, false}) {
    test::AppFixture f;
    f.frame();
    f.app->options.show_minimap = false;  // alone in its leaf: the leaf goes with it
    f.frame();
    dock::DockState& d = *f.app->dock_area.dock;
    const std::optional<dock::Location> brushes = d.find(Tab::Brushes);
    if (focused) {
      d.set_focus(0, brushes->node);
    } else {
      d.focused_surface.reset();
      d.main_tree().focused_node.reset();
    }
    f.app->options.show_minimap = true;
    f.frame();
    const dock::Leaf* now = leaf_of(*f.app->dock_area.dock, Tab::MiniMap);
    ASSERT_NE(now, nullptr);
    const Tab neighbour = focused ? Tab::Brushes : Tab::Layers;
    EXPECT_EQ(now->tabs.front(), neighbour) << "focused " << focused;
    EXPECT_EQ(now->tabs.back(), Tab::MiniMap);
  }
}

TEST(DockArea, ToolsAlwaysReturnsAsANewLeafAboveLayers) {
  test::AppFixture f;
  f.app->options.show_tools_panel = true;
  f.frame();
  dock::DockState& d = *f.app->dock_area.dock;
  d.remove(*d.find(Tab::Tools));  // the user moved Tools beside Brushes
  d.tree(0)->append(d.find(Tab::Brushes)->node, Tab::Tools);
  f.app->options.show_tools_panel = false;
  f.frame();
  f.app->options.show_tools_panel = true;
  f.frame();
  const dock::Tree& t = *f.app->dock_area.dock->tree(0);
  ASSERT_NE(dock::as_split(t.nodes[1]), nullptr);
  EXPECT_FALSE(dock::is_horizontal(t.nodes[1]));
  EXPECT_EQ(dock::as_split(t.nodes[1])->fraction, 0.55f);
  EXPECT_EQ(t.leaf(3)->tabs, std::vector<Tab>{Tab::Tools});
  EXPECT_EQ(t.leaf(4)->tabs, std::vector<Tab>{Tab::Layers});
}

TEST(DockArea, DetachingTwiceLeavesOneEntry) {
  test::AppFixture f;
  f.frame();
  f.app->dock_area.pending_detach = Tab::MiniMap;
  f.frame();
  f.app->dock_area.pending_detach = Tab::MiniMap;
  f.frame();
  EXPECT_EQ(f.app->dock_area.ejected, (std::vector<dock::EjectedEntry>{{Tab::MiniMap, 0, 14, 0}}));
  EXPECT_FALSE(f.app->dock_area.dock->contains(Tab::MiniMap));
  EXPECT_FALSE(f.app->dock_area.pending_detach);
  ImGuiWindow* window = ImGui::FindWindowByName("###ejected_MiniMap");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Active);
  EXPECT_EQ(std::string(window->Name).substr(0, 21), "Quarrend - Mini-map##");
  EXPECT_EQ(window->Size.x, 760.0f);
  EXPECT_EQ(window->Size.y, 540.0f);
}

TEST(DockArea, ClosingADetachedWindowDocksThePanelBack) {
  test::AppFixture f;
  f.frame();
  f.app->dock_area.pending_detach = Tab::ViewFov;
  f.frame();
  f.frame();
  ImGuiWindow* window = ImGui::FindWindowByName("###ejected_ViewFov");
  ASSERT_NE(window, nullptr);
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImRect bar = window->TitleBarRect();
  const ImVec2 close(bar.Max.x - style.FramePadding.x - ImGui::GetFontSize() * 0.5f, bar.GetCenter().y);
  f.gui.io().MousePos = close;
  f.frame();
  f.gui.io().MouseDown[0] = true;
  f.frame();
  f.gui.io().MouseDown[0] = false;
  f.frame();
  EXPECT_TRUE(f.app->dock_area.ejected.empty());
  // Its leaf still exists (the views' leaf), so it returns there as the last tab.
  const dock::Leaf* views = leaf_of(*f.app->dock_area.dock, Tab::ViewFov);
  ASSERT_NE(views, nullptr);
  EXPECT_EQ(views->tabs, (std::vector<Tab>{Tab::View3D, Tab::View2D, Tab::ViewFov}));
  EXPECT_EQ(views->active, 2u);
}

TEST(DockArea, DockBackWithAStaleLeafUsesTheFocusedLeaf) {
  test::AppFixture f;
  f.frame();
  f.app->dock_area.ejected.push_back(dock::EjectedEntry{Tab::Scripts, 0, 999, 0});
  f.app->dock_area.dock->remove(*f.app->dock_area.dock->find(Tab::Scripts));
  f.app->dock_area.dock->set_focus(0, f.app->dock_area.dock->find(Tab::ToolConstraints)->node);
  f.app->dock_back(f.app->dock_area.ejected.front());
  EXPECT_TRUE(f.app->dock_area.ejected.empty());
  EXPECT_EQ(leaf_of(*f.app->dock_area.dock, Tab::Scripts)->tabs, (std::vector<Tab>{Tab::ToolConstraints, Tab::Scripts}));
}

TEST(DockArea, ResetKeepsDetachedWindowsOpen) {
  test::AppFixture f;
  f.frame();
  f.app->dock_area.pending_detach = Tab::MiniMap;
  f.frame();
  f.app->reset_layout();
  f.frame();
  EXPECT_EQ(f.app->dock_area.ejected.size(), 1u);
  EXPECT_FALSE(f.app->dock_area.dock->contains(Tab::MiniMap));
  EXPECT_TRUE(ImGui::FindWindowByName("###ejected_MiniMap")->Active);
  EXPECT_TRUE(f.app->dock_area.dock->contains(Tab::View3D)) << "the rest is the default arrangement";
}

TEST(DockArea, DockingBackAPanelTheDockAlreadyShowsAddsNoSecondTab) {
  test::AppFixture f;
  f.frame();
  f.app->dock_area.ejected.push_back(dock::EjectedEntry{Tab::Layers, 0, 4, 0});
  f.app->dock_back(f.app->dock_area.ejected.front());
  EXPECT_TRUE(f.app->dock_area.ejected.empty());
  EXPECT_EQ(leaf_of(*f.app->dock_area.dock, Tab::Layers)->tabs, std::vector<Tab>{Tab::Layers});
}

TEST(DockArea, OptionOffDropsTheDetachedWindowAndOnBringsThePanelBackIntoTheDock) {
  test::AppFixture f;
  f.frame();
  f.app->dock_area.pending_detach = Tab::View3D;
  f.frame();
  f.app->options.show_3d_view = false;
  f.frame();
  EXPECT_TRUE(f.app->dock_area.ejected.empty());
  f.app->options.show_3d_view = true;
  f.frame();
  EXPECT_TRUE(f.app->dock_area.dock->contains(Tab::View3D));
}

TEST(DockArea, FovRequestBringsTheFirstPersonViewBackOnceWithoutChangingItsOption) {
  test::AppFixture f;
  f.app->options.show_fov_view = false;
  ASSERT_TRUE(f.app->dock_area.fov_request);
  f.frame();
  EXPECT_TRUE(f.app->dock_area.dock->contains(Tab::ViewFov));
  EXPECT_FALSE(f.app->dock_area.fov_request);
  EXPECT_FALSE(f.app->options.show_fov_view);
  f.frame();
  EXPECT_FALSE(f.app->dock_area.dock->contains(Tab::ViewFov));
  f.frame();
  EXPECT_FALSE(f.app->dock_area.dock->contains(Tab::ViewFov));
}

TEST(DockArea, LayoutIsWrittenOnTheFirstFrameAndAfterwardsOnlyWhenItChanges) {
  test::AppFixture f;
  std::filesystem::create_directories(f.data_folder());
  f.frame();
  ASSERT_TRUE(std::filesystem::exists(layout_path(f)));
  f.frame();
  f.frame();
  const std::string settled = test::read_file(layout_path(f));
  EXPECT_EQ(settled, *f.app->dock_area.last_layout_json);
  std::filesystem::remove(layout_path(f));
  f.frame();
  EXPECT_FALSE(std::filesystem::exists(layout_path(f))) << "an idle frame writes nothing";
  f.gui.io().DisplaySize = ImVec2(1000, 700);
  f.frame();
  ASSERT_TRUE(std::filesystem::exists(layout_path(f))) << "a resize changes the rectangles";
  EXPECT_NE(test::read_file(layout_path(f)), settled);
}

TEST(DockArea, UnwritableDataFolderGivesNoMessage) {
  test::AppFixture f;
  const auto blocker = f.data.path() / "not_a_folder";
  test::write_file(blocker, "x");
  test::ScopedEnv xdg("XDG_DATA_HOME", blocker.string());
  const std::string status = f.app->status;
  f.frame();
  EXPECT_TRUE(f.app->dock_area.last_layout_json.has_value()) << "the attempted text is remembered";
  EXPECT_FALSE(f.app->message);
  EXPECT_TRUE(f.services->boxes.empty());
  EXPECT_EQ(f.app->status, status);
}

std::unique_ptr<QuarrendApp> restart(test::AppFixture& f) {
  return QuarrendApp::make(CreationContext{f.host, f.services, {"quarrend"}, std::nullopt, nullptr});
}

TEST(DockArea, WrittenLayoutReadsBackWithItsDetachedWindows) {
  test::AppFixture f;
  std::filesystem::create_directories(f.data_folder());
  f.frame();
  f.app->dock_area.pending_detach = Tab::Brushes;
  dock::as_split(f.app->dock_area.dock->main_tree().nodes[0])->fraction = 0.3f;
  f.frame();
  f.frame();
  const dock::DockState written = *f.app->dock_area.dock;
  const std::vector<dock::EjectedEntry> ejected = f.app->dock_area.ejected;
  f.app.reset();
  ImGui::FindWindowByName("###ejected_Brushes")->Active = false;
  std::unique_ptr<QuarrendApp> next = restart(f);
  EXPECT_EQ(*next->dock_area.dock, written);
  EXPECT_EQ(next->dock_area.ejected, ejected);
  f.app = std::move(next);
  f.frame();
  EXPECT_TRUE(ImGui::FindWindowByName("###ejected_Brushes")->Active);
}

TEST(DockArea, StoredLayoutWithoutScriptsGainsItUnlessScriptsIsDetached) {
  for (const bool detached : {false, true}) {
    test::AppFixture f;
    std::filesystem::create_directories(f.data_folder());
    dock::DockState stored = dock::default_dock_layout();
    stored.remove(*stored.find(Tab::Scripts));
    std::vector<dock::EjectedEntry> ejected;
    if (detached) ejected.push_back({Tab::Scripts, 0, 25, 1});
    test::write_file(layout_path(f), dock::layout_text(stored, ejected));
    std::unique_ptr<QuarrendApp> app = restart(f);
    EXPECT_EQ(app->dock_area.ejected, ejected);
    const std::optional<dock::Location> at = app->dock_area.dock->find(Tab::Scripts);
    if (detached) {
      EXPECT_FALSE(at);
    } else {
      ASSERT_TRUE(at);
      EXPECT_EQ(at->node, 3u) << "the first leaf";
    }
  }
}

TEST(DockArea, InvalidLayoutFileLeavesTheDefaultArrangement) {
  test::AppFixture f;
  std::filesystem::create_directories(f.data_folder());
  test::write_file(layout_path(f), R"({"dock_state":{"surfaces":[]}})");
  std::unique_ptr<QuarrendApp> app = restart(f);
  EXPECT_EQ(app->dock_area.dock->tree(0)->nodes.size(), dock::default_dock_layout().tree(0)->nodes.size());
  EXPECT_TRUE(app->dock_area.ejected.empty());
  EXPECT_FALSE(app->message);
}

}  // namespace
}  // namespace quarrend::app
