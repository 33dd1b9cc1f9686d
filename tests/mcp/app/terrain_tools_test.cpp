// The agent's brush and terrain tools through the dispatcher, and the readers they share: targets,
// constraints, stroke paths, the dabs' rectangle and splines; one undo step per call, the busy
// answer that leaves the history alone, and dense and paged projects giving the same cells.
#include <gtest/gtest.h>

#include <cmath>

#include "app/agent/door/door.hpp"
#include "app/quarrend_app.hpp"
#include "app/map_tools/select_tool/float_content.hpp"
#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/codec/json_parser.hpp"
#include "core/edit/brush_ops.hpp"
#include "core/river/profile.hpp"
#include "io/image/encode.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/targets.hpp"
#include "mcp/app/tool_args.hpp"
#include "support/app_fixture.hpp"
#include "support/broken_tile.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

using core::json::Value;
using mcp::Stamp;
using mcp::Target;
using mcp::TargetKind;
using Items = std::vector<Value>;

// A text that does not parse fails the test but does not stop it: the caller goes on with a
// default Value, so one bad literal shows up as a named failure and not as a read through an empty
// Result.
Value js(std::string_view text) {
  Result<Value> parsed = core::json::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : Value();
}

// Runs a tool as the dispatcher does, the label step included; the arguments as JSON text.
McpReply run(QuarrendApp& app, const std::string& tool, std::string_view json) {
  const Value a = js(json);
  // The id has to be read before the call. Afterwards last_id already names the step the tool
  // made, if it made one, and label_mcp_step could no longer tell a new step from an old one.
  const std::optional<uint64_t> before = app.undo.last_id();
  McpOutcome outcome = app.exec_mcp_tool(tool, a);
  EXPECT_TRUE(std::holds_alternative<McpReply>(outcome)) << tool;
  // A deferred outcome carries no reply, so an empty error text takes its place. The comparison in
  // the test then fails in the ordinary way, where std::get on the wrong alternative would throw.
  McpReply reply = std::holds_alternative<McpReply>(outcome) ? std::get<McpReply>(outcome) : McpReply(std::string());
  // The dispatcher labels after the tool has answered, since the label quotes the reply; the
  // sculpt test below reads that label back from mcp_step_labels.
  app.label_mcp_step(before, tool, reply);
  return reply;
}

// An McpReply holds either a plain string, which is an error, or a list of content items, which is
// a success. The marker "<success>" keeps a success from being mistaken for an error with an empty
// text.
std::string error_of(const McpReply& r) {
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "<success>";
}
// Reads the first content item, which must be an object with a "text" member. An error or an empty
// list comes back in angle brackets, so it cannot equal an expected reply text by chance.
std::string text_of(const McpReply& r) {
  const Items* items = std::get_if<Items>(&r);
  if (!items || items->empty()) return "<error: " + error_of(r) + ">";
  return items->front().as_object().find("text")->as_string();
}
// The reply's text, or its error.
std::string answer(const McpReply& r) {
  // Errors and successes come back in the same plain form, so one table can hold the expected
  // words of both. A test that must know which of the two it got uses error_of or text_of.
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : text_of(r);
}

// A 64 × 48 project with rolling heights, so that every sculpt mode has something to do.
void rolling_project(QuarrendApp& app, uint64_t w = 64, uint64_t d = 48) {
  // Built apart from the app and handed over when finished, so filling the cells goes through no
  // undo step.
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(w, d).value());
  for (uint64_t z = 0; z < d; ++z) {
    for (uint64_t x = 0; x < w; ++x) {
      // The sum of the two waves stays within 60 ± 10, so heights run between 50 and 70. Cell (0,
      // 0), for example, gets 60 + 0 + 4 = 64. Tests that pick altitude limits such as 59, 61 or
      // 900 rely on this range.
      p->set_height_at(x + z * w, 60.0f + 6.0f * std::sin(0.3f * static_cast<float>(x)) +
                                      4.0f * std::cos(0.23f * static_cast<float>(z)));
    }
  }
  // Within the range of the heights, so the map has cells below the water level as well as dry
  // ones.
  p->water_level = 58;
  app.replace_project(std::move(p));
  // The tests compare undo_count with exact numbers, so the history has to start empty, also when
  // a test calls this a second time.
  app.undo.clear();
}

// Every cell value the tools write.
struct Cells {
  // Of the layer stacks only GroundCover is recorded. A test that writes another kind of layer has
  // to look at it separately.
  std::vector<float> heights;
  std::vector<uint8_t> surface, biome, fluid;
  std::vector<int16_t> water;
  std::vector<std::vector<core::LayerInst>> covers;
  // Floats are compared by value here, so -0.0 equals 0.0 and a NaN differs from itself. Where the
  // exact bits count, the tests use same_bits on the heights.
  bool operator==(const Cells&) const = default;
};
// Reads through the project's own accessors, cell by cell in row order (index x + z * width), so
// dense and paged projects give snapshots that can be compared directly.
Cells cells_of(const core::TerrainProject& p) {
  Cells c;
  for (uint64_t i = 0; i < p.cells(); ++i) {
    c.heights.push_back(p.height_at(i));
    c.surface.push_back(p.surface_at(i));
    c.biome.push_back(p.biome_at(i));
    c.fluid.push_back(p.fluid_at(i));
    c.water.push_back(p.tile_water_at(i));
    const core::StackSpan s = p.stack_at(core::LayerKind::GroundCover, static_cast<uint32_t>(i));
    // The stack is copied out of the span, so the snapshot keeps its contents when a later edit or
    // undo changes the project.
    c.covers.emplace_back(s.begin(), s.end());
  }
  return c;
}
// Compares the stored bytes, which is stricter than ==: a result that differs in the last bit, or
// in the sign of a zero, counts as different. The size is tested first because memcmp reads the
// same length from both sides.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// ---- targets and constraints -----------------------------------------------------------------------

TEST(ToolTargets, TheIdIsCheckedBeforeTheKind) {
  struct Case {
    const char* json;  // "" for a missing key
    std::variant<Target, std::string> want;
  };
  // The rows with a bad id also show the order of the checks: {"kind": "sand", "id": 300} is wrong
  // twice and must be answered with the id's error. 3.0 is refused although its value is whole,
  // because it is not written as an integer, and "Cover" shows that kinds are matched by case.
  const Case cases[] = {
      {"", std::string("Missing field 'target'.")},
      {R"({"kind": "sand", "id": 300})", std::string("'target.id' must be between 0 and 255.")},
      {R"({"kind": "cover", "id": 3.0})", std::string("'target.id' must be between 0 and 255.")},
      {R"({"kind": "cover", "id": -1})", std::string("'target.id' must be between 0 and 255.")},
      {R"("cover")",
       std::string("Missing fields 'target.kind' and 'target.id' ({kind, id}, e.g. {\"kind\": \"material\", \"id\": 1}).")},
      {R"({"id": 4})",
       std::string("Missing field 'target.kind' (material, biome, cover, object, annotation, resource, feature or combined).")},
      {R"({"kind": "Cover", "id": 4})", std::string("Unknown 'target.kind': Cover")},
      {R"({"kind": "material", "id": 0})", Target{TargetKind::Material, 0}},
      {R"({"kind": "annotation", "id": 255})", Target{TargetKind::Annotation, 255}},
      {R"({"kind": "combined", "id": 7})", Target{TargetKind::Combined, 7}},
  };
  for (const Case& c : cases) {
    // The empty text means that the key is absent, which parse_target is told by a null pointer. A
    // JSON null would be a value that is present, and so another case.
    const Value v = std::string_view(c.json).empty() ? Value() : js(c.json);
    using Want = std::variant<Target, std::string>;
    const Result<Target> got = mcp::parse_target(std::string_view(c.json).empty() ? nullptr : &v);
    // This overload takes a Result and gives a pointer to its error text, or nullptr on success.
    // It is not the error_of above, which takes a reply and returns a string.
    const std::string* e = mcp::error_of(got);
    // Both outcomes are put into the same variant, so a target where an error was expected, or the
    // reverse, fails as a plain inequality.
    EXPECT_EQ(e ? Want(*e) : Want(*got), c.want) << c.json;
  }
  // Annotation and resource targets live in a layer stack and map to its kind. A biome is a single
  // value per cell, so it has no stack and the answer is nullopt.
  EXPECT_EQ(mcp::stack_kind(TargetKind::Annotation), core::LayerKind::Annotation);
  EXPECT_EQ(mcp::stack_kind(TargetKind::Resource), core::LayerKind::Resource);
  EXPECT_EQ(mcp::stack_kind(TargetKind::Biome), std::nullopt);
}

