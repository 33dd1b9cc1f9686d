#include "app/panels/nodes_panel/group_library.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/panels/nodes_panel/canvas/frames_draw.hpp"
#include "app/panels/nodes_panel/editing/insert.hpp"
#include "app/kit/keymap/input_frame.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "io/project_file/node_library.hpp"
#include "support/context_fixture.hpp"

namespace quarrend::app::nodes_panel {
namespace {

namespace fs = std::filesystem;
using io::node_library::GroupEntry;

core::NodeGroup group(std::string title, uint8_t color = 0) {
  core::NodeGroup g;
  g.title = std::move(title);
  g.color = color;
  core::Node n;
  n.id = 7;
  n.pos = {20, 30};
  n.kind = core::new_node_kind(core::NodeKindIndex::Slope);
  g.nodes = {n};
  core::Frame f;
  f.id = 2;
  f.title = g.title;
  f.pos = {0, 0};
  f.size = {200, 120};
  f.members = {7};
  g.frames = {f};
  return g;
}

fs::path save(const core::NodeGroup& g) { return io::node_library::save_group(g).value(); }

TEST(GroupLibrary, InsertPointIsBesideTheVisibleCorner) {
  struct Case {
    std::array<float, 2> pan;
    float zoom;
    std::array<float, 2> want;
  };
  const std::vector<Case> cases{{{0, 0}, 1.0f, {48, 48}},
                                {{100, -50}, 2.0f, {-2, 73}},
                                {{1, 1}, 0.0f, {-52, -52}}};  // zoom below 0.01 counts as 0.01
  for (const Case& c : cases) EXPECT_EQ(library_insert_point(c.pan, c.zoom), c.want) << c.pan[0];
}

TEST(GroupLibrary, SearchIgnoresCaseBeyondAscii) {
  std::vector<GroupEntry> entries;
  for (const char* t : {"Rocky cliffs", "ÉCOLE", "dunes", "Cliff edge"}) entries.push_back({fs::path(t), group(t)});
  struct Case {
    std::string search;
    std::vector<size_t> want;
  };
  const std::vector<Case> cases{{"", {0, 1, 2, 3}}, {"CLIFF", {0, 3}}, {"école", {1}}, {"zzz", {}}, {"es", {2}}};
  for (const Case& c : cases) EXPECT_EQ(filter_groups(entries, c.search), c.want) << c.search;
}

TEST(GroupLibrary, RenameTrimsAndAnEmptyNameOnlyEndsTheEdit) {
  test::ContextFixture fx;
  AppContext& ctx = fx.ctx;
  const fs::path rocks = save(group("Rocks"));
  (void)save(group("Dunes"));
  NodesUiState ui;
  open_library_popup(ui.library);
  LibraryActions start;
  start.start_rename = rocks;
  apply_library_actions(ctx, ui, start, {0, 0}, {});
  EXPECT_EQ(ui.library.rename_target, rocks);
  EXPECT_EQ(ui.library.rename_text, "Rocks");

  commit_group_rename(ctx, ui.library, rocks, "   ");
  EXPECT_FALSE(ui.library.rename_target);
  EXPECT_TRUE(fs::exists(rocks));
  ASSERT_TRUE(ui.library.entries);
  EXPECT_EQ(ui.library.entries->size(), 2u);

  commit_group_rename(ctx, ui.library, rocks, "  Cliffs \t");
  ASSERT_EQ(ui.library.entries->size(), 2u);
  EXPECT_EQ((*ui.library.entries)[0].group.title, "Cliffs");  // rescanned, sorted by title
  EXPECT_FALSE(fs::exists(rocks));

  // A taken name fails with the library's message on the status line; the list is read again.
  commit_group_rename(ctx, ui.library, (*ui.library.entries)[0].path, "Dunes");
  EXPECT_EQ(ctx.status.rfind("Library operation failed: ", 0), 0u) << ctx.status;
  EXPECT_NE(ctx.status.find("existe deja"), std::string::npos) << ctx.status;
  EXPECT_EQ(ui.library.entries->size(), 2u);
}

TEST(GroupLibrary, DeletingErasesTheFileAndAVanishedFileIsReported) {
  test::ContextFixture fx;
  AppContext& ctx = fx.ctx;
  const fs::path rocks = save(group("Rocks"));
  NodesUiState ui;
  LibraryState& lib = ui.library;
  open_library_popup(lib);
  delete_group_file(ctx, lib, rocks);
  EXPECT_FALSE(fs::exists(rocks));
  EXPECT_TRUE(lib.entries->empty());
  ctx.status.clear();
  const fs::path dunes = save(group("Dunes"));
  open_library_popup(lib);
  fs::remove(dunes);  // gone behind the program's back
  delete_group_file(ctx, lib, dunes);
  EXPECT_EQ(ctx.status.rfind("Library operation failed: ", 0), 0u) << ctx.status;
  EXPECT_TRUE(lib.entries->empty());
}

TEST(GroupLibrary, InsertClosesThePopupAndPutsTheFrameAtThePoint) {
  test::ContextFixture fx;
  AppContext& ctx = fx.ctx;
  const fs::path rocks = save(group("Rocks"));
  NodesUiState ui;
  ui.library.open = true;
  open_library_popup(ui.library);
  LibraryActions a;
  a.insert = rocks;
  apply_library_actions(ctx, ui, a, {48, 60}, {});
  EXPECT_FALSE(ui.library.open);
  ASSERT_EQ(ctx.node_graph.frames.size(), 1u);
  EXPECT_EQ(ctx.node_graph.frames[0].pos, (std::array<float, 2>{48, 60}));
  EXPECT_EQ(ctx.node_graph.nodes.at(0).pos, (std::array<float, 2>{68, 90}));
  EXPECT_EQ(ctx.status, "1 node(s) inserted from « Rocks »");
  // A path no longer listed inserts nothing.
  ui.library.open = true;
  a.insert = fx.data.path() / "elsewhere.quarrendgrp";
  apply_library_actions(ctx, ui, a, {0, 0}, {});
  EXPECT_TRUE(ui.library.open);
  EXPECT_EQ(ctx.node_graph.frames.size(), 1u);
}

// ---- the popup drawn, driven by pointer and keys

struct PopupRig {
  test::ContextFixture fx;
  AppContext& ctx = fx.ctx;
  NodesUiState ui;
  std::vector<uint32_t> palette_colours;  // the vertex colours of the last frame

