// The agent's annotation tool through the dispatcher: text rendered into cells around its centre
// at a clamped size, rectangles and ellipses of the clamped rectangle, clearing, colour 0, cells
// beyond the map, one undo step a call, and the refusals.
#include <gtest/gtest.h>

#include <map>

#include "core/text_stamp/text_stamp.hpp"
#include "support/app_fixture.hpp"
#include "support/project_compare.hpp"
#include "support/tool_calls.hpp"

namespace quarrend::app {
namespace {

using test::error_of;
using test::text_of;
using Cell = std::pair<int64_t, int64_t>;

constexpr uint64_t kWidth = 64, kDepth = 48;

McpReply run(QuarrendApp& app, std::string_view json) { return test::run(app, "annotation", json); }

void flat_project(QuarrendApp& app) {
  app.replace_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(kWidth, kDepth).value()));
  app.undo.clear();
}

// Each annotated cell with its only mark's id.
std::map<Cell, uint8_t> marks(const core::TerrainProject& p) {
  std::map<Cell, uint8_t> out;
  for (uint64_t i = 0; i < p.cells(); ++i) {
    const core::StackSpan s = p.stack_at(core::LayerKind::Annotation, static_cast<uint32_t>(i));
    if (s.empty()) continue;
    EXPECT_EQ(s.size(), 1u) << i;
    EXPECT_EQ(s[0].alpha, 255) << i;
    out[{static_cast<int64_t>(i % p.width), static_cast<int64_t>(i / p.width)}] = s[0].id;
  }
  return out;
}

// The text's cells at (x, z) that fall on the map.
std::map<Cell, uint8_t> text_cells(std::string_view text, float size, int64_t x, int64_t z, uint8_t id) {
  std::map<Cell, uint8_t> out;
  for (const auto& [dx, dz] : core::text_stamp::rasterize_text_cells(text, size, 0.0f)) {
    const int64_t cx = x + dx, cz = z + dz;
    if (cx >= 0 && cz >= 0 && cx < static_cast<int64_t>(kWidth) && cz < static_cast<int64_t>(kDepth)) out[{cx, cz}] = id;
  }
  return out;
}

std::map<Cell, uint8_t> rect_cells(int64_t x0, int64_t z0, int64_t x1, int64_t z1, uint8_t id) {
  std::map<Cell, uint8_t> out;
  for (int64_t z = z0; z <= z1; ++z) {
    for (int64_t x = x0; x <= x1; ++x) out[{x, z}] = id;
  }
  return out;
}

std::string reply(const char* action, size_t count) {
  return "Annotation " + std::string(action) + ": " + std::to_string(count) + " cells.";
}

TEST(AnnotationTool, PaintsTheCellsOfTheTextOrShapeInTheColour) {
  struct Case {
    const char* what;
    const char* json;
    const char* action;
    std::map<Cell, uint8_t> cells;
  };
  const Case cases[] = {
      {"text alone: centred on the map at size 16", R"({"text": "Hi"})", "text", text_cells("Hi", 16, 32, 24, 1)},
      {"size 1 renders at 4", R"({"text": "Hi", "size": 1, "color": 5})", "text", text_cells("Hi", 4, 32, 24, 5)},
      {"size 9000 renders at 512", R"({"text": "W", "size": 9000, "x": 3, "z": 40})", "text",
       text_cells("W", 512, 3, 40, 1)},
      {"text partly beyond the map", R"({"text": "Hello", "x": 2, "z": 46, "color": 16})", "text",
       text_cells("Hello", 16, 2, 46, 16)},
      {"colour clamped to 16", R"({"action": "rect", "x0": 3, "z0": 4, "x1": 1, "z1": 2, "color": 99})", "rect",
       rect_cells(1, 2, 3, 4, 16)},
      {"a rectangle beyond the map is clamped", R"({"action": "rect", "x0": 60, "z0": -4, "x1": 90, "z1": 0})", "rect",
       rect_cells(60, 0, 63, 0, 1)},
      {"a circle over a 5 × 3 rectangle", R"({"action": "circle", "x0": 10, "z0": 10, "x1": 14, "z1": 12})", "circle",
       {{{12, 10}, 1}, {{10, 11}, 1}, {{11, 11}, 1}, {{12, 11}, 1}, {{13, 11}, 1}, {{14, 11}, 1}, {{12, 12}, 1}}},
      {"a circle over one cell", R"({"action": "circle", "x0": 7, "z0": 7, "x1": 7, "z1": 7, "color": 2})", "circle",
       {{{7, 7}, 2}}},
  };
  for (const Case& c : cases) {
    test::AppFixture f;
    flat_project(*f.app);
    EXPECT_EQ(text_of(run(*f.app, c.json)), reply(c.action, c.cells.size())) << c.what;
    EXPECT_EQ(marks(*f.app->project), c.cells) << c.what;
    EXPECT_EQ(f.app->undo.undo_count(), 1u) << c.what;
  }
  // The partly outside text does lose cells at the border.
  EXPECT_LT(text_cells("Hello", 16, 2, 46, 1).size(), core::text_stamp::rasterize_text_cells("Hello", 16, 0).size());
}