TEST(ToolTargets, ConstraintsAreOptionalButNullIsRefused) {
  test::AppFixture f;
  rolling_project(*f.app);
  // A missing key means no constraint, so the edit applies everywhere. The explicit null further
  // down is refused and does not count as missing.
  auto none = mcp::read_constraints(f.app->agent_door(), js("{}"));
  ASSERT_EQ(mcp::error_of(none), nullptr);
  EXPECT_TRUE(none->constraints.empty());
  auto null = mcp::read_constraints(f.app->agent_door(), js(R"({"constraints": null})"));
  ASSERT_NE(mcp::error_of(null), nullptr);
  EXPECT_TRUE(mcp::error_of(null)->starts_with("Invalid 'constraints': ")) << *mcp::error_of(null);
  auto rows = mcp::read_constraints(
      f.app->agent_door(), js(R"({"constraints": {"logic": "Any", "rows": [{"Altitude": {"min": 0, "max": 61}}, {"Water": {"exclude": true}}]}})"));
  // The message dereferences a pointer that is null on success. This is sound because gtest
  // evaluates the streamed part only when the assertion fails.
  ASSERT_EQ(mcp::error_of(rows), nullptr) << *mcp::error_of(rows);
  EXPECT_EQ(rows->constraints.size(), 2u);
  EXPECT_EQ(rows->logic, core::brush::ConstraintLogic::Any);
}

TEST(ToolTargets, WholeMapApplicationOfLayerIdZeroChangesNothing) {
  test::AppFixture f;
  rolling_project(*f.app);
  const Cells before = cells_of(*f.app->project);
  // Layer id 0 names no layer, so the call succeeds with a count of 0 instead of failing.
  auto changed = mcp::apply_target(f.app->agent_door(), Target{TargetKind::Cover, 0}, false, {});
  ASSERT_EQ(mcp::error_of(changed), nullptr);
  EXPECT_EQ(*changed, 0u);
  // A call that changes no cell must not leave an empty step, or the user's next undo would appear
  // to do nothing.
  EXPECT_EQ(f.app->undo.undo_count(), 0u);
  EXPECT_EQ(cells_of(*f.app->project), before);
}

// ---- stroke paths ---------------------------------------------------------------------------------

// A spline read as the river tool reads it, against its row.
auto river_spline(std::string_view json) {
  const Value args = js(json);
  // The scope gives the reader the tool's argument row and has to be alive while read_spline runs.
  // args is declared first and is therefore destroyed after it.
  const mcp::args::CallScope scope(mcp::find_tool("tool_river")->args, args);
  return mcp::read_spline(args);
}

// A stroke's path read as the sculpt tool reads it, against its row.
Result<std::vector<Stamp>> sculpt_path(QuarrendApp& app, std::string_view json) {
  const Value args = js(json);
  // Here the row is tool_sculpt's, so the path, spacing, rotation and symmetry are read under that
  // tool's declarations and not under the river's.
  const mcp::args::CallScope scope(mcp::find_tool("tool_sculpt")->args, args);
  return mcp::read_path(app.agent_door(), args);
}

TEST(ToolPaths, DensifiesRoundsAndRepeatsAtTheSymmetryImages) {
  test::AppFixture f;
  rolling_project(*f.app);
  // The JSON gives rotations in degrees and a Stamp holds radians. -90 is first brought to 270 and
  // then becomes about 4.712.
  constexpr float kRad = 0.017453292f;
  struct Case {
    const char* what;
    const char* json;
    std::vector<std::array<int64_t, 2>> cells;  // expected stamp cells in order
    float rotation = 0.0f;
    bool centre = false;  // a rotational symmetry of two copies around (32, 24)
  };
  // A segment is cut into equal parts no longer than the spacing: 10 cells at spacing 3 need 4
  // parts of 2.5, so the points 0, 2.5, 5, 7.5 and 10 round to 0, 3, 5, 8 and 10. Without a
  // positive spacing just the given points are used, which is why the segment from x = -20 to 70
  // leaves no stamp on the map.
  const Case cases[] = {
      {"one point", R"({"path": [{"x": 5, "z": 6}], "spacing": 3})", {{5, 6}}},
      {"one point outside", R"({"path": [{"x": -5, "z": 6}], "spacing": 3})", {}},
      {"spacing 3", R"({"path": [{"x": 0, "z": 0}, {"x": 10, "z": 0}], "spacing": 3})", {{0, 0}, {3, 0}, {5, 0}, {8, 0}, {10, 0}}},
      {"spacing 0", R"({"path": [{"x": 0, "z": 0}, {"x": 10, "z": 0}], "spacing": 0})", {{0, 0}, {10, 0}}},
      {"negative spacing", R"({"path": [{"x": 0, "z": 0}, {"x": 10, "z": 0}], "spacing": -2})", {{0, 0}, {10, 0}}},
      {"outside dropped", R"({"path": [{"x": -20, "z": 1}, {"x": 70, "z": 1}, {"x": 63, "z": 47}]})", {{63, 47}}},
      {"rotation -90", R"({"path": [{"x": 1, "z": 1}], "rotation": -90})", {{1, 1}}, 270.0f * kRad},
      {"no centre", R"({"path": [{"x": 10, "z": 10}]})", {{10, 10}}},
      {"symmetry off", R"({"path": [{"x": 10, "z": 10}], "symmetry": false})", {{10, 10}}, 0.0f, true},
      {"symmetry on", R"({"path": [{"x": 10, "z": 10}]})", {{10, 10}, {54, 38}}, 0.0f, true},
  };
  for (const Case& c : cases) {
    // The symmetry belongs to the app and would carry over from one case to the next, so it is
    // reset before the case sets its own.
    f.app->tools.symmetry = SymmetryState{};
    // With two copies the image is the half turn about the centre: (10, 10) goes to (2 * 32 - 10,
    // 2 * 24 - 10) = (54, 38).
    if (c.centre) f.app->tools.symmetry.centre = std::pair<int64_t, int64_t>{32, 24};
    auto read = sculpt_path(*f.app, c.json);
    ASSERT_EQ(mcp::error_of(read), nullptr) << c.what;
    const std::vector<Stamp>& stamps = *read;
    ASSERT_EQ(stamps.size(), c.cells.size()) << c.what;
    for (size_t i = 0; i < stamps.size(); ++i) {
      // The order is checked too: a point comes first and its image after it.
      EXPECT_EQ((std::array<int64_t, 2>{stamps[i].x, stamps[i].z}), c.cells[i]) << c.what << " " << i;
    }
    // The rotation column describes the plain path, so it is left out where a symmetry is set up.
    // The case that leaves no stamp has nothing to look at.
    if (!stamps.empty() && !c.centre) {
      EXPECT_FLOAT_EQ(stamps[0].rotation, c.rotation) << c.what;
    }
  }
  // A mirrored copy turns the other way: its rotation is reduced into [0, 2π) too.
  f.app->tools.symmetry = SymmetryState{};
  f.app->tools.symmetry.centre = std::pair<int64_t, int64_t>{32, 24};
  // The point (20, 24) lies 12 cells from the centre, so its quarter turns fall on (32, 12), (44,
  // 24) and (32, 36). They are within the 64 × 48 map, so none is dropped and four stamps remain.
  f.app->tools.symmetry.copies = 4;
  auto four = sculpt_path(*f.app, R"({"path": [{"x": 20, "z": 24}], "rotation": 10})");
  ASSERT_EQ(four->size(), 4u);
  for (const Stamp& s : *four) {
    EXPECT_GE(s.rotation, 0.0f);
    // The bound is 2π rounded up in the fourth decimal.
    EXPECT_LT(s.rotation, 6.2832f);
  }
}

TEST(ToolPaths, MalformedPathsAreRefused) {
  test::AppFixture f;
  rolling_project(*f.app);
  // A path that is not a list is answered like a missing one, while an empty list has an error of
  // its own. Coordinates must be whole cells, so 1.5 counts as no x. The last row would ask for
  // 100000 / 0.01, ten million points, and is refused.
  const std::pair<const char*, const char*> cases[] = {
      {"{}", "Missing field 'path' (list of {x, z} points)."},
      {R"({"path": {"x": 1, "z": 1}})", "Missing field 'path' (list of {x, z} points)."},
      {R"({"path": []})", "'path' is empty."},
      {R"({"path": [{"x": 1.5, "z": 1}]})", "Each point of 'path' needs x and z."},
      {R"({"path": [{"x": 1}]})", "Each point of 'path' needs x and z."},
      {R"({"path": [{"x": 0, "z": 0}, {"x": 100000, "z": 0}], "spacing": 0.01})",
       "'path' needs too many points: raise 'spacing'."},
  };
  for (const auto& [json, want] : cases) {
    auto read = sculpt_path(*f.app, json);
    ASSERT_NE(mcp::error_of(read), nullptr) << json;
    EXPECT_EQ(*mcp::error_of(read), want) << json;
  }
}