  PopupRig() { use_glfw_key_codes(fx.gui.io()); }

  void frame() {
    fx.gui.new_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(700, 600));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoSavedSettings);
    draw_library_button(ctx, ui, &fx.gui.textures(), {48, 48}, {});
    draw_library_delete_dialog(ctx, ui);
    ImGui::End();
    fx.gui.end_frame();
    palette_colours.clear();
    const ImDrawData* dd = ImGui::GetDrawData();
    for (int i = 0; dd && i < dd->CmdListsCount; ++i) {
      for (const ImDrawVert& v : dd->CmdLists[i]->VtxBuffer) palette_colours.push_back(v.col);
    }
  }
  std::optional<widgets::NamedControl> find(std::string_view label) {
    frame();
    return widgets::find_named(label);
  }
  void click_at(ImVec2 p, int button = 0) {
    fx.gui.io().MousePos = p;
    frame();
    fx.gui.io().MouseDown[button] = true;
    frame();
    fx.gui.io().MouseDown[button] = false;
    frame();
  }
  bool click(std::string_view label, int button = 0) {
    const std::optional<widgets::NamedControl> c = find(label);
    if (!c) return false;
    click_at(ImVec2((c->min.x + c->max.x) * 0.5f, (c->min.y + c->max.y) * 0.5f), button);
    return true;
  }
  // Two frames first: a field asks for the keyboard in one frame and has it two frames later.
  void type(const char* text) {
    frame();
    frame();
    fx.gui.io().AddInputCharactersUTF8(text);
    frame();
    frame();
  }
  void press_escape() {
    const int esc = fx.gui.io().KeyMap[ImGuiKey_Escape];
    fx.gui.io().KeysDown[esc] = true;
    frame();
    fx.gui.io().KeysDown[esc] = false;
    frame();
  }
  bool shows_colour(Rgb c) {
    return std::find(palette_colours.begin(), palette_colours.end(), c.u32()) != palette_colours.end();
  }
};

