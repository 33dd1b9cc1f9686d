// The example scripts the program ships: each loads with its name and parameters and, run on a
// small project, gives what a hand computation gives.
#include <gtest/gtest.h>

#include <set>

#include "scripting/script_fixture.hpp"

namespace quarrend::scripting {
namespace {

LoadedScript example(const std::string& file) {
  ScriptEngine engine = ScriptEngine::make(test::test_host());
  LoadedScript s = engine.load(std::filesystem::path(QUARREND_SOURCE_DATA) / "scripts" / file);
  EXPECT_FALSE(s.error) << file << ": " << s.error.value_or("");
  return s;
}

ScriptSuccess run(const LoadedScript& s, core::TerrainProject p, std::vector<ParamValue> values, uint32_t pass = 0) {
  ScriptRunInputs in{s.params, std::move(values), nullptr, pass, nullptr, false};
  ScriptEvent e = ScriptEngine::run_in_thread(s.source, std::move(p), std::make_shared<api::ScriptProgress>(), in, test::test_host());
  if (auto* f = std::get_if<ScriptFailure>(&e)) {
    ADD_FAILURE() << s.file_name << ": " << f->error;
    return ScriptSuccess{core::TerrainProject::new_flat(1, 1).value(), {}};
  }
  return std::move(std::get<ScriptSuccess>(e));
}

std::vector<std::string> ids_of(const LoadedScript& s) {
  std::vector<std::string> ids;
  for (const ParamSpec& p : s.params) ids.push_back(p.id);
  return ids;
}

TEST(ExampleScripts, LoadWithTheirNamesFlagsAndParameters) {
  struct Case {
    const char* file;
    const char* name;
    std::vector<std::string> params;
    bool undoable;
    bool iterative;
  };
  const std::vector<Case> cases = {
      {"raise_all.rhai", "Raise / lower all", {"amount"}, true, false},
      {"paint_by_altitude.rhai", "Paint by altitude", {"material", "mode", "threshold"}, true, false},
      {"normalize.rhai", "Normalize", {}, false, false},
      {"paint_color_zone.rhai", "Paint color zone", {"color", "all_blocks", "zone"}, true, false},
      {"conway.rhai", "Conway", {"cells", "material"}, false, true},
      {"cyclic.rhai", "Cyclic automaton", {"cells", "seed"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    LoadedScript s = example(c.file);
    EXPECT_EQ(s.name, c.name);
    EXPECT_EQ(ids_of(s), c.params);
    EXPECT_EQ(s.undoable, c.undoable);
    EXPECT_EQ(s.iterative, c.iterative);
  }
  LoadedScript raise = example("raise_all.rhai");
  EXPECT_EQ(raise.params[0].kind, ParamKind(param_kind::Float{true, -64.0, 64.0, 8.0}));
  LoadedScript paint = example("paint_by_altitude.rhai");
  EXPECT_EQ(paint.values[1], ParamValue(param_value::Choice{0}));
  EXPECT_EQ(paint.values[2], ParamValue(int64_t{96}));
}

TEST(ExampleScripts, RaiseAllAddsItsAmountWithinTheLimits) {
  LoadedScript s = example("raise_all.rhai");
  core::TerrainProject p = test::project(5, 4);
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, static_cast<float>(i) * 20.0f - 10.0f);
  ScriptSuccess r = run(s, std::move(p), s.values);
  for (uint64_t i = 0; i < 20; ++i) EXPECT_EQ(r.project.height_at(i), std::min(static_cast<float>(i) * 20.0f - 2.0f, 320.0f)) << i;
}

TEST(ExampleScripts, PaintByAltitudePaintsAboveOrBelowTheThreshold) {
  LoadedScript s = example("paint_by_altitude.rhai");
  auto make = [] {
    core::TerrainProject p = test::project(4, 1);
    const float heights[] = {95.0f, 96.0f, 97.0f, 200.0f};
    for (uint64_t i = 0; i < 4; ++i) p.set_height_at(i, heights[i]);
    return p;
  };
  std::vector<ParamValue> above = {param_value::Layer{core::LayerPick::Material, 2}, param_value::Choice{0}, int64_t{96}};
  ScriptSuccess a = run(s, make(), above);
  std::vector<ParamValue> below = above;
  below[1] = param_value::Choice{1};
  ScriptSuccess b = run(s, make(), below);
  for (uint64_t i = 0; i < 4; ++i) {
    EXPECT_EQ(a.project.surface_at(i), i >= 1 ? 2 : 0) << i;
    EXPECT_EQ(b.project.surface_at(i), i <= 1 ? 2 : 0) << i;
  }
}

TEST(ExampleScripts, NormalizeStretchesTheReliefToTheHeightLimits) {
  LoadedScript s = example("normalize.rhai");
  core::TerrainProject p = test::project(3, 1);
  p.set_height_at(0, 10.0f);
  p.set_height_at(1, 20.0f);
  p.set_height_at(2, 30.0f);
  ScriptSuccess r = run(s, std::move(p), s.values);
  EXPECT_EQ(r.project.height_at(0), -64.0f);
  EXPECT_EQ(r.project.height_at(1), 128.0f);  // -64 + 10 × 384 / 20
  EXPECT_EQ(r.project.height_at(2), 320.0f);
}

TEST(ExampleScripts, PaintColorZonePaintsTheNearestMaterialInItsZoneOrEverywhere) {
  LoadedScript s = example("paint_color_zone.rhai");
  auto make = [] {
    core::TerrainProject p = test::project(3, 2);
    p.materials = {core::Material::solid("Red", {220, 20, 20}, "minecraft:red_wool"),
                   core::Material::solid("Green", {70, 170, 80}, "minecraft:green_wool")};
    return p;
  };
  auto zone = std::make_shared<const std::vector<float>>(std::vector<float>{1, 0, 0, 0, 0.7f, 0});
  std::vector<ParamValue> values = s.values;
  values[2] = param_value::Map2d{zone};
  ScriptSuccess in_zone = run(s, make(), values);
  ScriptSuccess everywhere = run(s, make(), s.values);
  for (uint64_t i = 0; i < 6; ++i) {
    EXPECT_EQ(in_zone.project.surface_at(i), (i == 0 || i == 4) ? 1 : 0) << i;
    EXPECT_EQ(everywhere.project.surface_at(i), 1) << i;
  }
}

TEST(ExampleScripts, ConwayAdvancesAGliderOneStep) {
  LoadedScript s = example("conway.rhai");
  const uint64_t w = 6, h = 6;
  auto cells = [&](std::initializer_list<std::pair<int, int>> live) {
    std::vector<float> g(w * h, 0.0f);
    for (auto [x, z] : live) g[static_cast<size_t>(x) + static_cast<size_t>(z) * w] = 1.0f;
    return g;
  };
  // .#.      ...
  // ..#  ->  #.#
  // ###      .##
  //          .#.
  const auto glider = cells({{1, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}});
  const auto next = cells({{0, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}});
  ScriptSuccess r = run(s, test::project(w, h), {param_value::Map2d{std::make_shared<const std::vector<float>>(glider)},
                                                 param_value::Layer{core::LayerPick::Material, 1}});
  EXPECT_EQ(std::get<api::Map2d>(r.outputs.at("cells")).data(), next);
  for (uint64_t i = 0; i < w * h; ++i) EXPECT_EQ(r.project.surface_at(i), next[i] > 0 ? 1 : 0) << i;
}

TEST(ExampleScripts, CyclicStampsAnnotationIdsOneToSixteenFromItsSeed) {
  LoadedScript s = example("cyclic.rhai");
  const uint64_t w = 7, h = 5;
  ScriptSuccess r = run(s, test::project(w, h), {param_value::Map2d{}, int64_t{42}});
  // The script's own generator, row by row.
  int64_t seed = 42;
  std::vector<float> states;
  for (uint64_t i = 0; i < w * h; ++i) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    states.push_back(static_cast<float>((seed / 65536) % 16));
  }
  EXPECT_EQ(std::get<api::Map2d>(r.outputs.at("cells")).data(), states);
  std::set<int> ids;
  for (uint64_t i = 0; i < w * h; ++i) {
    const auto a = r.project.stack_at(core::LayerKind::Annotation, static_cast<uint32_t>(i));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].id, static_cast<int>(states[i]) + 1) << i;
    ids.insert(a[0].id);
  }
  EXPECT_GE(*ids.begin(), 1);
  EXPECT_LE(*ids.rbegin(), 16);

  // The next pass moves a cell on when a neighbour (on the torus) holds its successor.
  std::vector<float> two(w * h, 3.0f);
  two[0] = 4.0f;
  ScriptSuccess step = run(s, test::project(w, h), {param_value::Map2d{std::make_shared<const std::vector<float>>(two)}, int64_t{42}}, 1);
  const auto& out = std::get<api::Map2d>(step.outputs.at("cells")).data();
  for (uint64_t z = 0; z < h; ++z) {
    for (uint64_t x = 0; x < w; ++x) {
      const bool near = (x <= 1 || x == w - 1) && (z <= 1 || z == h - 1);
      const float expected = x == 0 && z == 0 ? 4.0f : (near ? 4.0f : 3.0f);
      EXPECT_EQ(out[x + z * w], expected) << x << "," << z;
    }
  }
}

}  // namespace
}  // namespace quarrend::scripting