TEST(ToolPaths, TheStampRectangleKeepsOneCellOfMarginAndStaysOnTheMap) {
  test::AppFixture f;
  rolling_project(*f.app);
  const core::brush::Brush& brush = *tools::current_brush(f.app->tools);
  // The expected rectangles are built from the brush's own half extent, so the test holds whatever
  // brush is active by default.
  const uint64_t half = core::brush_ops::half_extent(brush, 5, 0.0f);
  const std::vector<Stamp> corner{{0, 0, 0.0f}};
  // On the low side both the dab and its margin would go below 0. The rectangle stops at 0 there,
  // and the margin shows on the high side alone.
  EXPECT_EQ(mcp::stamp_rect(f.app->agent_door(), corner, 5), (core::CellRect{0, 0, half + 1, half + 1}));
  const std::vector<Stamp> two{{20, 10, 0.0f}, {30, 40, 0.0f}};
  // The corners are inclusive, so the last row of the 48 is 47. The lower end needs the limit once
  // half exceeds 6, since 40 + half + 1 then passes 47.
  EXPECT_EQ(mcp::stamp_rect(f.app->agent_door(), two, 5),
            (core::CellRect{20 - half - 1, 10 - half - 1, 30 + half + 1, std::min<uint64_t>(40 + half + 1, 47)}));
  // Without stamps the result is four zeros. With inclusive corners that is also the rectangle of
  // cell (0, 0), so emptiness is to be judged from the stamps.
  EXPECT_EQ(mcp::stamp_rect(f.app->agent_door(), {}, 5), (core::CellRect{0, 0, 0, 0}));
}

// ---- splines --------------------------------------------------------------------------------------

TEST(ToolSplines, ReadsPointsBranchesProfileAndWaterLine) {
  // The second point carries one field of each sort: a width that is kept, a depth of the wrong
  // type, and a tangent. The first point has just its position.
  const char* two = R"("points": [{"x": 0, "z": 0}, {"x": 10.5, "z": 4, "width": 3, "depth": "deep", "tangent": [1, 0]}])";
  // Splices further members in after the points, which is why the texts passed to it begin with a
  // comma.
  auto read = [&](std::string more) { return river_spline("{" + std::string(two) + more + "}"); };
  auto plain = read("");
  ASSERT_EQ(mcp::error_of(plain), nullptr);
  const mcp::Spline& s = *plain;
  ASSERT_EQ(s.branches.size(), 1u);
  EXPECT_EQ(s.branches[0][1].x, 10.5f);
  EXPECT_EQ(s.branches[0][1].width, 3.0f);
  // A depth that is not a number is left unset on the point, which is not an error; the spline's
  // default depth of 3 is there for such points.
  EXPECT_EQ(s.branches[0][1].depth, std::nullopt);
  EXPECT_EQ(s.branches[0][1].tangent, (std::array<float, 2>{1.0f, 0.0f}));
  EXPECT_EQ(s.defaults.width, 7.0f);
  EXPECT_EQ(s.defaults.depth, 3.0f);
  EXPECT_EQ(s.defaults.water, std::nullopt);
  EXPECT_EQ(s.defaults.profile, core::river::ProfilePreset{core::river::ProfilePreset::Gentle}.profile());

  // The water line is limited to 1, so 2.5 becomes 1. A text instead of a number leaves it unset.
  EXPECT_EQ(read(R"(, "water": 2.5)")->defaults.water, 1.0f);
  EXPECT_EQ(read(R"(, "water": "half")")->defaults.water, std::nullopt);
  // Two pairs are enough for a profile of one's own, even when given from the far end inwards. A
  // single pair is too few and falls back to the default profile.
  EXPECT_EQ(read(R"(, "profile": [[1, 1], [0, 0]])")->defaults.profile.count, 2u);
  EXPECT_EQ(read(R"(, "profile": [[0, 0]])")->defaults.profile, core::RiverProfile::default_profile());
  EXPECT_EQ(read(R"(, "profile": "v")")->defaults.profile,
            core::river::ProfilePreset{core::river::ProfilePreset::V}.profile());
  // "branches" that is not a list is ignored, so just the main line remains. With a proper list
  // the main line still counts as a branch, hence 2 for one extra.
  EXPECT_EQ(read(R"(, "branches": {})")->branches.size(), 1u);
  EXPECT_EQ(read(R"(, "branches": [[{"x": 1, "z": 1}, {"x": 2, "z": 2}]])")->branches.size(), 2u);

  // Inside a list of branches the reader is strict, unlike with "branches" itself. Profile names
  // are matched by case: "v" is accepted above, "V" is not.
  const std::pair<std::string, std::string> errors[] = {
      {R"(, "branches": [[{"x": 0, "z": 0}]])", "Each branch needs at least two control points."},
      {R"(, "branches": [5])", "A branch is a list of points."},
      {R"(, "profile": "V")", "Unknown profile: V (gentle, bowl, v, beach, canal, shelf)"},
  };
  for (const auto& [more, want] : errors) {
    auto r = read(more);
    ASSERT_NE(mcp::error_of(r), nullptr) << more;
    EXPECT_EQ(*mcp::error_of(r), want);
  }
  for (const char* bad : {R"(, "profile": 3)", R"(, "profile": [[0, 0], [1]])", R"(, "profile": [["a", 0], [1, 1]])"}) {
    auto r = read(bad);
    ASSERT_NE(mcp::error_of(r), nullptr) << bad;
    // Only the beginning is fixed; the rest of the message depends on what was wrong with the
    // value.
    EXPECT_TRUE(mcp::error_of(r)->starts_with("Invalid 'profile': ")) << *mcp::error_of(r);
  }
  const std::pair<const char*, const char*> points[] = {
      {"{}", "Missing field 'points'."},
      {R"({"points": [{"x": 0, "z": 0}, {"x": 1}]})", "Each point needs x and z."},
      {R"({"points": [{"x": 0, "z": 0}, {"x": 1, "z": 1, "tangent": [1]}]})", "'tangent' expects [dx, dz]."},
  };
  for (const auto& [json, want] : points) {
    auto r = river_spline(json);
    ASSERT_NE(mcp::error_of(r), nullptr) << json;
    EXPECT_EQ(*mcp::error_of(r), want);
  }
}

// ---- tool_sculpt and tool_paint ------------------------------------------------------------------

TEST(ToolSculpt, ReadsRadiusAndModeLeniently) {
  test::AppFixture f;
  rolling_project(*f.app);
  // The replies name the active brush, so its name is read from the app and not written into the
  // expected texts.
  const std::string brush = tools::current_brush(f.app->tools)->name;
  // A whole radius is limited to 1..4096, so 0 becomes 1 and 10000 becomes 4096. A fraction such
  // as 12.5 is not rounded but replaced by the default of 32, and a mode that is not a text
  // becomes raise. An unknown mode word is an error, because the caller meant something by it.
  const std::pair<const char*, std::string> cases[] = {
      {R"("radius": 0)", "Sculpt raise applied at 1 point(s), radius 1, brush '" + brush + "'."},
      {R"("radius": 1)", "Sculpt raise applied at 1 point(s), radius 1, brush '" + brush + "'."},
      {R"("radius": 10000)", "Sculpt raise applied at 1 point(s), radius 4096, brush '" + brush + "'."},
      {R"("radius": 12.5)", "Sculpt raise applied at 1 point(s), radius 32, brush '" + brush + "'."},
      {R"("radius": 4, "mode": 5)", "Sculpt raise applied at 1 point(s), radius 4, brush '" + brush + "'."},
      {R"("radius": 4, "mode": "smooth")", "Sculpt smooth applied at 1 point(s), radius 4, brush '" + brush + "'."},
      {R"("radius": 4, "mode": "rough")", "Sculpt rough applied at 1 point(s), radius 4, brush '" + brush + "'."},
      {R"("radius": 4, "mode": "flatten", "target_height": 65596)",
       "Sculpt flatten applied at 1 point(s), radius 4, brush '" + brush + "'."},
      {R"("radius": 4, "mode": "erode", "erosion": {"strength": 4})",
       "Sculpt erode applied at 1 point(s), radius 4, brush '" + brush + "'."},
      {R"("radius": 4, "mode": "melt")", "Unknown mode: melt (raise, smooth, rough, flatten or erode)"},
  };
  for (const auto& [more, want] : cases) {
    const std::string json = std::string(R"({"path": [{"x": 20, "z": 20}], )") + more + "}";
    EXPECT_EQ(answer(run(*f.app, "tool_sculpt", json)), want) << more;
  }
  // Every mode but the unknown one changed cells: one step each.
  EXPECT_EQ(f.app->undo.undo_count(), 9u);
  // Flatten keeps the low 16 bits of its height: 65596 is 60.
  rolling_project(*f.app);
  // The great strength takes the cell to its target in one dab. The cell starts near 57.9 (60 + 6
  // sin 6 + 4 cos 4.6), so reading 60 afterwards proves that the target was used.
  run(*f.app, "tool_sculpt", R"({"path": [{"x": 20, "z": 20}], "radius": 3, "mode": "flatten", "strength": 1000, "target_height": 65596})");
  EXPECT_EQ(f.app->project->get(20, 20), 60);
}