TEST(AnnotationTool, ClearIsAlwaysRectangularAndColourZeroPaintsNothing) {
  test::AppFixture f;
  flat_project(*f.app);
  QuarrendApp& app = *f.app;
  ASSERT_EQ(text_of(run(app, R"({"action": "rect", "x0": 0, "z0": 0, "x1": 9, "z1": 9, "color": 3})")), reply("rect", 100));
  const core::TerrainProject painted = app.project->clone().value();

  // Colour 0 answers with the count and changes nothing, not even the history.
  EXPECT_EQ(text_of(run(app, R"({"action": "circle", "x0": 0, "z0": 0, "x1": 9, "z1": 9, "color": 0})")), reply("circle", 60));
  test::expect_same_project(*app.project, painted);
  EXPECT_EQ(app.undo.undo_count(), 1u);

  // "clear" over 5..14 × 5..14 empties the 25 painted cells under it, its corners included (no
  // ellipse); colour 0 clears as well.
  EXPECT_EQ(text_of(run(app, R"({"action": "clear", "x0": 5, "z0": 5, "x1": 14, "z1": 14, "color": 0})")), reply("clear", 100));
  std::map<Cell, uint8_t> left = rect_cells(0, 0, 9, 9, 3);
  for (int64_t z = 5; z <= 9; ++z) {
    for (int64_t x = 5; x <= 9; ++x) left.erase({x, z});
  }
  EXPECT_EQ(marks(*app.project), left);
  ASSERT_EQ(app.undo.undo_count(), 2u);
  app.undo_step();
  test::expect_same_project(*app.project, painted);
}

TEST(AnnotationTool, RefusesWithItsTextsAndChangesNothing) {
  test::AppFixture f;
  flat_project(*f.app);
  struct Case {
    const char* json;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"action": "Text", "text": "Hi"})", "Unknown action: Text (text, rect, circle, clear)"},
      {R"({"action": "ellipse"})", "Unknown action: ellipse (text, rect, circle, clear)"},
      {"{}", "Missing field 'text'."},
      {R"({"text": " \t\n "})", "Missing field 'text'."},
      {R"({"text": 7})", "Missing field 'text'.\nArguments not taken as given:\n- 'text': expected a string, got an integer; treated as missing"},
      {R"({"text": "\u00a0"})", "No cell covered."},
  };
  const core::TerrainProject before = f.app->project->clone().value();
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(run(*f.app, c.json)), c.expected) << c.json;
    EXPECT_FALSE(f.app->undo.capturing()) << c.json;
  }
  test::expect_same_project(*f.app->project, before);
  EXPECT_EQ(f.app->undo.undo_count(), 0u);
  // A text wholly beyond the map covers cells, none of them on the map.
  EXPECT_EQ(text_of(run(*f.app, R"({"text": "Hi", "x": -9223372036854775807, "z": 9223372036854775807})")),
            reply("text", 0));
  test::expect_same_project(*f.app->project, before);
}

}  // namespace
}  // namespace quarrend::app
