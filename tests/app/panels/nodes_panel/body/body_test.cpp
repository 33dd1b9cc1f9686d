#include "app/panels/nodes_panel/body/body.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/panels/nodes_panel/editing/insert.hpp"
#include "body_harness.hpp"
#include "core/layers/constraint_set_names.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using K = core::NodeKindIndex;
using test::BodyHarness;
namespace kn = core::kinds;

// Adds one uniquely named layer to every category's list, so that each picker has an entry to
// pick whatever the starting project holds; returns nothing, the entries are found by name.
void add_named_layers(AppContext& ctx) {
  core::TerrainProject& p = *ctx.project_mut();
  p.materials.emplace_back().name = "Test stone";
  p.biome_defs.emplace_back().name = "Test plains";
  p.ground_covers.emplace_back().name = "Test moss";
  p.object_layers.emplace_back().name = "Test trees";
  p.resource_layers.emplace_back().name = "Test ore";
  p.feature_layers.emplace_back().name = "Test wells";
  p.combined_layers.emplace_back().name = "Test mix";
}

// The index the picker stores for the named test layer of a category.
uint8_t test_index(const AppContext& ctx, core::LayerCat c, const std::string& name) {
  for (const auto& [ref, n] : project_layer_choices(ctx.project.get(), c)) {
    if (n == name) return ref.index;
  }
  throw std::runtime_error("no layer " + name);
}

enum class Op { Click, Drag, Pick };
struct Case {
  K kind;
  Op op;
  std::string control;  // a control's name; a combo box's salt (its node id is added)
  std::string entry;    // Pick: the entry's text
  float dx = 0.0f;      // Drag: horizontal move in points
  std::function<void(core::NodeKind&, const AppContext&)> expect;  // applied to the starting record
  bool changed = true;
};