TEST(ToolSculpt, ARaiseEqualsTheInteractiveDabsAndUndoesBitForBit) {
  test::AppFixture f;
  rolling_project(*f.app);
  QuarrendApp& app = *f.app;
  app.tools.symmetry.centre = std::pair<int64_t, int64_t>{32, 24};
  // Left set until the end of the test, so that the strokes made by hand further down are repeated
  // at the same images as the tool's.
  app.tools.symmetry.copies = 3;
  const std::vector<float> original = cells_of(*app.project).heights;
  // The path is about 13.4 cells long, so spacing 4 gives 4 parts and 5 points, 15 stamps with
  // their copies. The one dropped is an image of (12, 10): turned by 120 degrees about (32, 24) it
  // lands near (30, 48), one row below the last.
  const McpReply reply = run(app, "tool_sculpt",
                             R"({"path": [{"x": 12, "z": 10}, {"x": 24, "z": 16}], "spacing": 4, "radius": 6,
                                 "strength": 1.6, "rotation": 30})");
  // Five points of three copies each, one copy off the map.
  EXPECT_EQ(text_of(reply).substr(0, 40), "Sculpt raise applied at 14 point(s), rad");
  // The stamps of one call share a single undo step, so one undo takes the whole stroke back.
  ASSERT_EQ(app.undo.undo_count(), 1u);
  // Labels are kept by undo step id, so the step made by this call is looked up through last_id.
  const std::string label = app.agent_calls.mcp_step_labels[*app.undo.last_id()];
  EXPECT_TRUE(label.starts_with("tool_sculpt: Sculpt raise applied at ")) << label;
  const std::vector<float> by_tool = cells_of(*app.project).heights;
  EXPECT_FALSE(same_bits(by_tool, original));

  (void)app.undo.undo(*app.project_mut());
  // Bits are compared because adding and then subtracting the change could leave rounding
  // differences. Undo has to bring back the stored heights themselves.
  EXPECT_TRUE(same_bits(cells_of(*app.project).heights, original));

  // The same centres by hand: intensity 50 % gives a height change of 1.6 a dab.
  app.tools.tool = Tool::Raise;
  app.options.brush_radius = 6;
  app.options.brush_intensity = 50.0f;
  app.options.brush_rotation = 30.0f;
  // Ties the tool's strength of 1.6 to the window's 50 %. If the scale changes, the test stops
  // here with a clear cause and not at the comparison of the heights.
  ASSERT_FLOAT_EQ(tools::dab_scale(50.0f).delta, 1.6f);
  const tools::DabDeps deps{app.renderer, std::nullopt};
  // Steps through the same five centres as the tool. Halves must round alike: the second point is
  // (15, 11.5) and becomes (15, 12), the fourth is (21, 14.5) and becomes (21, 15).
  for (int i = 0; i <= 4; ++i) {
    const double t = i / 4.0;
    tools::apply_brush_stroke(app.tools, app, deps, std::llround(12 + 12 * t), std::llround(10 + 6 * t), false);
  }
  // The stroke has to be finished before the heights are compared, as it is when the user lets go.
  tools::finish_stroke(app.tools, app);
  // Float sums depend on their order, so equal bits mean that the tool puts down the same dabs in
  // the same order as a stroke by hand.
  EXPECT_TRUE(same_bits(cells_of(*app.project).heights, by_tool));
}

TEST(ToolPaint, TargetErrorsComeFirstAndEraseAllNeedsNone) {
  test::AppFixture f;
  rolling_project(*f.app);
  QuarrendApp& app = *f.app;
  // Mode and target are both wrong here, and the target is the one reported. The next call has a
  // valid target, and only then is the mode named.
  EXPECT_EQ(answer(run(app, "tool_paint", R"({"mode": "smudge", "path": [{"x": 1, "z": 1}]})")),
            "Missing field 'target'.");
  EXPECT_EQ(answer(run(app, "tool_paint", R"({"mode": "smudge", "path": [{"x": 1, "z": 1}], "target": {"kind": "material", "id": 1}})")),
            "Unknown mode: smudge (paint, spray or erase)");
  EXPECT_EQ(app.undo.undo_count(), 0u);
  // A cover with id 0 answers with its stamps and changes nothing.
  const Cells before = cells_of(*app.project);
  EXPECT_EQ(answer(run(app, "tool_paint", R"({"path": [{"x": 5, "z": 5}, {"x": 9, "z": 5}], "radius": 3, "target": {"kind": "cover", "id": 0}})")),
            "Brush stroke (paint) applied at 2 point(s), radius 3, brush '" + tools::current_brush(app.tools)->name + "'.");
  EXPECT_EQ(cells_of(*app.project), before);
  EXPECT_EQ(app.undo.undo_count(), 0u);
  // A path wholly off the map: no point, no step.
  EXPECT_EQ(answer(run(app, "tool_paint", R"({"path": [{"x": -50, "z": 5}], "target": {"kind": "material", "id": 1}})")).substr(0, 45),
            "Brush stroke (paint) applied at 0 point(s), r");
  EXPECT_EQ(app.undo.undo_count(), 0u);
  // Painted material and cover, then everything erased whatever target is given.
  run(app, "tool_paint", R"({"path": [{"x": 20, "z": 20}], "radius": 4, "target": {"kind": "material", "id": 2}})");
  // Painted over the same cells as the material, so the one erase below has two kinds of content
  // to remove.
  run(app, "tool_paint", R"({"path": [{"x": 20, "z": 20}], "radius": 4, "target": {"kind": "cover", "id": 1}})");
  const uint64_t centre = 20 + 20 * app.project->width;
  EXPECT_EQ(app.project->surface_at(centre), 2);
  EXPECT_EQ(app.project->stack_at(core::LayerKind::GroundCover, centre).size(), 1u);
  // 12 is not a target at all, but erase_all does not read the field, so it is no error here.
  EXPECT_EQ(answer(run(app, "tool_paint", R"({"mode": "erase_all", "target": 12, "path": [{"x": 20, "z": 20}], "radius": 4})")),
            "Eraser on all layers: 1 point(s), radius 4.");
  // Erasing a material sets the cell back to material 0, while the cover's stack becomes empty.
  EXPECT_EQ(app.project->surface_at(centre), 0);
  EXPECT_TRUE(app.project->stack_at(core::LayerKind::GroundCover, centre).empty());
  // Material, cover and the erase. The refused calls and those without effect before them added
  // nothing.
  EXPECT_EQ(app.undo.undo_count(), 3u);
}

