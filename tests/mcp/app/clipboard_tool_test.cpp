// The agent's clipboard tool through the dispatcher: copies into the editor's clipboard with their
// scopes and the selection as mask, pastes with scale, rotation and clipping, a move that writes
// its whole footprint beside a constrained paste that writes passing cells only, one undo step per
// paste or move that the history tool and the user's undo take back bit for bit, the refusals,
// the busy answer, a float the user holds, and dense and paged projects giving the same cells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/map_tools/select_tool/float_content.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/edit/clipboard/clipboard.hpp"
#include "support/app_fixture.hpp"
#include "support/project_compare.hpp"
#include "support/tool_calls.hpp"

namespace quarrend::app {
namespace {

using core::json::Value;
using test::answer_of;
using test::error_of;
using test::text_of;

constexpr uint64_t kWidth = 40, kDepth = 32;
constexpr float kRaised = 100.0f;
// The raised block copied by most tests: 10 × 4 cells at the map's corner.
constexpr uint64_t kBlockX1 = 9, kBlockZ1 = 3;

McpReply run(QuarrendApp& app, std::string_view json) { return test::run(app, "clipboard", json); }

bool in_square(uint64_t x, uint64_t z) { return x >= 30 && x <= 39 && z >= 22 && z <= 31; }

float ground(uint64_t x, uint64_t z) { return 60.0f + static_cast<float>((x * 7 + z * 3) % 5); }

// Uneven ground with the raised block at (0..9, 0..3) and a raised 10 × 10 square at
// (30..39, 22..31); materials vary by cell.
void block_project(QuarrendApp& app, uint64_t w = kWidth, uint64_t d = kDepth) {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(w, d).value());
  for (uint64_t z = 0; z < d; ++z) {
    for (uint64_t x = 0; x < w; ++x) {
      const bool block = x <= kBlockX1 && z <= kBlockZ1;
      const bool square = in_square(x, z);
      p->set_height_at(x + z * w, block || square ? kRaised : ground(x, z));
      p->set_surface_at(x + z * w, static_cast<uint8_t>((x + z) % 4));
    }
  }
  app.replace_project(std::move(p));
  app.undo.clear();
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The cells at the raised height (give or take the resampling's rounding) outside both raised
// sources: what a paste of them wrote.
struct Footprint {
  uint64_t count = 0;
  core::CellRect box{UINT64_MAX, UINT64_MAX, 0, 0};
  bool operator==(const Footprint&) const = default;
};
Footprint footprint(const core::TerrainProject& p) {
  Footprint f;
  for (uint64_t z = 0; z < p.depth; ++z) {
    for (uint64_t x = 0; x < p.width; ++x) {
      const bool source = (x <= kBlockX1 && z <= kBlockZ1) || in_square(x, z);
      if (source || !(p.height_at(x + z * p.width) > kRaised - 1.0f)) continue;
      ++f.count;
      f.box = {std::min(f.box.x0, x), std::min(f.box.z0, z), std::max(f.box.x1, x), std::max(f.box.z1, z)};
    }
  }
  return f;
}
Footprint full(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) {
  return Footprint{(x1 - x0 + 1) * (z1 - z0 + 1), core::CellRect{x0, z0, x1, z1}};
}

// ---- copy ---------------------------------------------------------------------------------------

TEST(ClipboardTool, CopyTakesTheClampedRectangleMaskedByTheSelection) {
  struct Case {
    const char* what;
    const char* selection;  // "" for none
    const char* copy;
    std::string reply;
    size_t masked;  // cells of the copy's mask
  };
  const Case cases[] = {
      {"no arguments: the whole map", "", "{}", "Copied: 40 × 32 cells.", 40 * 32},
      {"swapped corners beyond the map", "", R"({"x0": 50, "x1": -3, "z0": 5, "z1": 4})", "Copied: 40 × 2 cells.", 80},
      {"a selection masks the copy", R"({"x0": 2, "z0": 2, "x1": 3, "z1": 3})", R"({"x0": 0, "z0": 0, "x1": 5, "z1": 5})",
       "Copied: 6 × 6 cells.", 4},
      {"an empty selection masks nothing", R"({"action": "clear"})", R"({"x1": 5, "z1": 5})", "Copied: 6 × 6 cells.", 36},
  };
  for (const Case& c : cases) {
    test::AppFixture f;
    block_project(*f.app);
    if (*c.selection) {
      ASSERT_EQ(error_of(test::run(*f.app, "selection", c.selection)), "<success>") << c.what;
    }
    const uint64_t selection_revision = f.app->selection_revision;
    EXPECT_EQ(text_of(run(*f.app, c.copy)), c.reply) << c.what;
    const auto& copy = f.app->tools.content.clipboard;
    ASSERT_NE(copy, nullptr) << c.what;
    EXPECT_EQ(static_cast<size_t>(std::count(copy->mask.begin(), copy->mask.end(), true)), c.masked) << c.what;
    EXPECT_TRUE(copy->heights && copy->materials && copy->water && copy->biomes) << c.what << ": the scope is all";
    EXPECT_EQ(f.app->undo.undo_count(), 0u) << c.what << ": a copy makes no step";
    EXPECT_EQ(f.app->selection_revision, selection_revision) << c.what;
  }
  // The selected cells are the ones the mask keeps.
  test::AppFixture f;
  block_project(*f.app);
  ASSERT_EQ(error_of(test::run(*f.app, "selection", R"({"x0": 2, "z0": 2, "x1": 3, "z1": 3})")), "<success>");
  ASSERT_EQ(error_of(run(*f.app, R"({"x0": 1, "z0": 1, "x1": 4, "z1": 4})")), "<success>");
  const std::vector<bool>& mask = f.app->tools.content.clipboard->mask;
  for (size_t k = 0; k < mask.size(); ++k) {
    const size_t x = k % 4, z = k / 4;
    EXPECT_EQ(mask[k], x >= 1 && x <= 2 && z >= 1 && z <= 2) << k;
  }
}

TEST(ClipboardTool, ScopesNameWhatTheCopyTakes) {
  test::AppFixture f;
  block_project(*f.app);
  core::TerrainProject& p = *f.app->project_mut();
  p.set_biome_at(5, 255);
  // Heights and material 3 only.
  ASSERT_EQ(text_of(run(*f.app, R"({"x1": 7, "z1": 0, "scope": ["height", {"scope": "material", "id": 3}]})")),
            "Copied: 8 × 1 cells.");
  auto copy = f.app->tools.content.clipboard;
  ASSERT_TRUE(copy->heights && copy->materials);
  EXPECT_FALSE(copy->water || copy->biomes);
  EXPECT_TRUE(copy->layers.empty());
  for (size_t x = 0; x < 8; ++x) {
    EXPECT_EQ((*copy->materials)[x], x % 4 == 3 ? std::optional<uint8_t>(3) : std::nullopt) << x;
  }
  // Ids are clamped into 0..255: 300 names biome 255, −5 biome 0.
  struct Case {
    const char* json;
    std::vector<std::optional<uint8_t>> biomes;
  };
  const std::optional<uint8_t> none;
  const Case cases[] = {
      {R"({"x1": 7, "z1": 0, "scope": "biome", "id": 300})", {none, none, none, none, none, 255, none, none}},
      {R"({"x1": 7, "z1": 0, "scope": [{"scope": "biome", "id": -5}]})", {0, 0, 0, 0, 0, none, 0, 0}},
      {R"({"x1": 7, "z1": 0, "scope": "biome", "id": 255.0})", {0, 0, 0, 0, 0, none, 0, 0}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(error_of(run(*f.app, c.json)), "<success>") << c.json;
    copy = f.app->tools.content.clipboard;
    ASSERT_TRUE(copy->biomes) << c.json;
    EXPECT_EQ(*copy->biomes, c.biomes) << c.json;
    EXPECT_FALSE(copy->heights) << c.json;
  }
}

// ---- refusals -----------------------------------------------------------------------------------

TEST(ClipboardTool, RefusalsAnswerTheirTextAndChangeNothing) {
  struct Case {
    const char* json;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"action": "Copy"})", "Unknown action: Copy (copy, paste or move)"},
      {R"({"scope": [{"id": 2}]})", "Unknown scope: "},
      {R"({"scope": ["height", "heights", "bogus"]})", "Unknown scope: heights"},
      {R"({"scope": "Height"})", "Unknown scope: Height"},
      {R"({"action": "move", "scope": "sand"})", "Unknown scope: sand"},
      {R"({"action": "paste", "height_mode": "Merge"})", "Unknown height_mode: Merge (merge, absolute or additive)"},
      {R"({"action": "move", "height_mode": "blend"})", "Unknown height_mode: blend (merge, absolute or additive)"},
  };
  for (const Case& c : cases) {
    test::AppFixture f;
    block_project(*f.app);
    ASSERT_EQ(error_of(run(*f.app, R"({"x1": 3, "z1": 3})")), "<success>");
    const auto held = f.app->tools.content.clipboard;
    const core::TerrainProject before = f.app->project->clone().value();
    EXPECT_EQ(error_of(run(*f.app, c.json)), c.expected) << c.json;
    EXPECT_EQ(f.app->tools.content.clipboard, held) << c.json;
    test::expect_same_project(*f.app->project, before);
    EXPECT_EQ(f.app->undo.undo_count(), 0u) << c.json;
    EXPECT_FALSE(f.app->undo.capturing()) << c.json;
  }
  test::AppFixture f;
  block_project(*f.app);
  EXPECT_EQ(error_of(run(*f.app, R"({"action": "paste"})")), "The clipboard is empty.");
  ASSERT_EQ(error_of(run(*f.app, "{}")), "<success>");
  const std::string bad = error_of(run(*f.app, R"({"action": "paste", "constraints": null})"));
  EXPECT_TRUE(bad.starts_with("Invalid 'constraints': ")) << bad;
  EXPECT_EQ(f.app->undo.undo_count(), 0u);
}

// ---- paste --------------------------------------------------------------------------------------

TEST(ClipboardTool, PasteLandsItsLowCornerOnTheCellWithScaleRotationAndClipping) {
  struct Case {
    const char* what;
    const char* copy;
    const char* paste;
    std::string reply;
    std::optional<Footprint> written;  // none: the reply alone is checked
    uint64_t steps = 1;
  };
  const char* block = R"({"x1": 9, "z1": 3})";
  const char* square = R"({"x0": 30, "x1": 39, "z0": 22, "z1": 31})";
  const Case cases[] = {
      {"as copied", block, R"({"x": 2, "z": 5})", "Pasted on 2..11 × 5..8 (10 × 4 source cells).", full(2, 5, 11, 8)},
      // A 0.5 × 0.2 footprint holds no cell's centre: nothing is written, so there is no step.
      {"scale 0 is taken as 0.05", block, R"({"x": 2, "z": 5, "scale": 0})", "Pasted on 2..2 × 5..5 (10 × 4 source cells).",
       std::nullopt, 0},
      {"scale 2 with scale_z 1 doubles only x", block, R"({"x": 2, "z": 5, "scale": 2, "scale_z": 1})",
       "Pasted on 2..21 × 5..8 (10 × 4 source cells).", full(2, 5, 21, 8)},
      {"a quarter turn", block, R"({"x": 2, "z": 5, "rotation": 90})", "Pasted on 2..5 × 5..14 (10 × 4 source cells).",
       full(2, 5, 5, 14)},
      {"90.005 degrees is a quarter turn", block, R"({"x": 2, "z": 5, "rotation": 90.005})",
       "Pasted on 2..5 × 5..14 (10 × 4 source cells).", full(2, 5, 5, 14)},
      {"three quarter turns the other way", block, R"({"x": 2, "z": 5, "rotation": -270})",
       "Pasted on 2..5 × 5..14 (10 × 4 source cells).", full(2, 5, 5, 14)},
      {"clipped at the last column", block, R"({"x": 36, "z": 5})", "Pasted on 36..39 × 5..8 (10 × 4 source cells).",
       full(36, 5, 39, 8)},
      {"a corner beyond the map is clamped into it", block, R"({"x": 400, "z": -7})",
       "Pasted on 39..39 × 0..3 (10 × 4 source cells).", std::nullopt},
      {"45 degrees: √2 times the side", square, R"({"x": 5, "z": 12, "rotation": 45})",
       "Pasted on 5..19 × 12..26 (10 × 10 source cells).", std::nullopt},
      {"a rotation of many turns", block, R"({"x": 2, "z": 5, "rotation": 1e300})", "", std::nullopt},
  };
  for (const Case& c : cases) {
    test::AppFixture f;
    block_project(*f.app);
    ASSERT_EQ(error_of(run(*f.app, c.copy)), "<success>") << c.what;
    const auto copy = f.app->tools.content.clipboard;
    const std::string paste = std::string(c.paste).insert(1, R"("action": "paste", "height_mode": "absolute", )");
    const McpReply reply = run(*f.app, paste);
    if (c.reply.empty()) {
      EXPECT_TRUE(text_of(reply).starts_with("Pasted on ")) << c.what << ": " << answer_of(reply);
    } else {
      EXPECT_EQ(text_of(reply), c.reply) << c.what;
    }
    if (c.written) {
      EXPECT_EQ(footprint(*f.app->project), *c.written) << c.what;
    }
    EXPECT_EQ(f.app->undo.undo_count(), c.steps) << c.what << ": a paste is one step";
    EXPECT_EQ(f.app->tools.content.clipboard, copy) << c.what << ": the clipboard is kept for the next paste";
  }
}

// The target row (20..29, 20..23) alternates low (passing "below 60") and high columns.
void striped_target(QuarrendApp& app) {
  core::TerrainProject& p = *app.project_mut();
  for (uint64_t z = 20; z <= 23; ++z) {
    for (uint64_t x = 20; x <= 29; ++x) p.set_height_at(x + z * p.width, x % 2 == 0 ? 50.0f : 70.0f);
  }
  app.undo.clear();
}

TEST(ClipboardTool, AMoveWritesItsWholeFootprintWhereAConstrainedPasteWritesPassingCells) {
  const std::string where = R"("x": 20, "z": 20, "height_mode": "absolute", )"
                            R"("constraints": {"logic": "All", "rows": [{"Altitude": {"min": 0, "max": 59}}]})";
  for (const bool move : {false, true}) {
    test::AppFixture f;
    block_project(*f.app);
    striped_target(*f.app);
    if (!move) {
      ASSERT_EQ(error_of(run(*f.app, R"({"x1": 9, "z1": 3})")), "<success>");
    }
    const auto clipboard = f.app->tools.content.clipboard;
    const std::string call = move ? R"({"action": "move", "x1": 9, "z1": 3, )" + where + "}"
                                  : R"({"action": "paste", )" + where + "}";
    EXPECT_EQ(text_of(run(*f.app, call)),
              std::string(move ? "Moved" : "Pasted") + " on 20..29 × 20..23 (10 × 4 source cells).");
    const core::TerrainProject& p = *f.app->project;
    for (uint64_t z = 20; z <= 23; ++z) {
      for (uint64_t x = 20; x <= 29; ++x) {
        const float want = move || x % 2 == 0 ? kRaised : 70.0f;
        EXPECT_EQ(p.height_at(x + z * p.width), want) << (move ? "move " : "paste ") << x << ", " << z;
      }
    }
    // The move lifts its source out (filled from the ground around it); the paste leaves it.
    EXPECT_EQ(p.height_at(4 + 1 * p.width) == kRaised, !move);
    EXPECT_EQ(f.app->tools.content.clipboard, clipboard) << "a move leaves the clipboard as it was";
    EXPECT_EQ(f.app->undo.undo_count(), 1u);
  }
}

// ---- history ------------------------------------------------------------------------------------

TEST(ClipboardTool, AMoveIsOneStepWhoseUndoRestoresSourceAndTargetBitForBit) {
  test::AppFixture f;
  block_project(*f.app);
  QuarrendApp& app = *f.app;
  const core::TerrainProject before = app.project->clone().value();
  // Overlapping source and target, rotated and scaled: the step covers both.
  ASSERT_EQ(text_of(run(app, R"({"action": "move", "x1": 9, "z1": 3, "x": 3, "z": 2, "rotation": 30, "scale": 1.5})"))
                .substr(0, 9),
            "Moved on ");
  const core::TerrainProject moved = app.project->clone().value();
  ASSERT_EQ(app.undo.undo_count(), 1u);
  EXPECT_EQ(text_of(test::run(app, "history", R"({"action": "undo"})")).substr(0, 28), "Undone: clipboard: Moved on ");
  test::expect_same_project(*app.project, before);
  ASSERT_EQ(error_of(test::run(app, "history", R"({"action": "redo"})")), "<success>");
  test::expect_same_project(*app.project, moved);
  // The user's undo takes back the agent's step as well.
  app.undo_step();
  test::expect_same_project(*app.project, before);
}

TEST(ClipboardTool, HistoryUndoAndRedoOfAPasteKeepItsLabelAndTheUsersUndoTakesItBack) {
  test::AppFixture f;
  block_project(*f.app);
  QuarrendApp& app = *f.app;
  ASSERT_EQ(error_of(run(app, R"({"x1": 9, "z1": 3})")), "<success>");
  ASSERT_EQ(error_of(test::run(app, "selection", R"({"x1": 3, "z1": 3})")), "<success>");
  EXPECT_EQ(app.undo.undo_count(), 0u) << "copy and selection push no terrain step";
  const core::TerrainProject before = app.project->clone().value();
  ASSERT_EQ(error_of(run(app, R"({"action": "paste", "x": 12, "z": 12})")), "<success>");
  const core::TerrainProject pasted = app.project->clone().value();
  const auto labels = app.agent_calls.mcp_step_labels;
  EXPECT_EQ(labels.at(*app.undo.last_id()), "clipboard: Pasted on 12..21 × 12..15 (10 × 4 source cells).");
  EXPECT_EQ(text_of(test::run(app, "history", R"({"action": "undo"})")),
            "Undone: clipboard: Pasted on 12..21 × 12..15 (10 × 4 source cells).");
  test::expect_same_project(*app.project, before);
  EXPECT_EQ(text_of(test::run(app, "history", R"({"action": "redo"})")),
            "Redone: clipboard: Pasted on 12..21 × 12..15 (10 × 4 source cells).");
  test::expect_same_project(*app.project, pasted);
  EXPECT_EQ(app.agent_calls.mcp_step_labels, labels) << "stepping the history relabels nothing";
  app.undo_step();
  test::expect_same_project(*app.project, before);
}

// ---- busy, floats, paging -----------------------------------------------------------------------

TEST(ClipboardTool, AJobHoldingTheProjectGetsTheBusyAnswerAndTheHistoryIsUntouched) {
  const char* calls[][2] = {
      {"clipboard", R"({"action": "paste", "x": 12, "z": 12})"},
      {"clipboard", R"({"action": "move", "x1": 9, "z1": 3, "x": 12, "z": 12})"},
      {"annotation", R"({"text": "Hi"})"},
      {"annotation", R"({"action": "clear"})"},
  };
  for (const auto& [tool, json] : calls) {
    test::AppFixture f;
    block_project(*f.app);
    QuarrendApp& app = *f.app;
    ASSERT_EQ(error_of(run(app, R"({"x1": 9, "z1": 3})")), "<success>");
    test::push_height_step(app);
    const core::TerrainProject before = app.project->clone().value();
    const std::shared_ptr<const core::TerrainProject> job = app.project;
    EXPECT_EQ(error_of(test::run(app, tool, json)), kRetryText) << json;
    EXPECT_FALSE(app.undo.capturing()) << json << ": no pending capture is left";
    EXPECT_EQ(app.undo.undo_count(), 1u) << json;
    EXPECT_EQ(app.undo.redo_count(), 0u) << json;
    test::expect_same_project(*app.project, before);
  }
}

TEST(ClipboardTool, AFloatTheUserHoldsIsCancelledBeforeThePaste) {
  test::AppFixture f;
  block_project(*f.app);
  QuarrendApp& app = *f.app;
  ASSERT_EQ(error_of(run(app, R"({"x1": 9, "z1": 3})")), "<success>");
  const core::TerrainProject before = app.project->clone().value();
  ASSERT_EQ(error_of(test::run(app, "selection", R"({"x0": 30, "x1": 39, "z0": 22, "z1": 31})")), "<success>");
  const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
  ASSERT_TRUE(selection::float_selection(app.tools.content, app, nullptr, all, true, false, {}));
  ASSERT_NE(app.project->height_at(35 + 27 * kWidth), kRaised) << "the lifted float shows in the project";
  ASSERT_EQ(error_of(run(app, R"({"action": "paste", "x": 12, "z": 20})")), "<success>");
  EXPECT_FALSE(app.tools.content.floating.has_value());
  EXPECT_EQ(app.project->height_at(35 + 27 * kWidth), kRaised) << "the float's source is back";
  ASSERT_EQ(app.undo.undo_count(), 1u) << "the paste is the only step";
  app.undo_step();
  test::expect_same_project(*app.project, before);
}

TEST(ClipboardTool, DenseAndPagedProjectsGetTheSameCells) {
  const std::vector<std::pair<const char*, const char*>> calls = {
      {"clipboard", R"({"x0": 500, "x1": 530, "z0": 2, "z1": 12})"},
      {"clipboard", R"({"action": "paste", "x": 505, "z": 20, "rotation": 33, "scale": 0.7})"},
      {"clipboard", R"({"action": "paste", "x": 520, "z": 4, "height_mode": "additive", "lift": 3})"},
      {"clipboard", R"({"action": "move", "x0": 495, "x1": 515, "z0": 5, "z1": 15, "x": 512, "z": 22, "rotation": 90})"},
      {"annotation", R"({"text": "Ab", "x": 512, "z": 20, "size": 10, "color": 4})"},
      {"annotation", R"({"action": "circle", "x0": 500, "x1": 520, "z0": 0, "z1": 16, "color": 2})"},
      {"annotation", R"({"action": "clear", "x0": 508, "x1": 514, "z0": 15, "z1": 25})"},
  };
  struct Cells {
    std::vector<float> heights;
    std::vector<uint8_t> surface;
    std::vector<std::vector<core::LayerInst>> notes;
  };
  std::vector<Cells> results;
  for (const bool paged : {false, true}) {
    test::AppFixture f;
    block_project(*f.app, 560, 40);
    core::TerrainProject& p = *f.app->project_mut();
    for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, 60.0f + 8.0f * std::sin(0.2f * static_cast<float>(i % 560)));
    if (paged) {
      ASSERT_EQ(p.maybe_enable_paging(uint64_t{1} << 16), std::nullopt);
      ASSERT_TRUE(p.is_paged());
    }
    for (const auto& [tool, json] : calls) {
      const std::string reply = answer_of(test::run(*f.app, tool, json));
      EXPECT_EQ(reply.find("retry"), std::string::npos) << json << ": " << reply;
    }
    EXPECT_EQ(f.app->undo.undo_count(), calls.size() - 1);
    Cells c;
    const core::TerrainProject& q = *f.app->project;
    for (uint64_t i = 0; i < q.cells(); ++i) {
      c.heights.push_back(q.height_at(i));
      c.surface.push_back(q.surface_at(i));
      const core::StackSpan s = q.stack_at(core::LayerKind::Annotation, static_cast<uint32_t>(i));
      c.notes.emplace_back(s.begin(), s.end());
    }
    results.push_back(std::move(c));
  }
  ASSERT_EQ(results[0].heights.size(), results[1].heights.size());
  for (size_t i = 0; i < results[0].heights.size(); ++i) {
    ASSERT_TRUE(same_bits(results[0].heights[i], results[1].heights[i])) << i;
  }
  EXPECT_EQ(results[0].surface, results[1].surface);
  EXPECT_EQ(results[0].notes, results[1].notes);
}

}  // namespace
}  // namespace quarrend::app