std::vector<Case> cases() {
  using C = core::LayerCat;
  auto id_of = [](C c, const char* name) {
    return [c, name](core::NodeKind& k, const AppContext& ctx) {
      std::visit(
          [&](auto& r) {
            if constexpr (requires { r.id; }) r.id = test_index(ctx, c, name);
          },
          k.params);
    };
  };
  const float far = 3000.0f;
  return {
      {K::Altitude, Op::Drag, "max", "", far,
       [](core::NodeKind& k, const AppContext& a) { k.get<kn::Altitude>()->max = a.project->max_height; }},
      {K::Altitude, Op::Drag, "min", "", -far,
       [](core::NodeKind& k, const AppContext& a) { k.get<kn::Altitude>()->min = a.project->min_height; }},
      {K::Slope, Op::Drag, "max", "", far, [](core::NodeKind& k, const AppContext&) { k.get<kn::Slope>()->max = 90; }},
      {K::Water, Op::Click, "Without water", "", 0,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::Water>()->exclude = true; }},
      {K::Water, Op::Pick, "nwater", "Sea (global level)", 0,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::Water>()->scope = core::WaterScope::Sea; }},
      {K::Point, Op::Drag, "X", "", 41, [](core::NodeKind& k, const AppContext&) { k.get<kn::Point>()->x = 40; }},
      {K::Point, Op::Drag, "Z", "", -41, [](core::NodeKind& k, const AppContext&) { k.get<kn::Point>()->z = -40; }},
      {K::MaterialZone, Op::Pick, "nz", "Test stone", 0, id_of(C::Material, "Test stone")},
      {K::CoverZone, Op::Pick, "czone", "Test moss", 0, id_of(C::Cover, "Test moss")},
      {K::BiomeZone, Op::Pick, "bzone", "Test plains", 0, id_of(C::Biome, "Test plains")},
      {K::ObjectZone, Op::Pick, "ozone", "Test trees", 0, id_of(C::Object, "Test trees")},
      {K::AnnotationZone, Op::Pick, "azone", "Black", 0,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::AnnotationZone>()->id = 16; }},
      {K::Selection, Op::Click, "Outside selection", "", 0,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::Selection>()->exclude = true; }},
      {K::NearLayer, Op::Click, "+", "", 0, [](core::NodeKind& k, const AppContext&) { k.get<kn::NearLayer>()->dist = 5; }},
      {K::NearLayer, Op::Click, "-", "", 0, [](core::NodeKind& k, const AppContext&) { k.get<kn::NearLayer>()->dist = 3; }},
      {K::NearLayer, Op::Click, "beyond", "", 0,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::NearLayer>()->beyond = true; }},
      {K::NearLayer, Op::Click, "Exclude the layer", "", 0,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::NearLayer>()->exclude_target = true; }},
      {K::NearLayer, Op::Pick, "nearlayer", "Water", 0,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::NearLayer>()->water = true; }},
      {K::NearLayer, Op::Pick, "nearlayer", "Ground covers \u2014 Test moss", 0,
       [](core::NodeKind& k, const AppContext& a) {
         k.get<kn::NearLayer>()->target = core::LayerRef{C::Cover, test_index(a, C::Cover, "Test moss")};
       }},
      {K::LayerInput, Op::Pick, "layerinput", "Schematics \u2014 Test trees", 0,
       [](core::NodeKind& k, const AppContext& a) {
         k.get<kn::LayerInput>()->target = core::LayerRef{C::Object, test_index(a, C::Object, "Test trees")};
       }},
      {K::ConstraintSet, Op::Pick, "constraintset", "alpha", 0,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::ConstraintSet>()->name = "alpha"; }},
      {K::NoiseZone, Op::Pick, "nntype", "Ridged", 0,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::NoiseZone>()->noise_type = core::NoiseType::Ridged; }},
      {K::NoiseZone, Op::Click, "Random seed", "", 0,
       [](core::NodeKind& k, const AppContext& a) {
         k.get<kn::NoiseZone>()->seed = clock_seed(a.services->unix_nanos());
       }},
      {K::MaskDistance, Op::Click, "Negative inside", "", 0,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::MaskDistance>()->signed_ = true; }},
      {K::NoiseField, Op::Drag, "Octaves", "", -far,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::NoiseField>()->octaves = 1; }},
      {K::NoiseField, Op::Drag, "Scale", "", far,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::NoiseField>()->scale = 1.0f; }},
      {K::NoiseField, Op::Drag, "Seed", "", 41, [](core::NodeKind& k, const AppContext&) { k.get<kn::NoiseField>()->seed = 40; }},
      {K::Constant, Op::Drag, "Value", "", 41, [](core::NodeKind& k, const AppContext&) { k.get<kn::Constant>()->value = 84; }},
      {K::Combine, Op::Pick, "ncomb", "Union (A or B)", 0,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::Combine>()->op = core::BoolOp::Union; }},
      {K::Math, Op::Pick, "nmath", "Multiply (A x B)", 0,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::Math>()->op = core::MathOp::Multiply; }},
      {K::Math, Op::Drag, "B", "", 41, [](core::NodeKind& k, const AppContext&) { k.get<kn::Math>()->b = 20; }},
      {K::Warp, Op::Drag, "Amount", "", far, [](core::NodeKind& k, const AppContext&) { k.get<kn::Warp>()->amount = 200; }},
      {K::Blur, Op::Drag, "Radius", "", -far, [](core::NodeKind& k, const AppContext&) { k.get<kn::Blur>()->radius = 1; }},
      {K::Erosion, Op::Drag, "Deposition", "", far,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::Erosion>()->deposition = 1; }},
      {K::ApplyMaterial, Op::Pick, "nam", "Test stone", 0, id_of(C::Material, "Test stone")},
      {K::ApplyCover, Op::Pick, "nac", "Test moss", 0, id_of(C::Cover, "Test moss")},
      {K::ApplyBiome, Op::Pick, "nab", "Test plains", 0, id_of(C::Biome, "Test plains")},
      {K::ApplyObject, Op::Pick, "nao", "Test trees", 0, id_of(C::Object, "Test trees")},
      {K::ApplyResource, Op::Pick, "nares", "Test ore", 0, id_of(C::Resource, "Test ore")},
      {K::ApplyFeature, Op::Pick, "nafeat", "Test wells", 0, id_of(C::Feature, "Test wells")},
      {K::ApplyCombined, Op::Pick, "nacomb", "Test mix", 0, id_of(C::Combined, "Test mix")},
      // The entry already chosen still counts as an edit.
      {K::ApplyAnnotation, Op::Pick, "naanno", "Red", 0, [](core::NodeKind&, const AppContext&) {}},
      {K::ApplyHeight, Op::Pick, "nah", "Add to height", 0,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::ApplyHeight>()->mode = core::HeightMode::Add; }},
      {K::ApplyWater, Op::Drag, "Water height", "", -41,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::ApplyWater>()->depth = 0; }},
      {K::Posterize, Op::Drag, "Colors", "", -far,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::Posterize>()->n_colors = 2; }},
      {K::Remap, Op::Drag, "From max", "", 41, [](core::NodeKind& k, const AppContext&) { k.get<kn::Remap>()->in_max = 5; }},
      {K::Remap, Op::Drag, "To min", "", -41, [](core::NodeKind& k, const AppContext&) { k.get<kn::Remap>()->out_min = -4; }},
      {K::Clamp, Op::Drag, "max", "", 41, [](core::NodeKind& k, const AppContext&) { k.get<kn::Clamp>()->max = 21; }},
      {K::Clip, Op::Drag, "min", "", -41, [](core::NodeKind& k, const AppContext&) { k.get<kn::Clip>()->min = -20; }},
      {K::Binarize, Op::Drag, "Threshold", "", 41,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::Binarize>()->threshold = 0.9f; }},
      {K::ConstantMaterial, Op::Pick, "ncmat", "Test stone", 0, id_of(C::Material, "Test stone")},
      {K::Remove, Op::Pick, "remove", "Materials", 0,
       [](core::NodeKind& k, const AppContext&) { k.get<kn::Remove>()->target = core::remove_target::Category{C::Material}; }},
      // The first material sits near the top of a popup that may scroll further down.
      {K::Remove, Op::Pick, "remove", "@first material", 0,
       [](core::NodeKind& k, const AppContext&) {
         k.get<kn::Remove>()->target = core::remove_target::Layer{core::LayerRef{C::Material, 0}};
       }},
  };
}