TEST(ToolPaint, ASprayRunTwicePicksOtherCells) {
  test::AppFixture f;
  rolling_project(*f.app);
  QuarrendApp& app = *f.app;
  const char* spray = R"({"mode": "spray", "density": 0.3, "radius": 10, "path": [{"x": 30, "z": 24}], "target": {"kind": "cover", "id": 1}})";
  // The counter makes each spray choose its cells anew. It is part of the tool state and not of
  // the project.
  const uint64_t counter = app.tools.spray_counter;
  run(app, "tool_paint", spray);
  // One call advances the counter by one. The undo that follows does not set it back, so the
  // second run starts from the same cells but with another counter.
  EXPECT_EQ(app.tools.spray_counter, counter + 1);
  const Cells first = cells_of(*app.project);
  (void)app.undo.undo(*app.project_mut());
  run(app, "tool_paint", spray);
  const Cells second = cells_of(*app.project);
  // Counts the cells that hold a cover, however many layers are stacked on them.
  const auto painted = [](const Cells& c) {
    uint64_t n = 0;
    for (const auto& s : c.covers) n += s.empty() ? 0 : 1;
    return n;
  };
  // Both runs must have painted a fair number of cells; otherwise the inequality below would also
  // hold for a spray that did nothing.
  EXPECT_GT(painted(first), 10u);
  EXPECT_GT(painted(second), 10u);
  EXPECT_NE(first.covers, second.covers);
}

// ---- whole-map painting ------------------------------------------------------------------------------

TEST(ToolPaintGlobal, PaintsOnceAndThenFindsNothingToChange) {
  test::AppFixture f;
  rolling_project(*f.app, 40, 30);
  QuarrendApp& app = *f.app;
  const char* constrained =
      R"({"target": {"kind": "material", "id": 3}, "constraints": {"logic": "All", "rows": [{"Altitude": {"min": -100, "max": 59}}]}})";
  // Counts the cells through get, the whole-number height, against the same limit as the
  // constraint, so the expected number follows from the terrain and is not written down by hand.
  const uint64_t low = [&] {
    uint64_t n = 0;
    for (uint64_t i = 0; i < app.project->cells(); ++i) n += app.project->get(i % 40, i / 40) <= 59 ? 1 : 0;
    return n;
  }();
  ASSERT_GT(low, 0u);
  EXPECT_EQ(answer(run(app, "tool_paint_global", constrained)), std::to_string(low) + " cells changed across the whole map.");
  EXPECT_EQ(app.undo.undo_count(), 1u);
  // The cells within the limit already hold the material. Only real changes are counted, and a
  // call without one adds no step.
  EXPECT_EQ(answer(run(app, "tool_paint_global", constrained)), "0 cells changed across the whole map.");
  EXPECT_EQ(app.undo.undo_count(), 1u);
  // The whole 40 × 30 map is 1200 cells, and no cell had this cover before.
  EXPECT_EQ(answer(run(app, "tool_paint_global", R"({"target": {"kind": "cover", "id": 1}})")),
            "1200 cells changed across the whole map.");
  EXPECT_EQ(answer(run(app, "tool_paint_global", R"({"target": {"kind": "cover", "id": 1}, "remove": true})")),
            "1200 cells changed across the whole map.");
  (void)app.undo.undo(*app.project_mut());
  // The undo takes back the removal alone, so the cover painted by the call before it is there
  // again. Cell 7 stands for the map.
  EXPECT_EQ(app.project->stack_at(core::LayerKind::GroundCover, 7).size(), 1u);
}

// A target the project does not define is refused by every painting tool, before any cell or the
// history changes: an id within 0..255 is not yet a material, biome or layer of this project.
TEST(ToolTargets, AnIdTheProjectDoesNotDefineIsRefusedBeforeAnyChange) {
  struct Case {
    const char* tool;
    const char* json;
    std::string error;
  };
  // The ranges in the messages follow the fixture's palette. Materials and biomes count from 0,
  // while layers count from 1 because layer id 0 means none; a single cover therefore reads "ids
  // 1..1". Erasing and removing are checked just like painting.
  const Case cases[] = {
      {"tool_paint_global", R"({"target": {"kind": "material", "id": 6}})",
       "'target.id' 6 names no material of this project (ids 0..5; see palette_list)."},
      {"tool_paint_global", R"({"target": {"kind": "biome", "id": 127}, "remove": true})",
       "'target.id' 127 names no biome of this project (ids 0..2; see palette_list)."},
      {"tool_paint_global", R"({"target": {"kind": "cover", "id": 2}})",
       "'target.id' 2 names no layer of its kind of this project (ids 1..1; see palette_list)."},
      {"tool_paint_global", R"({"target": {"kind": "combined", "id": 1}})",
       "'target.id' 1 names no layer of its kind of this project (none is defined; see palette_list)."},
      {"tool_paint", R"({"path": [{"x": 5, "z": 5}], "target": {"kind": "material", "id": 200}})",
       "'target.id' 200 names no material of this project (ids 0..5; see palette_list)."},
      {"tool_paint", R"({"mode": "erase", "path": [{"x": 5, "z": 5}], "target": {"kind": "object", "id": 9}})",
       "'target.id' 9 names no layer of its kind of this project (none is defined; see palette_list)."},
      {"tool_curve", R"({"points": [{"x": 2, "z": 2}, {"x": 30, "z": 20}], "target": {"kind": "resource", "id": 3}})",
       "'target.id' 3 names no layer of its kind of this project (ids 1..2; see palette_list)."},
  };
  for (const Case& c : cases) {
    // A new app for each case, so that a change let through by one case cannot hide in the
    // snapshot of the next.
    test::AppFixture f;
    rolling_project(*f.app, 40, 30);
    const Cells before = cells_of(*f.app->project);
    EXPECT_EQ(answer(run(*f.app, c.tool, c.json)), c.error) << c.json;
    EXPECT_EQ(f.app->undo.undo_count(), 0u) << c.json;
    EXPECT_TRUE(cells_of(*f.app->project) == before) << c.json;
  }
  // The last defined ids still paint, and layer id 0 still names no layer.
  test::AppFixture f;
  rolling_project(*f.app, 40, 30);
  // Id 5 is the upper end of the range 0..5 named in the errors above, which checks that the limit
  // is inclusive.
  EXPECT_EQ(answer(run(*f.app, "tool_paint_global", R"({"target": {"kind": "material", "id": 5}})")),
            "1200 cells changed across the whole map.");
  EXPECT_EQ(answer(run(*f.app, "tool_paint_global", R"({"target": {"kind": "cover", "id": 0}})")),
            "0 cells changed across the whole map.");
}

TEST(ToolPaintMask, ThresholdInvertAndResampling) {
  test::AppFixture f;
  test::TempDir dir;
  QuarrendApp& app = *f.app;
  // Left half black, right half white.
  const auto write_mask = [&](const std::string& name, uint32_t w, uint32_t h) {
    // Three bytes per pixel, row by row. The buffer starts black, so only the columns from w / 2
    // on have to be filled.
    std::vector<uint8_t> rgb(size_t{w} * h * 3, 0);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = w / 2; x < w; ++x) std::fill_n(rgb.begin() + (size_t{y} * w + x) * 3, 3, 255);
    }
    const std::filesystem::path path = dir.path() / name;
    EXPECT_TRUE(io::image::write_rgb8(path, w, h, rgb).has_value());
    return path.string();
  };
  rolling_project(app, 40, 20);
  const std::string same = write_mask("same.png", 40, 20);
  // Paints biome 2 through the mask; the second text adds further members and therefore begins
  // with a comma.
  const auto call = [&](const std::string& path, std::string more) {
    return answer(run(app, "paint_mask", R"({"target": {"kind": "biome", "id": 2}, "path": ")" + path + "\"" + more + "}"));
  };
  // Inverting swaps which cells are kept; it does not turn the brightness round. Threshold 0 keeps
  // the whole mask, so its inverse keeps nothing. Had the pixels been inverted, threshold 0 would
  // still have kept them.
  EXPECT_EQ(call(same, R"(, "threshold": 0, "invert": true)"), "No cell above threshold 0: nothing applied (inverted mask).");
  EXPECT_EQ(app.undo.undo_count(), 0u);
  // At 0.5 the white half of the 800 cells passes, and the inverse keeps the 400 black ones on the
  // left. The two cells read next lie one on each side.
  EXPECT_EQ(call(same, R"(, "threshold": 0.5, "invert": true)"), "400 cells changed out of 400 kept by the mask (50.0 % of the map).");
  EXPECT_EQ(app.project->biome_at(0), 2);
  EXPECT_NE(app.project->biome_at(39), 2);
  // The mask now keeps all 800 cells, but the left 400 already have the biome from the call
  // before, so the two numbers in the reply differ.
  EXPECT_EQ(call(same, R"(, "threshold": 0)"), "400 cells changed out of 800 kept by the mask (100.0 % of the map).");
  // A threshold above 1 keeps the white half alone, which already holds the biome.
  EXPECT_EQ(call(same, R"(, "threshold": 7)"), "0 cells changed out of 400 kept by the mask (50.0 % of the map).");
  // Only the calls that changed 400 cells made a step; the one that kept nothing and the one that
  // found nothing to change did not.
  EXPECT_EQ(app.undo.undo_count(), 2u);
  EXPECT_EQ(call("", ""),
            "Missing field 'path' (mask image).\n"
            "Arguments not taken as given:\n- 'path': an empty text names no file; treated as missing");
  EXPECT_TRUE(call((dir.path() / "none.png").string(), "").starts_with("Cannot read mask: "));

  rolling_project(app, 1024, 1024);
  // The mask is stretched by 2 across and by 4 down, so its proportions need not match the map's.
  // Its white half still covers half of the 1024 × 1024 cells, which is 524288.
  const std::string small = write_mask("small.png", 512, 256);
  EXPECT_EQ(call(small, ""),
            "524288 cells changed out of 524288 kept by the mask (50.0 % of the map), 512×256 mask resampled to 1024×1024.");
  EXPECT_EQ(app.project->biome_at(1023), 2);
  EXPECT_NE(app.project->biome_at(0), 2);
}