TEST(GroupLibraryPopup, ButtonOpensAScanAndClicksOutsideOrTheButtonClose) {
  PopupRig r;
  (void)save(group("Rocks", 9));
  ASSERT_TRUE(r.click("Frame library"));
  ASSERT_TRUE(r.ui.library.open);
  ASSERT_TRUE(r.ui.library.entries);
  EXPECT_TRUE(r.find("Rocks"));
  EXPECT_TRUE(r.shows_colour(frame_palette(7)));  // index 9 shows the last palette colour
  r.click_at(ImVec2(650, 550));
  EXPECT_FALSE(r.ui.library.open);
  EXPECT_FALSE(r.find("Rocks"));
  ASSERT_TRUE(r.click("Frame library"));
  ASSERT_TRUE(r.ui.library.open);
  ASSERT_TRUE(r.click("Frame library"));
  r.frame();
  EXPECT_FALSE(r.ui.library.open);
  EXPECT_FALSE(r.find("Rocks"));
}

TEST(GroupLibraryPopup, SearchInCapitalsAndNoMatchShowsNothing) {
  PopupRig r;
  (void)save(group("rocky cliffs"));
  (void)save(group("Dunes"));
  ASSERT_TRUE(r.click("Frame library"));
  r.type("zzz");  // the search field has the keyboard from the start
  EXPECT_EQ(r.ui.library.search, "zzz");
  EXPECT_FALSE(widgets::find_named("rocky cliffs"));
  EXPECT_FALSE(widgets::find_named("Dunes"));
  // Opening again empties the search.
  r.press_escape();
  ASSERT_FALSE(r.ui.library.open);
  ASSERT_TRUE(r.click("Frame library"));
  EXPECT_EQ(r.ui.library.search, "");
  EXPECT_TRUE(r.find("Dunes"));
  r.type("CLIFFS");
  EXPECT_TRUE(widgets::find_named("rocky cliffs"));
  EXPECT_FALSE(widgets::find_named("Dunes"));
}

TEST(GroupLibraryPopup, EscapeWhileRenamingClosesAndDropsTheEdit) {
  PopupRig r;
  const fs::path rocks = save(group("Rocks"));
  ASSERT_TRUE(r.click("Frame library"));
  ASSERT_TRUE(r.click("Rocks", 1));  // the row's menu
  ASSERT_TRUE(r.click("Rename"));
  ASSERT_EQ(r.ui.library.rename_target, rocks);
  r.ui.library.rename_text = "Cliffs";
  r.press_escape();
  EXPECT_FALSE(r.ui.library.open);
  EXPECT_FALSE(r.ui.library.rename_target);
  EXPECT_TRUE(fs::exists(rocks));
  EXPECT_EQ(io::node_library::scan_groups().at(0).group.title, "Rocks");
}

TEST(GroupLibraryPopup, DeleteAsksAndCancelKeepsTheFile) {
  PopupRig r;
  const fs::path rocks = save(group("Rocks"));
  ASSERT_TRUE(r.click("Frame library"));
  ASSERT_TRUE(r.click("Delete"));
  ASSERT_EQ(r.ui.library.delete_target, rocks);
  ASSERT_TRUE(r.click("Cancel"));
  EXPECT_FALSE(r.ui.library.delete_target);
  EXPECT_TRUE(fs::exists(rocks));
  ASSERT_TRUE(r.click("Frame library"));
  ASSERT_TRUE(r.click("Delete"));
  ASSERT_TRUE(r.click("Delete"));  // the question's own button
  EXPECT_FALSE(r.ui.library.delete_target);
  EXPECT_FALSE(fs::exists(rocks));
  EXPECT_TRUE(r.ui.library.entries->empty());
}

TEST(GroupLibraryPopup, ClickingARowClosesAndInsertsAtThePoint) {
  PopupRig r;
  (void)save(group("Rocks"));
  ASSERT_TRUE(r.click("Frame library"));
  ASSERT_TRUE(r.click("Rocks"));
  EXPECT_FALSE(r.ui.library.open);
  ASSERT_EQ(r.ctx.node_graph.frames.size(), 1u);
  EXPECT_EQ(r.ctx.node_graph.frames[0].pos, (std::array<float, 2>{48, 48}));
  EXPECT_EQ(r.ui.selected_frames, (std::set<uint32_t>{r.ctx.node_graph.frames[0].id}));
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
