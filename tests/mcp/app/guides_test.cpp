// The reference-image and history tools through the dispatcher: overlays listed, added from real
// picture files, placed and removed; the terrain history listed, undone and redone under the step
// labels the tools gave; the node-graph history with its pending change recorded first.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/agent/door/door.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "io/image/png.hpp"
#include "mcp/app/ops.hpp"
#include "app/kit/settings/settings_file.hpp"
#include "support/app_fixture.hpp"
#include "support/project_compare.hpp"
#include "support/tool_calls.hpp"

namespace quarrend::app {
namespace {

using core::json::Object;
using core::json::Value;
using test::answer_of;
using test::error_of;
using test::json_of;
using test::member;
using test::text_of;
using test::tool_args;

McpReply run(QuarrendApp& app, const std::string& tool, const Value& a = Value(Object{})) {
  return test::run_tool(app, tool, a);
}

void small_project(QuarrendApp& app, int64_t w = 32, int64_t d = 24) {
  ASSERT_EQ(error_of(run(app, "project_new", tool_args({{"width", Value(w)}, {"height", Value(d)}}))), "<success>");
}

// A 4 × 2 picture written as a PNG file in the folder.
std::filesystem::path picture_file(const test::TempDir& dir, const std::string& name = "guide.png") {
  core::image::Rgba8Image image{4, 2, std::vector<uint8_t>(4 * 2 * 4, 200)};
  const std::filesystem::path path = dir / name;
  EXPECT_TRUE(io::image::write_png_rgba8(path, image).has_value());
  return path;
}

// ---- overlay ----------------------------------------------------------------------------------

TEST(OverlayTool, WithoutArgumentsListsNoOverlays) {
  test::AppFixture f;
  const McpReply reply = run(*f.app, "overlay");
  EXPECT_EQ(json_of(reply), test::tool_args({{"overlays", Value(core::json::Array{})}}));
}

TEST(OverlayTool, AddReadsThePictureAndAppliesTheClampedPlacement) {
  test::AppFixture f;
  small_project(*f.app);
  test::TempDir dir;
  const std::filesystem::path path = picture_file(dir);
  const McpReply added = run(*f.app, "overlay",
                             tool_args({{"action", Value("add")},
                                        {"path", Value(path.string())},
                                        {"x", Value(10.5)},
                                        {"z", Value(-3)},
                                        {"blocks_per_pixel", Value(0)},
                                        {"transparency", Value(250)},
                                        {"visible", Value(false)}}));
  EXPECT_EQ(text_of(added), "Reference image 0 added.");
  ASSERT_EQ(f.app->tools.overlays.size(), 1u);
  const SavedOverlay& p = f.app->tools.overlays[0].placement;
  EXPECT_EQ(p.sx, 0.001f);
  EXPECT_EQ(p.sz, 0.001f);
  EXPECT_EQ(p.transparency, 100.0f);
  EXPECT_EQ(p.cx, 10.5f);
  EXPECT_EQ(p.cz, -3.0f);
  EXPECT_FALSE(p.visible);

  const Value listed = member(json_of(run(*f.app, "overlay", tool_args({{"action", Value("list")}}))), "overlays");
  ASSERT_EQ(listed.as_array().size(), 1u);
  const Value& row = listed.as_array()[0];
  EXPECT_EQ(member(row, "index").as_i64(), 0);
  EXPECT_EQ(member(row, "name").as_string(), "guide.png");
  EXPECT_EQ(member(row, "path").as_string(), path.string());
  EXPECT_EQ(member(row, "pixels"), Value(core::json::Array{Value(4), Value(2)}));
  EXPECT_EQ(member(member(row, "center"), "x").as_double(), 10.5);
  EXPECT_EQ(member(row, "blocks_per_pixel").as_double(), static_cast<double>(0.001f));
  EXPECT_EQ(member(row, "transparency").as_double(), 100.0);
  EXPECT_FALSE(member(row, "visible").as_bool());
  EXPECT_EQ(member(row, "rotation").as_double(), 0.0);
}

TEST(OverlayTool, SetRotationIsStoredInRadiansAndListedInDegrees) {
  test::AppFixture f;
  small_project(*f.app);
  test::TempDir dir;
  ASSERT_EQ(error_of(run(*f.app, "overlay", tool_args({{"action", Value("add")}, {"path", Value(picture_file(dir).string())}}))),
            "<success>");
  const McpReply set = run(*f.app, "overlay", tool_args({{"action", Value("set")}, {"index", Value(0)}, {"rotation", Value(90)}}));
  EXPECT_EQ(text_of(set), "Reference image 0 updated.");
  EXPECT_EQ(f.app->tools.overlays[0].placement.rot, static_cast<float>(90 * 0.017453292519943295));
  EXPECT_NEAR(f.app->tools.overlays[0].placement.rot, std::numbers::pi / 2, 1e-6);
  const Value row = member(json_of(run(*f.app, "overlay")), "overlays").as_array()[0];
  EXPECT_NEAR(member(row, "rotation").as_double(), 90.0, 1e-4);
}

// Fields the call does not name stay as they are: a picture stretched differently along x and z
// keeps both scales when only its visibility or place changes.
TEST(OverlayTool, SetLeavesTheFieldsItIsNotGivenAlone) {
  test::AppFixture f;
  small_project(*f.app);
  test::TempDir dir;
  ASSERT_EQ(error_of(run(*f.app, "overlay", tool_args({{"action", Value("add")}, {"path", Value(picture_file(dir).string())}}))),
            "<success>");
  SavedOverlay& p = f.app->tools.overlays[0].placement;
  p.sx = 2.0f;
  p.sz = 3.0f;
  p.rot = 0.3f;
  p.transparency = 40.0f;
  const SavedOverlay before = p;
  ASSERT_EQ(text_of(run(*f.app, "overlay", tool_args({{"action", Value("set")}, {"index", Value(0)}, {"visible", Value(false)}}))),
            "Reference image 0 updated.");
  SavedOverlay expected = before;
  expected.visible = false;
  EXPECT_EQ(p, expected);
  ASSERT_EQ(error_of(run(*f.app, "overlay", tool_args({{"action", Value("set")}, {"index", Value(0)}, {"blocks_per_pixel", Value(5000)}}))),
            "<success>");
  EXPECT_EQ(p.sx, 1000.0f);
  EXPECT_EQ(p.sz, 1000.0f);
  EXPECT_EQ(p.rot, 0.3f);
}

// Numbers past the float range leave placements that are not finite: the list shows them as null
// and the options file that keeps the overlays is written once, not again every frame.
TEST(OverlayTool, APlacementBeyondTheFloatRangeIsListedAsNullAndSavedOnce) {
  test::AppFixture f;
  small_project(*f.app);
  test::TempDir dir;
  ASSERT_EQ(error_of(run(*f.app, "overlay",
                         tool_args({{"action", Value("add")},
                                    {"path", Value(picture_file(dir).string())},
                                    {"x", Value(1e39)},
                                    {"rotation", Value(1e300)}}))),
            "<success>");
  const Value row = member(json_of(run(*f.app, "overlay")), "overlays").as_array()[0];
  EXPECT_TRUE(member(member(row, "center"), "x").is_null());
  EXPECT_TRUE(member(row, "rotation").is_null());
  const std::filesystem::path options = f.data_folder() / "options.json";
  f.frame();
  app::settings_file::flush();
  ASSERT_TRUE(std::filesystem::exists(options));
  ASSERT_EQ(f.app->options.image_overlays.size(), 1u);
  std::filesystem::remove(options);
  f.frame();
  f.frame();
  app::settings_file::flush();
  EXPECT_FALSE(std::filesystem::exists(options));
}

TEST(OverlayTool, RefusesBadIndicesAndActionsWithTheirTexts) {
  test::AppFixture f;
  small_project(*f.app);
  test::TempDir dir;
  ASSERT_EQ(error_of(run(*f.app, "overlay", tool_args({{"action", Value("add")}, {"path", Value(picture_file(dir).string())}}))),
            "<success>");
  const std::string index_error = "Field 'index' missing or out of range.";
  // An index of another type counts as missing, and the reply says so.
  const std::string fraction = index_error + "\nArguments not taken as given:\n- 'index': expected an integer, got a number with a fraction; treated as missing";
  const std::string text = index_error + "\nArguments not taken as given:\n- 'index': expected an integer, got a string; treated as missing";
  struct Case {
    const char* what;
    Value args;
    std::string expected;
  };
  const Case cases[] = {
      {"set, fractional index", tool_args({{"action", Value("set")}, {"index", Value(0.5)}, {"x", Value(1)}}), fraction},
      {"remove, fractional index", tool_args({{"action", Value("remove")}, {"index", Value(0.0)}}), fraction},
      {"set, no index", tool_args({{"action", Value("set")}, {"x", Value(1)}}), index_error},
      {"set, index past the list", tool_args({{"action", Value("set")}, {"index", Value(1)}}), index_error},
      {"remove, negative index", tool_args({{"action", Value("remove")}, {"index", Value(-1)}}), index_error},
      {"remove, index as text", tool_args({{"action", Value("remove")}, {"index", Value("0")}}), text},
      {"capitalised action", tool_args({{"action", Value("Add")}}), "Unknown action: Add (list, add, set or remove)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(run(*f.app, "overlay", c.args)), c.expected) << c.what;
  }
  ASSERT_EQ(f.app->tools.overlays.size(), 1u);
  EXPECT_EQ(f.app->tools.overlays[0].placement.cx, 16.0f) << "a refused set writes nothing";
}

TEST(OverlayTool, AFileThatCannotBeReadOrDecodedIsRefusedWithItsReason) {
  test::AppFixture f;
  small_project(*f.app);
  test::TempDir dir;
  const std::filesystem::path junk = dir / "notes.png";
  test::write_file(junk, "not a picture at all");
  const std::string undecodable = error_of(run(*f.app, "overlay", tool_args({{"action", Value("add")}, {"path", Value(junk.string())}})));
  EXPECT_EQ(undecodable, f.app->status);
  EXPECT_EQ(undecodable.rfind("notes.png: ", 0), 0u) << undecodable;
  EXPECT_GT(undecodable.size(), std::string("notes.png: ").size());

  const std::string missing =
      error_of(run(*f.app, "overlay", tool_args({{"action", Value("add")}, {"path", Value((dir / "absent.png").string())}})));
  EXPECT_EQ(missing.rfind("Cannot read: ", 0), 0u) << missing;
  EXPECT_EQ(error_of(run(*f.app, "overlay", tool_args({{"action", Value("add")}}))).rfind("Cannot read: ", 0), 0u);
  EXPECT_TRUE(f.app->tools.overlays.empty());
}

TEST(OverlayTool, RemoveTakesTheOverlayOutAndClearsTheSelectedOne) {
  test::AppFixture f;
  small_project(*f.app);
  test::TempDir dir;
  for (const char* name : {"a.png", "b.png", "c.png"}) {
    ASSERT_EQ(error_of(run(*f.app, "overlay", tool_args({{"action", Value("add")}, {"path", Value(picture_file(dir, name).string())}}))),
              "<success>");
  }
  f.app->tools.selected_overlay = 2;
  EXPECT_EQ(text_of(run(*f.app, "overlay", tool_args({{"action", Value("remove")}, {"index", Value(1)}}))),
            "Reference image 1 removed.");
  ASSERT_EQ(f.app->tools.overlays.size(), 2u);
  EXPECT_EQ(f.app->tools.overlays[0].name, "a.png");
  EXPECT_EQ(f.app->tools.overlays[1].name, "c.png");
  EXPECT_FALSE(f.app->tools.selected_overlay.has_value());
}

// ---- history: the terrain -----------------------------------------------------------------------

constexpr uint64_t kSquare = 6;

// Raises a square in the corner as one undo step, as a terrain tool does.
McpOutcome raise_square(const AgentDoor& door, const Value&) {
  core::TerrainProject* p = door.ctx.project_mut();
  if (!p) return mcp_busy();
  core::SparsePatch::Heights h;
  for (uint64_t z = 0; z < kSquare; ++z) {
    for (uint64_t x = 0; x < kSquare; ++x) {
      const uint64_t i = z * p->width + x;
      const float before = p->height_at(i);
      p->set_height_at(i, before + 7.0f);
      h.cells.push_back({static_cast<uint32_t>(i), before, before + 7.0f});
    }
  }
  h.rect = core::CellRect{0, 0, kSquare - 1, kSquare - 1};
  door.ctx.undo.push(core::Patch{core::SparsePatch{std::move(h)}});
  door.after_external_edit(0, 0, kSquare - 1, kSquare - 1);
  return mcp_ok("Raised the test square.\nSecond line.");
}

std::vector<int64_t> listed_ids(const Value& list) {
  std::vector<int64_t> ids;
  for (const Value& item : list.as_array()) ids.push_back(*member(item, "id").as_i64());
  return ids;
}

TEST(HistoryTool, ListGivesTheTwentyNewestStepsOfEachListNewestFirst) {
  test::AppFixture f;
  small_project(*f.app);
  for (int i = 0; i < 25; ++i) test::push_height_step(*f.app);
  const auto [undo_ids, redo_ids] = f.app->undo.step_ids();
  ASSERT_EQ(undo_ids.size(), 25u);
  const Value listed = json_of(run(*f.app, "history", tool_args({{"action", Value("list")}})));
  EXPECT_EQ(listed_ids(member(listed, "undo")),
            std::vector<int64_t>(undo_ids.begin(), undo_ids.begin() + 20));
  EXPECT_EQ(member(member(listed, "undo").as_array()[0], "label").as_string(), "edit made in the application");
  EXPECT_TRUE(member(listed, "redo").as_array().empty());
  EXPECT_EQ(member(listed, "order").as_string(), "Most recent first, 20 at most per list.");

  for (int i = 0; i < 2; ++i) ASSERT_EQ(error_of(run(*f.app, "history")), "<success>");
  const Value undone = json_of(run(*f.app, "history", tool_args({{"action", Value("list")}})));
  EXPECT_EQ(listed_ids(member(undone, "redo")), (std::vector<int64_t>{static_cast<int64_t>(undo_ids[1]),
                                                                     static_cast<int64_t>(undo_ids[0])}));
  test::push_height_step(*f.app);
  const Value after_edit = json_of(run(*f.app, "history", tool_args({{"action", Value("list")}})));
  EXPECT_TRUE(member(after_edit, "redo").as_array().empty());
}

TEST(HistoryTool, UndoAndRedoOfAToolStepAnswerItsLabelAndRestoreTheProjectBitForBit) {
  test::AppFixture f;
  small_project(*f.app);
  mcp::ScopedTool tool("tool_sculpt", raise_square);
  const core::TerrainProject before = f.app->project->clone().value();
  ASSERT_EQ(error_of(run(*f.app, "tool_sculpt")), "<success>");
  const core::TerrainProject edited = f.app->project->clone().value();
  const auto labels = f.app->agent_calls.mcp_step_labels;
  ASSERT_EQ(labels.at(*f.app->undo.last_id()), "tool_sculpt: Raised the test square.");

  EXPECT_EQ(text_of(run(*f.app, "history", tool_args({{"action", Value("undo")}}))), "Undone: tool_sculpt: Raised the test square.");
  test::expect_same_project(*f.app->project, before);
  EXPECT_EQ(text_of(run(*f.app, "history", tool_args({{"action", Value("redo")}}))), "Redone: tool_sculpt: Raised the test square.");
  test::expect_same_project(*f.app->project, edited);
  EXPECT_EQ(f.app->agent_calls.mcp_step_labels, labels) << "stepping the history names no step";
  EXPECT_EQ(error_of(run(*f.app, "history", tool_args({{"action", Value(7)}}))), "<success>") << "a non-text action undoes";
  test::expect_same_project(*f.app->project, before);
}

TEST(HistoryTool, RefusesWhatItCannotDoWithItsText) {
  test::AppFixture f;
  small_project(*f.app);
  struct Case {
    const char* what;
    Value args;
    std::string expected;
  };
  const Case cases[] = {
      {"no step to undo", Value(Object{}), "Nothing to undo."},
      {"no step to redo", tool_args({{"action", Value("redo")}}), "Nothing to redo."},
      {"unknown terrain action", tool_args({{"action", Value("Undo")}}), "Unknown action: Undo (undo, redo or list)"},
      {"graph, nothing to undo", tool_args({{"target", Value("nodes")}}), "Nothing to undo in the graph."},
      {"graph, nothing to redo", tool_args({{"target", Value("nodes")}, {"action", Value("redo")}}), "Nothing to redo in the graph."},
      {"graph, list", tool_args({{"target", Value("nodes")}, {"action", Value("list")}}), "Unknown action: list (undo or redo)"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(run(*f.app, "history", c.args)), c.expected) << c.what;
}

TEST(HistoryTool, AProjectAJobSharesAnswersBusyAndKeepsTheHistory) {
  test::AppFixture f;
  small_project(*f.app);
  test::push_height_step(*f.app);
  const std::shared_ptr<const core::TerrainProject> job = f.app->project;
  EXPECT_EQ(error_of(run(*f.app, "history")), kRetryText);
  EXPECT_EQ(f.app->undo.undo_count(), 1u);
  EXPECT_EQ(f.app->undo.redo_count(), 0u);
}

TEST(HistoryTool, ATargetOtherThanNodesWrittenExactlyActsOnTheTerrain) {
  test::AppFixture f;
  small_project(*f.app);
  const float before = test::push_height_step(*f.app);
  EXPECT_EQ(text_of(run(*f.app, "history", tool_args({{"target", Value("Nodes")}}))), "Undone: edit made in the application.");
  EXPECT_EQ(f.app->project->height_at(0), before);
}

// ---- history: the node graph --------------------------------------------------------------------

uint32_t add_node(QuarrendApp& app) {
  core::Node n;
  n.kind = core::new_node_kind(core::NodeKindIndex::Altitude);
  return *app.node_graph.add_node_copy(n, {0, 0});
}

TEST(HistoryTool, ARefusedGraphActionStillRecordsThePendingChange) {
  test::AppFixture f;
  small_project(*f.app);
  capture_node_undo(f.app->nodes_ui, f.app->node_graph);  // the baseline: an empty graph
  add_node(*f.app);
  EXPECT_EQ(error_of(run(*f.app, "history", tool_args({{"target", Value("nodes")}, {"action", Value("list")}}))),
            "Unknown action: list (undo or redo)");
  ASSERT_EQ(f.app->nodes_ui.undo.size(), 1u);
  EXPECT_TRUE(f.app->nodes_ui.undo.undo_stack[0].graph.nodes.empty());
  EXPECT_EQ(f.app->node_graph.nodes.size(), 1u);
}

TEST(HistoryTool, GraphUndoAndRedoStepThePendingChange) {
  test::AppFixture f;
  small_project(*f.app);
  capture_node_undo(f.app->nodes_ui, f.app->node_graph);
  add_node(*f.app);
  EXPECT_EQ(text_of(run(*f.app, "history", tool_args({{"target", Value("nodes")}}))), "Graph undo applied.");
  EXPECT_TRUE(f.app->node_graph.nodes.empty());
  EXPECT_EQ(text_of(run(*f.app, "history", tool_args({{"target", Value("nodes")}, {"action", Value("redo")}}))),
            "Graph redo applied.");
  EXPECT_EQ(f.app->node_graph.nodes.size(), 1u);
  EXPECT_EQ(f.app->undo.undo_count(), 0u) << "the graph's steps leave the terrain history alone";
}

}  // namespace
}  // namespace quarrend::app