// ---- brush and symmetry -------------------------------------------------------------------------------

TEST(ToolBrush, ListsAndChoosesTheActiveBrush) {
  test::AppFixture f;
  QuarrendApp& app = *f.app;
  // These two checks stop the test early, because the lines below index the first group and its
  // second brush directly.
  ASSERT_FALSE(app.tools.brush_groups.empty());
  ASSERT_GE(app.tools.brush_groups[0].brushes.size(), 2u);
  const std::string current = tools::current_brush(app.tools)->name;
  // A null group counts as not given, so the call answers with the brush that is already active.
  EXPECT_EQ(answer(run(app, "brush", R"({"group": null})")), "Active brush: '" + current + "'.");
  // A negative index is raised to 0 and looked up in the current group.
  EXPECT_EQ(answer(run(app, "brush", R"({"index": -3})")),
            "Active brush: '" + app.tools.brush_groups[app.tools.brush_group_index].brushes[0].name + "'.");
  EXPECT_EQ(app.tools.brush_index, 0u);
  // A group out of range is not limited like the index but refused, and the selection stays: the
  // listing below still shows index 0.
  EXPECT_EQ(answer(run(app, "brush", R"({"group": 999})")), "Brush not found (see brush without arguments).");
  const Value listed = js(text_of(run(app, "brush", "{}")));
  EXPECT_EQ(listed.as_object().find("active")->as_object().find("index")->as_i64(), 0);
  const Value& g0 = listed.as_object().find("groups")->as_array()[0];
  EXPECT_EQ(g0.as_object().find("name")->as_string(), app.tools.brush_groups[0].name);
  EXPECT_EQ(g0.as_object().find("brushes")->as_array()[1].as_object().find("name")->as_string(),
            app.tools.brush_groups[0].brushes[1].name);
}

TEST(ToolSymmetry, SetsClearsAndShowsTheEditorsSymmetry) {
  test::AppFixture f;
  QuarrendApp& app = *f.app;
  const auto status = [&](std::string_view json) { return js(text_of(run(app, "symmetry", json))); };
  // Returns a copy of the member, so it may be used on a temporary reply. The key must be present;
  // a member that holds null is present and is fine.
  const auto field = [](const Value& v, std::string_view key) { return *v.as_object().find(key); };
  Value s = status("{}");
  EXPECT_EQ(field(s, "mode").as_string(), "off");
  EXPECT_TRUE(field(s, "center").is_null());
  EXPECT_EQ(field(s, "count").as_i64(), 2);
  // A count of 1 would be no symmetry, so it is raised to 2. The centre may lie off the map.
  EXPECT_EQ(field(status(R"({"action": "set", "x": -4, "z": 9, "count": 1})"), "count").as_i64(), 2);
  s = status(R"({"action": "set", "x": 4, "z": 9, "count": 100})");
  // The upper limit of copies: 100 is cut to 64.
  EXPECT_EQ(field(s, "count").as_i64(), 64);
  EXPECT_EQ(field(s, "mode").as_string(), "rotation");
  // A second point turns the rotation into a mirror whose axis runs from (4, 9) to (8, 9).
  s = status(R"({"action": "set", "x": 4, "z": 9, "x2": 8, "z2": 9})");
  EXPECT_EQ(field(s, "mode").as_string(), "mirror");
  EXPECT_EQ(field(field(s, "axis_to"), "x").as_i64(), 8);
  EXPECT_EQ(app.tools.symmetry.axis, (std::pair<int64_t, int64_t>{8, 9}));
  // One coordinate of the second point does not make an axis. The call goes back to rotation and
  // drops the old axis, but the count of 64 set earlier is kept because it is not given here.
  s = status(R"({"action": "set", "x": 4, "z": 9, "x2": 8})");
  EXPECT_EQ(field(s, "mode").as_string(), "rotation");
  EXPECT_TRUE(field(s, "axis_to").is_null());
  EXPECT_EQ(field(s, "count").as_i64(), 64);
  // An action that is not a text is answered with the state and changes nothing: the symmetry is
  // still active. An unknown word, two calls below, is an error.
  EXPECT_EQ(field(status(R"({"action": 3})"), "active").as_bool(), true);
  EXPECT_EQ(answer(run(app, "symmetry", R"({"action": "set", "x": 4})")), "Fields 'x' and 'z' are required.");
  EXPECT_EQ(answer(run(app, "symmetry", R"({"action": "spin"})")), "Unknown action: spin (set, clear or status)");
  EXPECT_EQ(field(status(R"({"action": "clear"})"), "mode").as_string(), "off");
  EXPECT_FALSE(app.tools.symmetry.centre.has_value());
}

// ---- water, erosion, river, curve ------------------------------------------------------------------

TEST(ToolWater, ReadsItsCellAndLimitsAFill) {
  test::AppFixture f;
  rolling_project(*f.app);
  QuarrendApp& app = *f.app;
  // The cell is needed by the actions except clear_dry, and 2.0 counts as missing because it is
  // not written as an integer. The fluid's name is checked even for a drain. In a map 64 wide x =
  // 64 is the first column outside.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"x": 2.0, "z": 3})",
       "Coordinates are outside the map: 'x' and 'z' (the cell) are required but for clear_dry.\n"
       "Arguments not taken as given:\n- 'x': expected an integer, got a number with a fraction; treated as missing"},
      {R"({"z": 3})", "Coordinates are outside the map: 'x' and 'z' (the cell) are required but for clear_dry."},
      {R"({"x": 64, "z": 3})", "Coordinates are outside the map: (64, 3) is not within x 0..63, z 0..47."},
      {R"({"action": "drain", "x": 2, "z": 3, "fluid": "mud"})", "Unknown fluid: mud (water or lava)"},
      {R"({"action": "boil", "x": 2, "z": 3})", "Unknown action: boil"},
      {R"({"action": "clear_dry"})", "No dried area on the map."},
  };
  for (const auto& [json, want] : refused) EXPECT_EQ(answer(run(app, "tool_water", json)), want) << json;
  // A dry cell well above the sea: a fill of its own level covers it and its low neighbours.
  const Cells before = cells_of(*app.project);
  // The cell's ground is at about 58.2 (60 + 6 sin 3 + 4 cos 2.3), so level 63 floods it. With
  // max_cells 0 even one cell is too many, and the fill is cancelled before anything is written.
  const std::string fill = answer(run(app, "tool_water", R"({"x": 10, "z": 10, "level": 63, "max_cells": 0})"));
  EXPECT_TRUE(fill.starts_with("Fill cancelled: it would cover ")) << fill;
  EXPECT_TRUE(fill.ends_with(", over max_cells 0. The basin overflows below level 63: lower the level or raise its rim."));
  EXPECT_EQ(cells_of(*app.project), before);
  EXPECT_EQ(app.undo.undo_count(), 0u);
  // A negative max_cells does not act as a limit of 0: the fill just refused goes through.
  const std::string done = answer(run(app, "tool_water", R"({"x": 10, "z": 10, "level": 63, "max_cells": -5, "fluid": "lava"})"));
  EXPECT_TRUE(done.starts_with("Water: fill on ")) << done;
  EXPECT_EQ(app.undo.undo_count(), 1u);
  // 1 is the stored value for lava, read at the cell (10, 10) of a map 64 wide.
  EXPECT_EQ(app.project->fluid_at(10 + 10 * 64), 1);
  EXPECT_EQ(answer(run(app, "tool_water", R"({"action": "drain", "x": 10, "z": 10})")).substr(0, 16), "Water: drain on ");
  (void)app.undo.undo(*app.project_mut());
  (void)app.undo.undo(*app.project_mut());
  // Fill and drain are one step each, so two undos bring back the water and the fluid together
  // with everything else in the snapshot.
  EXPECT_EQ(cells_of(*app.project), before);
  // A shared project answers busy before the action word is looked at.
  const std::shared_ptr<core::TerrainProject> job = app.project;
  EXPECT_EQ(answer(run(app, "tool_water", R"({"action": "boil", "x": 2, "z": 3})")), kRetryText);
}