std::string text(const core::NodeKind& k) { return core::node_kind_to_text(k); }

void prepare(BodyHarness& h) {
  add_named_layers(h.ctx);
  auto sets = std::make_shared<std::unordered_map<std::string, core::brush::ConstraintPreset>>();
  (*sets)["beta"];
  (*sets)["alpha"];
  h.ctx.constraint_presets = sets;
}

class BodyRowsAtScale : public ::testing::TestWithParam<float> {};

// Every row family, driven as a user would, writes exactly the expected record and reports it.
TEST_P(BodyRowsAtScale, EachWidgetWritesItsFieldAndReportsTheChange) {
  BodyHarness h;
  h.s = GetParam();
  prepare(h);
  for (const Case& c : cases()) {
    // Past the double-click time, so that no press reads as the second click of the last case.
    for (int i = 0; i < 30; ++i) h.idle();
    h.any_changed = false;
    const core::NodeKind start = core::new_node_kind(c.kind);
    const uint32_t id = h.add(start);
    SCOPED_TRACE(std::string(start.name()) + " " + c.control + " " + c.entry);
    const std::string control = c.op == Op::Pick ? c.control + "#" + std::to_string(id) : c.control;
    switch (c.op) {
      case Op::Click: h.click(control); break;
      case Op::Drag: h.drag(control, c.dx); break;
      case Op::Pick:
        h.pick(control, c.entry == "@first material" ? h.ctx.project->materials.front().name : c.entry);
        break;
    }
    core::NodeKind expected = start;
    c.expect(expected, h.ctx);
    EXPECT_EQ(text(h.edited().kind), text(expected));
    EXPECT_EQ(h.any_changed, c.changed);
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, BodyRowsAtScale, ::testing::Values(1.0f, 2.25f));

// Kinds without rows here draw nothing to press: a click into their body changes nothing. (An
// ImageInput's only row is its button, whose dialog the fake services cancel.)
TEST(BodyRows, KindsWithoutRowsWriteNothing) {
  for (K kind : {K::Everywhere, K::HeightInput, K::SlopeField, K::Invert, K::Preview, K::Curve, K::Reroute,
                 K::SplitRGB, K::MergeRGB, K::ImageInput, K::Script, K::NearestBlockColor}) {
    BodyHarness h;
    const core::NodeKind start = core::new_node_kind(kind);
    h.add(start);
    h.idle();
    const ImVec2 a = h.body_min(), b = h.body_max();
    for (float fy : {0.05f, 0.2f, 0.5f}) h.click_at(ImVec2((a.x + b.x) * 0.5f, a.y + (b.y - a.y) * fy));
    EXPECT_EQ(text(h.edited().kind), text(start)) << start.name();
    EXPECT_FALSE(h.any_changed) << start.name();
  }
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