TEST(ToolErosion, ClampsStrengthHonoursConstraintsAndRefusesWithoutMemory) {
  test::AppFixture f;
  rolling_project(*f.app);
  QuarrendApp& app = *f.app;
  const std::vector<float> original = cells_of(*app.project).heights;
  // Strength 3 is cut to 1.00. No height reaches 900, so the constraint leaves out the whole map;
  // the reply still says the erosion was applied, but there is no step and no bit has changed.
  EXPECT_EQ(answer(run(app, "tool_erosion", R"({"strength": 3, "constraints": {"logic": "All", "rows": [{"Altitude": {"min": 900, "max": 1000}}]}})")),
            "Erosion applied on 64 × 48 blocks (strength 1.00).");
  EXPECT_EQ(app.undo.undo_count(), 0u);
  EXPECT_TRUE(same_bits(cells_of(*app.project).heights, original));
  // Memory figures far too small for the work, set in the fixture's services in place of the
  // machine's own. The tool answers with the text of the window's dialog, read from the locale so
  // that both keep the same words.
  f.services->ram = core::planes::MemFigures{1 << 20, 1 << 10};
  EXPECT_EQ(answer(run(app, "tool_erosion", "{}")), app.locale.get("dialog.ram_low_body").str());
  // The figures stay in force until they are reset, and the next call would be refused too.
  f.services->ram.reset();
  EXPECT_EQ(answer(run(app, "tool_erosion", R"({"strength": 0.25})")), "Erosion applied on 64 × 48 blocks (strength 0.25).");
  EXPECT_EQ(app.undo.undo_count(), 1u);
  EXPECT_FALSE(same_bits(cells_of(*app.project).heights, original));
  (void)app.undo.undo(*app.project_mut());
  EXPECT_TRUE(same_bits(cells_of(*app.project).heights, original));
}

TEST(ToolRiverAndCurve, CarvePaintAndRefuse) {
  test::AppFixture f;
  rolling_project(*f.app);
  QuarrendApp& app = *f.app;
  const Cells before = cells_of(*app.project);
  // Points off the map are no error in themselves. A river that lies wholly outside is answered as
  // one without effect and makes no step.
  EXPECT_EQ(answer(run(app, "tool_river", R"({"points": [{"x": 500, "z": 500}, {"x": 600, "z": 500}]})")),
            "The river changed no cell.");
  EXPECT_EQ(app.undo.undo_count(), 0u);
  EXPECT_TRUE(answer(run(app, "tool_river", R"({"points": [{"x": 4, "z": 24}, {"x": 60, "z": 24}], "width": 6, "depth": 4})"))
                  .starts_with("River carved: cells "));
  EXPECT_EQ(app.undo.undo_count(), 1u);
  EXPECT_NE(cells_of(*app.project).heights, before.heights);
  (void)app.undo.undo(*app.project_mut());
  EXPECT_EQ(cells_of(*app.project), before);

  // The curve's profile goes through the same kind of check as the river's, so a number is refused
  // with the same opening words.
  EXPECT_TRUE(answer(run(app, "tool_curve", R"({"target": {"kind": "biome", "id": 2}, "points": [{"x": 4, "z": 4}, {"x": 40, "z": 30}], "profile": 7})"))
                  .starts_with("Invalid 'profile': "));
  EXPECT_EQ(answer(run(app, "tool_curve", R"({"target": {"kind": "biome", "id": 2}, "points": [{"x": 400, "z": 4}, {"x": 400, "z": 30}]})")),
            "The curve covers no cell.");
  const std::string painted =
      answer(run(app, "tool_curve", R"({"target": {"kind": "biome", "id": 2}, "points": [{"x": 4, "z": 4}, {"x": 40, "z": 30}], "width": 3, "intensity": 0})"));
  ASSERT_TRUE(painted.starts_with("Curve painted on ")) << painted;
  // Skips "Curve painted on ", which is 17 characters, and stoull stops at the first character
  // that is not a digit. The assertion above has to come first, since stoull throws when no number
  // is there.
  const uint64_t covered = std::stoull(painted.substr(17));
  uint64_t nines = 0;
  // The sum equals the covered cells only because the map holds no biome 2 before the curve; the
  // river's changes were undone.
  for (uint64_t i = 0; i < app.project->cells(); ++i) nines += app.project->biome_at(i) == 2 ? 1 : 0;
  EXPECT_EQ(nines, covered);  // every covered cell, whatever the intensity
  EXPECT_EQ(app.undo.undo_count(), 1u);
}

// ---- busy answers and paged projects -------------------------------------------------------------

TEST(ToolBusy, ABusyAnswerLeavesNoCaptureAndTheRetryKeepsTheJobsChange) {
  test::AppFixture f;
  rolling_project(*f.app);
  QuarrendApp& app = *f.app;
  const char* paint = R"({"path": [{"x": 20, "z": 20}], "radius": 4, "target": {"kind": "material", "id": 2}})";
  std::shared_ptr<core::TerrainProject> job = app.project;
  EXPECT_EQ(answer(run(app, "tool_paint", paint)), kRetryText);
  // A capture left open by the busy answer would take in whatever changes the project next, here
  // the job's result.
  EXPECT_FALSE(app.undo.capturing());
  EXPECT_EQ(app.undo.undo_count(), 0u);
  // The job hands back its own project: every height one block higher.
  auto result = std::make_shared<core::TerrainProject>(job->clone().value());
  for (uint64_t i = 0; i < result->cells(); ++i) result->set_height_at(i, result->height_at(i) + 1.0f);
  // Taken before the project is handed over, as the state that the later undo has to come back to.
  const std::vector<float> job_heights = cells_of(*result).heights;
  job.reset();
  app.replace_project(result);
  // The app must be the sole owner again. While result still points at the same project, the next
  // call would be answered as busy once more.
  result.reset();
  EXPECT_EQ(answer(run(app, "tool_paint", paint)).substr(0, 20), "Brush stroke (paint)");
  EXPECT_EQ(app.undo.undo_count(), 1u);
  EXPECT_EQ(app.project->surface_at(20 + 20 * 64), 2);
  (void)app.undo.undo(*app.project_mut());
  EXPECT_EQ(app.project->surface_at(20 + 20 * 64), 0);
  // The undo removes the paint and nothing else. Heights from before the job would show that the
  // refused call had kept old tiles for its step.
  EXPECT_TRUE(same_bits(cells_of(*app.project).heights, job_heights));
}

TEST(ToolBusy, AFloatTheUserHoldsIsCancelledBeforeTheToolWrites) {
  test::AppFixture f;
  rolling_project(*f.app);
  QuarrendApp& app = *f.app;
  auto mask = std::make_shared<core::SelectionMask>(64, 48);
  // Both ends are included, so the selection is 5 × 5 cells, well away from the dab at (40, 30)
  // that is painted later.
  for (uint32_t z = 10; z <= 14; ++z) {
    for (uint32_t x = 10; x <= 14; ++x) mask->insert(x, z);
  }
  app.selection.mask = mask;
  // The mask is replaced directly and not through a selection tool, so the revision has to be
  // raised by hand for the change to be noticed.
  ++app.selection_revision;
  const Cells before = cells_of(*app.project);
  const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
  ASSERT_TRUE(selection::float_selection(app.tools.content, app, nullptr, all, true, false, {}));
  ASSERT_TRUE(app.tools.content.floating.has_value());
  // Makes sure that the float has changed the terrain at all; otherwise the check that it was put
  // back would prove nothing.
  ASSERT_NE(cells_of(*app.project).heights, before.heights) << "the lifted float shows in the project";
  run(app, "tool_paint", R"({"path": [{"x": 40, "z": 30}], "radius": 3, "target": {"kind": "material", "id": 2}})");
  EXPECT_FALSE(app.tools.content.floating.has_value());
  // The lifted cells are back where they were; the paint is the only change and undoes alone.
  EXPECT_TRUE(same_bits(cells_of(*app.project).heights, before.heights));
  EXPECT_EQ(app.project->surface_at(40 + 30 * 64), 2);
  // Cancelling the float makes no step of its own, so the paint is the only entry in the history.
  ASSERT_EQ(app.undo.undo_count(), 1u);
  (void)app.undo.undo(*app.project_mut());
  EXPECT_EQ(cells_of(*app.project), before);
}

// Runs one list of calls on a dense and on a paged copy of the same terrain. Later calls work on
// what the earlier ones left, so a difference made anywhere in the chain is carried to the final
// comparison.
TEST(ToolPaging, DenseAndPagedProjectsGetTheSameCells) {
  // Two tiles wide, paged with a budget below one tile.
  const std::vector<std::pair<const char*, const char*>> calls = {
      {"tool_sculpt", R"({"path": [{"x": 500, "z": 10}, {"x": 530, "z": 20}], "spacing": 5, "radius": 8, "strength": 2})"},
      {"tool_sculpt", R"({"mode": "smooth", "path": [{"x": 510, "z": 12}], "radius": 9})"},
      {"tool_sculpt", R"({"mode": "erode", "path": [{"x": 515, "z": 20}], "radius": 6})"},
      {"tool_paint", R"({"mode": "spray", "path": [{"x": 505, "z": 15}], "radius": 9, "target": {"kind": "cover", "id": 1}})"},
      {"tool_paint", R"({"path": [{"x": 520, "z": 15}], "radius": 9, "target": {"kind": "material", "id": 2}})"},
      {"tool_sculpt", R"({"mode": "rough", "path": [{"x": 508, "z": 25}], "radius": 7, "strength": 3})"},
      {"tool_sculpt", R"({"mode": "flatten", "path": [{"x": 518, "z": 8}], "radius": 7, "target_height": 70})"},
      {"tool_paint", R"({"mode": "erase", "path": [{"x": 522, "z": 15}], "radius": 4, "target": {"kind": "material", "id": 2}})"},
      {"tool_paint", R"({"mode": "erase_all", "path": [{"x": 506, "z": 15}], "radius": 3})"},
      {"tool_paint_global", R"({"target": {"kind": "biome", "id": 3}, "constraints": {"logic": "All", "rows": [{"Altitude": {"min": 0, "max": 59}}]}})"},
      {"paint_mask", "MASK"},
      {"tool_water", R"({"x": 512, "z": 20, "level": 75})"},
      {"tool_erosion", R"({"strength": 0.3})"},
      {"tool_river", R"({"points": [{"x": 490, "z": 5}, {"x": 540, "z": 30}]})"},
      {"tool_curve", R"({"target": {"kind": "cover", "id": 2}, "points": [{"x": 490, "z": 30}, {"x": 540, "z": 5}]})"},
  };
  // A mask whose right half is bright.
  test::TempDir dir;
  const std::filesystem::path mask = dir.path() / "mask.png";
  std::vector<uint8_t> rgb(20 * 10 * 3, 0);
  // 200 pixels in rows of 20, and i % 20 is the column, so columns 10 to 19 are bright. The mask
  // is much smaller than the map, which brings the resampling into the comparison.
  for (size_t i = 0; i < 200; ++i) std::fill_n(rgb.begin() + i * 3, 3, i % 20 >= 10 ? 255 : 0);
  ASSERT_TRUE(io::image::write_rgb8(mask, 20, 10, rgb).has_value());
  // The path is known only at run time, so the list above holds the word MASK and the loop puts
  // this text in its place.
  const std::string mask_call = R"({"target": {"kind": "cover", "id": 3}, "path": ")" + mask.string() + "\"}";
  std::vector<Cells> results;
  for (bool paged : {false, true}) {
    test::AppFixture f;
    rolling_project(*f.app, 560, 40);
    // Covers 2 and 3 and biome 3 for the calls to paint, copies of the fixture's own.
    {
      core::TerrainProject& p = *f.app->project_mut();
      // The ids used by the calls depend on these sizes: covers count from 1, so the two copies
      // become 2 and 3, and biomes count from 0, so the copy becomes 3. If the fixture's palette
      // grows, the test stops here.
      ASSERT_EQ(p.ground_covers.size(), 1u);
      ASSERT_EQ(p.biome_defs.size(), 3u);
      p.ground_covers.push_back(p.ground_covers[0]);
      p.ground_covers.push_back(p.ground_covers[0]);
      p.biome_defs.push_back(p.biome_defs[0]);
    }
    if (paged) {
      core::TerrainProject& p = *f.app->project_mut();
      ASSERT_EQ(p.maybe_enable_paging(uint64_t{1} << 16), std::nullopt);
      // Without this check a project that had stayed dense would let the comparison pass without
      // testing paging.
      ASSERT_TRUE(p.is_paged());
    }
    for (const auto& [tool, json] : calls) {
      // A call put off as busy would change nothing in one of the runs and falsify the comparison,
      // so the reply is looked at after each call.
      const std::string reply = answer(run(*f.app, tool, std::string_view(json) == "MASK" ? mask_call : json));
      EXPECT_EQ(reply.find("retry"), std::string::npos) << tool << ": " << reply;
    }
    // Holds only if each call in the list changes something and makes one step, so a call added to
    // the list must have an effect on this terrain.
    EXPECT_EQ(f.app->undo.undo_count(), calls.size());
    results.push_back(cells_of(*f.app->project));
  }
  EXPECT_TRUE(same_bits(results[0].heights, results[1].heights));
  EXPECT_EQ(results[0].surface, results[1].surface);
  EXPECT_EQ(results[0].biome, results[1].biome);
  EXPECT_EQ(results[0].water, results[1].water);
  EXPECT_EQ(results[0].covers, results[1].covers);
}

// ---- what an edit could not keep ---------------------------------------------------------------

// A stroke over a tile whose scratch file is gone: the reply names what the edit could not keep
// in the words the window's status line uses when a stroke drawn by hand meets the same tile.
TEST(ToolSculpt, AStrokeOverAnUnreadableTileNamesTheLossAsTheStatusLineDoes) {
  test::AppFixture f;
  QuarrendApp& app = *f.app;

  test::BrokenTile by_hand;
  app.replace_project(std::make_shared<core::TerrainProject>(std::move(by_hand.p)));
  app.undo.clear();
  // The same radius as in the agent's call below, so both strokes meet the broken tile with the
  // same dab.
  app.options.brush_radius = 8;
  app.options.brush_intensity = 100.0f;
  app.tools.tool = Tool::Raise;
  // Stands for the button held down during the dab; it is released before finish_stroke, which
  // closes the stroke and writes the status line.
  app.tools.stroke.active = true;
  tools::apply_brush_stroke(app.tools, app, tools::DabDeps{app.renderer, std::nullopt}, 600, 20, false);
  app.tools.stroke.active = false;
  tools::finish_stroke(app.tools, app);
  // Copied, because app.status may change once the second project is loaded and the tool has run.
  const std::string status = app.status;
  // The position splits the status into its fixed words and the amounts. Words and separator
  // (words + 2) are reused for the expected reply, so the tool must use the window's wording while
  // the amounts are checked separately.
  const size_t words = status.find(": ");
  ASSERT_NE(words, std::string::npos) << status;
  ASSERT_EQ(status.substr(0, words), "Part of this change could not be kept for undo") << status;

  // A second broken tile of its own, so that the agent's stroke meets the damage fresh and not a
  // project the first stroke has already worked on.
  test::BrokenTile by_agent;
  app.replace_project(std::make_shared<core::TerrainProject>(std::move(by_agent.p)));
  app.undo.clear();
  const McpReply reply = run(app, "tool_sculpt", R"({"path": [{"x": 600, "z": 20}], "radius": 8})");
  const std::string text = text_of(reply);
  // The loss is a second line of a successful reply: the usual sentence comes before the line
  // feed, and what could not be kept comes after it.
  const size_t feed = text.find('\n');
  ASSERT_NE(feed, std::string::npos) << text;
  EXPECT_TRUE(text.starts_with("Sculpt raise applied at 1 point(s)")) << text;
  // The dab's 17 × 17 cells could not be written, and the tile under them not kept for undo.
  EXPECT_EQ(text.substr(feed + 1), status.substr(0, words + 2) + "289 cells, 1 tile");
  // Nothing was written, so there is no step to undo.
  EXPECT_EQ(app.undo.undo_count(), 0u);
}

}  // namespace
}  // namespace quarrend::app
