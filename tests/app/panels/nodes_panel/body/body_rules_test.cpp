#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/panels/nodes_panel/body/body.hpp"
#include "app/panels/nodes_panel/editing/insert.hpp"
#include "body_harness.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using K = core::NodeKindIndex;
using T = core::NoiseType;
using test::BodyHarness;
namespace kn = core::kinds;

void wait_past_double_click(BodyHarness& h) {
  for (int i = 0; i < 30; ++i) h.idle();
}

TEST(BodyWidgets, SliderRowSharesTheWidthWithTheLeastForLabelAndSlider) {
  struct Case {
    float available, s, label, slider;
  };
  // digit 7, padding 4, least interactive width 40, spacing 8: the value box is 50.
  for (const Case& c : {Case{40, 2, 16, 56}, Case{40, 1, 8, 28}, Case{300, 1, 206, 28}, Case{300, 2, 178, 56}}) {
    const SliderRowWidths w = slider_row_widths(c.available, 7, 4, 40, 8, c.s);
    EXPECT_FLOAT_EQ(w.value_box, 50) << c.available;
    EXPECT_FLOAT_EQ(w.label, c.label) << c.available << " " << c.s;
    EXPECT_FLOAT_EQ(w.slider, c.slider) << c.available << " " << c.s;
  }
}

TEST(BodyWidgets, ClosedTextsOfThePickers) {
  const U8Entries two_alike{{3, "Sand"}, {3, "Gravel"}, {0, "Stone"}};
  EXPECT_EQ(u8_entry_name(3, two_alike), "Sand");
  EXPECT_EQ(u8_entry_name(0, two_alike), "Stone");
  EXPECT_EQ(u8_entry_name(9, two_alike), "-");
  EXPECT_EQ(u8_entry_name(0, {}), "-");
  struct Case {
    uint8_t value;
    std::string_view text;
  };
  for (const Case& c : {Case{0, "Red"}, Case{1, "Red"}, Case{12, "White"}, Case{16, "Black"}, Case{17, "-"},
                        Case{255, "-"}}) {
    EXPECT_EQ(annotation_entry_name(c.value), c.text) << int{c.value};
  }
}

TEST(BodyWidgets, RandomSeedIsTheClockSeed) {
  EXPECT_EQ(random_seed(std::nullopt), 1'000'000'000u);
  const unsigned __int128 t = static_cast<unsigned __int128>(1'700'000'000) * 1'000'000'000u + 5;
  EXPECT_EQ(random_seed(t), random_seed(t));
  EXPECT_EQ(random_seed(t), clock_seed(t));
  EXPECT_NE(random_seed(t), random_seed(t + 1));
}

TEST(BodyWidgets, AnnotationPickerAtSeventeenShowsADashAndPicksBlack) {
  BodyHarness h;
  const uint32_t id = h.add(kn::AnnotationZone{17});
  h.pick("azone#" + std::to_string(id), "Black");
  EXPECT_EQ(h.edited().kind.get<kn::AnnotationZone>()->id, 16);
}

TEST(BodyStyleScaling, SpacingFontsAndWidthsFollowTheDrawScale) {
  const BodyStyle one = body_style(ImVec2(8, 4), ImVec2(4, 3), ImVec2(40, 22), 13.0f, 1.0f, 200.0f);
  EXPECT_FLOAT_EQ(one.item_spacing.x, 8);
  EXPECT_FLOAT_EQ(one.frame_padding.y, 3);
  EXPECT_FLOAT_EQ(one.font_size, 13);
  EXPECT_FLOAT_EQ(one.slider_width, 156);
  EXPECT_FLOAT_EQ(one.combo_width, 200);
  const BodyStyle big = body_style(ImVec2(8, 4), ImVec2(4, 3), ImVec2(40, 22), 13.0f, 2.25f, 400.0f);
  EXPECT_FLOAT_EQ(big.item_spacing.x, 18);
  EXPECT_FLOAT_EQ(big.item_spacing.y, 9);
  EXPECT_FLOAT_EQ(big.frame_padding.x, 9);
  EXPECT_FLOAT_EQ(big.interact_size.y, 49.5f);
  EXPECT_FLOAT_EQ(big.popup_height, 675);
  EXPECT_FLOAT_EQ(big.font_size, 29);  // round(13 × 2.25)
  EXPECT_FLOAT_EQ(big.slider_width, 301);  // 400 − 99
  EXPECT_FLOAT_EQ(big.combo_width, 400);
  EXPECT_FLOAT_EQ(body_style(ImVec2(), ImVec2(), ImVec2(), 0.2f, 1.0f, 10).font_size, 1);
}

TEST(BodyGeometry, RectangleAndWhoGetsABody) {
  const auto [a, b] = body_rect(ImVec2(100, 50), ImVec2(300, 250), 2.0f, 2, false);
  EXPECT_FLOAT_EQ(a.x, 116);
  EXPECT_FLOAT_EQ(a.y, 106);
  EXPECT_FLOAT_EQ(b.x, 284);
  EXPECT_FLOAT_EQ(b.y, 50 + (2 * 26 + 38) * 2);
  EXPECT_FLOAT_EQ(body_rect(ImVec2(100, 50), ImVec2(300, 250), 2.0f, 0, true).second.y, 234);
  core::NodeGraph g;
  core::Node n;
  n.kind = core::new_node_kind(K::Invert);
  EXPECT_FALSE(shows_body(g, n, 200, 1));
  n.kind = core::new_node_kind(K::Posterize);
  EXPECT_TRUE(shows_body(g, n, 200, 1));
  EXPECT_FALSE(shows_body(g, n, 36, 1));
  n.collapsed = true;
  EXPECT_FALSE(shows_body(g, n, 200, 1));
}

TEST(BodyValues, FreeNoiseSlotsFollowTheWiredPortsOfTheType) {
  struct Case {
    T type;
    std::vector<uint8_t> wired;
    std::array<bool, 5> free;  // scale, octaves, jitter, seed, sharpness
  };
  const std::vector<Case> cases = {
      {T::Ridged, {1, 2}, {true, false, true, true, false}},
      {T::Simplex, {0, 2}, {false, true, true, false, true}},
      {T::Voronoi, {1}, {true, true, false, true, true}},
      {T::White, {0}, {true, true, true, false, true}},
      {T::Ridged, {}, {true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    BodyHarness h;
    h.add(kn::NoiseField{c.type, 0.1f, 2, 0.5f, 7});
    for (uint8_t p : c.wired) h.wire(p);
    EXPECT_EQ(free_noise_slots(h.ctx.node_graph, h.node), c.free) << static_cast<int>(c.type);
  }
  core::NodeGraph g;
  EXPECT_EQ(free_noise_slots(g, 99), (std::array<bool, 5>{true, true, true, true, true}));
}

TEST(BodyValues, LayerCategoriesAreAllListedAndAllLayersNameTheirCategory) {
  BodyHarness h;
  core::TerrainProject& p = *h.ctx.project_mut();
  p.resource_layers.clear();
  p.ground_covers.clear();
  p.ground_covers.emplace_back().name = "Moss";
  const BodyValues v = prepare_body_values(h.ctx, h.ui, 12345);
  ASSERT_EQ(v.categories.size(), 8u);
  EXPECT_EQ(v.categories[2].name, "Ground covers");
  EXPECT_EQ(v.categories[3].name, "Schematics");
  EXPECT_TRUE(v.categories[5].layers.empty());
  ASSERT_EQ(v.categories[4].layers.size(), 16u);
  EXPECT_EQ(v.categories[4].layers[15], (std::pair<core::LayerRef, std::string>{{core::LayerCat::Annotation, 16}, "Black"}));
  EXPECT_EQ(v.categories[2].layers.front().first, (core::LayerRef{core::LayerCat::Cover, 1}));
  const auto moss = std::find_if(v.all_layers.begin(), v.all_layers.end(),
                                 [](const auto& e) { return e.first == core::LayerRef{core::LayerCat::Cover, 1}; });
  ASSERT_NE(moss, v.all_layers.end());
  EXPECT_EQ(moss->second, "Ground covers \u2014 Moss");
  EXPECT_TRUE(std::none_of(v.all_layers.begin(), v.all_layers.end(),
                           [](const auto& e) { return e.first.cat == core::LayerCat::Resource; }));
  EXPECT_EQ(v.label(BodyLabel::IterStop), "Stop");
  EXPECT_EQ(v.label(BodyLabel::RandomSeed), "Random seed");
  EXPECT_EQ(v.noise_names[0], "White noise");
  EXPECT_TRUE(v.wired.empty());
  EXPECT_EQ(project_layer_choices(nullptr, core::LayerCat::Material).size(), 0u);
  EXPECT_EQ(project_layer_choices(&p, core::LayerCat::Material).front().first.index, 0);
}

// A NoiseField switched between every two types, with every subset of its ports wired, keeps
// exactly the wires whose parameter the new type also has, moved to that parameter's port.
TEST(BodyNoiseField, TypeSwitchKeepsTheWiresOfSharedParameters) {
  const std::array<T, 4> types = {T::White, T::Simplex, T::Voronoi, T::Ridged};
  const std::array<std::string, 4> names = {"White noise", "Simplex", "Voronoi", "Ridged"};
  BodyHarness h;
  for (T from : types) {
    for (T to : types) {
      if (from == to) continue;
      const std::span<const NoiseSlot> old_slots = noise_port_slots(from);
      const std::span<const NoiseSlot> new_slots = noise_port_slots(to);
      for (uint32_t subset = 0; subset < (1u << old_slots.size()); ++subset) {
        wait_past_double_click(h);
        const uint32_t id = h.add(kn::NoiseField{from, 0.1f, 2, 0.5f, 7});
        std::vector<core::Connection> expected;
        for (uint8_t p = 0; p < old_slots.size(); ++p) {
          if (!(subset & (1u << p))) continue;
          h.wire(p);
          const core::Connection c = h.ctx.node_graph.connections.back();
          const auto j = std::find(new_slots.begin(), new_slots.end(), old_slots[p]);
          if (j != new_slots.end()) {
            expected.push_back(core::Connection{c.from, c.from_port, id, static_cast<uint8_t>(j - new_slots.begin())});
          }
        }
        h.pick("nftype#" + std::to_string(id), names[static_cast<size_t>(to)]);
        std::vector<core::Connection> got;
        for (const core::Connection& c : h.ctx.node_graph.connections) {
          if (c.to == id) got.push_back(c);
        }
        EXPECT_EQ(got, expected) << static_cast<int>(from) << "->" << static_cast<int>(to) << " wires " << subset;
        EXPECT_EQ(h.edited().kind.get<kn::NoiseField>()->noise_type, to);
      }
    }
  }
}

TEST(BodyNoiseField, ChoosingTheStoredTypeChangesNoWireButCountsAsAnEdit) {
  BodyHarness h;
  const uint32_t id = h.add(kn::NoiseField{T::Ridged, 0.1f, 2, 0.5f, 7});
  for (uint8_t p = 0; p < 4; ++p) h.wire(p);
  const auto before = h.ctx.node_graph.connections;
  h.pick("nftype#" + std::to_string(id), "Ridged");
  EXPECT_EQ(h.ctx.node_graph.connections, before);
  EXPECT_TRUE(h.any_changed);
}

// Rows of parameters a wire supplies are left out; the others stay.
TEST(BodyRows, WiredPortsHideTheirRows) {
  struct Case {
    core::NodeKind kind;
    std::vector<uint8_t> wired;
    std::vector<std::string> shown, hidden;  // "#" stands for the combo of the kind's salt
  };
  const std::vector<Case> cases = {
      {core::new_node_kind(K::NearLayer), {0}, {"Distance", "beyond", "Exclude the layer"}, {"nearlayer#"}},
      {core::new_node_kind(K::NearLayer), {1}, {"nearlayer#", "within"}, {"Distance", "+", "-"}},
      {kn::NoiseField{T::Simplex, 0.1f, 2, 0.5f, 7}, {0, 2}, {"nftype#", "Octaves"}, {"Scale", "Seed", "Random seed"}},
      {kn::NoiseField{T::White, 0.1f, 2, 0.5f, 7}, {0}, {"nftype#"}, {"Seed", "Scale"}},
      {kn::NoiseZone{T::White, 0.1f, {0.5f}, 0.5f, 2, 7}, {}, {"nntype#", "Seed"}, {"Scale", "Octaves", "Jitter"}},
      {kn::NoiseZone{T::Ridged, 0.1f, {0.5f}, 0.5f, 2, 7}, {}, {"Scale", "Octaves", "Sharpness"}, {"Jitter"}},
      {kn::Math{core::MathOp::Add, 1, 2, 4, {3, 4}}, {1, 3}, {"A", "C"}, {"B", "D"}},
      {kn::Math{core::MathOp::Add, 1, 2, 4, {3}}, {}, {"A", "B", "C"}, {"D"}},
      {kn::Math{core::MathOp::Average, 1, 2, 2, {}}, {}, {"nmath#"}, {"A", "B"}},
      {core::new_node_kind(K::Remap), {1, 2}, {"To min", "To max"}, {"From min", "From max"}},
      {core::new_node_kind(K::ApplyMaterial), {1}, {}, {"nam#"}},
      {core::new_node_kind(K::ApplyWater), {1}, {}, {"Water height"}},
  };
  for (const Case& c : cases) {
    BodyHarness h;
    const uint32_t id = h.add(c.kind);
    for (uint8_t p : c.wired) h.wire(p);
    h.idle();
    auto name = [&](const std::string& n) { return n.back() == '#' ? n + std::to_string(id) : n; };
    for (const std::string& n : c.shown) EXPECT_TRUE(h.drawn(name(n))) << c.kind.name() << " " << n;
    for (const std::string& n : c.hidden) EXPECT_FALSE(h.drawn(name(n))) << c.kind.name() << " " << n;
  }
}

TEST(BodyRows, RemapRowWithOneFreePortGivesItTheWholeRow) {
  BodyHarness h;
  h.add(core::new_node_kind(K::Remap));
  h.wire(1);
  h.idle();
  const widgets::NamedControl to_min = h.find("To min"), to_max = h.find("To max"), from_max = h.find("From max");
  EXPECT_NEAR(from_max.max.x, to_max.max.x, 1.0f);
  EXPECT_GT(from_max.max.x - from_max.min.x, (to_min.max.x - to_min.min.x) * 1.5f);
}

TEST(BodyRows, NearLayerStepsStayWithinTheByteAndStillCountAsEdits) {
  struct Case {
    uint8_t dist;
    const char* button;
    uint8_t after;
  };
  for (const Case& c : {Case{0, "-", 0}, Case{255, "+", 255}, Case{0, "+", 1}}) {
    BodyHarness h;
    kn::NearLayer n = *core::new_node_kind(K::NearLayer).get<kn::NearLayer>();
    n.dist = c.dist;
    h.add(n);
    h.click(c.button);
    EXPECT_EQ(h.edited().kind.get<kn::NearLayer>()->dist, c.after);
    EXPECT_TRUE(h.any_changed);
  }
}

TEST(BodyRows, MathOperationSwitchTurnsNeutralConstantsIntoTheNewNeutral) {
  struct Case {
    core::MathOp from;
    std::vector<float> rest;
    std::string pick;
    std::vector<float> after;
  };
  const std::vector<Case> cases = {
      {core::MathOp::Multiply, {1, 2}, "Add (A + B)", {0, 2}},
      {core::MathOp::Add, {0, 5}, "Minimum (A, B)", {4096, 5}},
      {core::MathOp::Min, {4096, 0}, "Maximum (A, B)", {-4096, 0}},
      {core::MathOp::Add, {0, 0}, "Average (A, B)", {0, 0}},
  };
  for (const Case& c : cases) {
    BodyHarness h;
    const uint32_t id = h.add(kn::Math{c.from, 1, 1, 4, c.rest});
    h.pick("nmath#" + std::to_string(id), c.pick);
    const kn::Math& m = *h.edited().kind.get<kn::Math>();
    EXPECT_EQ(m.rest, c.after) << c.pick;
    EXPECT_EQ(m.a, 1);
    EXPECT_EQ(m.b, 1);
  }
}

TEST(BodyRows, TwoNodesOfOneKindKeepTheirOwnPopups) {
  BodyHarness h;
  const uint32_t first = h.add(core::new_node_kind(K::Math));
  const uint32_t second = h.add(core::new_node_kind(K::Math));
  h.node = first;
  h.beside = {second};
  auto entries = [] {
    std::vector<float> xs;
    for (const widgets::NamedControl& c : widgets::named_controls()) {
      if (c.label == "Division (A / B)") xs.push_back(c.min.x);
    }
    return xs;
  };
  h.click("nmath#" + std::to_string(first));
  h.idle();
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_LT(entries()[0], 300.0f);
  // The first click outside an open popup only closes it, as everywhere in the interface.
  h.click("nmath#" + std::to_string(second));
  h.idle();
  EXPECT_TRUE(entries().empty());
  h.click("nmath#" + std::to_string(second));
  h.idle();
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_GT(entries()[0], 300.0f);
}

TEST(BodyRows, LoweringPosterizeColoursPrunesTheVanishedOutputsInTheSameCall) {
  BodyHarness h;
  const uint32_t poster = h.add(kn::Posterize{8, 0});
  core::Node sink;
  sink.kind = core::new_node_kind(K::Preview);
  std::vector<uint32_t> sinks;
  for (uint8_t out = 0; out < 16; ++out) {
    sinks.push_back(*h.ctx.node_graph.add_node_copy(sink, {400.0f, out * 30.0f}));
    h.ctx.node_graph.connections.push_back(core::Connection{poster, out, sinks.back(), 0});
  }
  h.idle();
  const ImVec2 c = BodyHarness::centre(h.find("Colors"));
  h.frame(c);
  h.frame(c, true);
  h.frame(ImVec2(c.x - 1, c.y), true);
  h.frame(ImVec2(c.x - 3000, c.y), true);
  ASSERT_TRUE(h.changed);
  EXPECT_EQ(h.edited().kind.get<kn::Posterize>()->n_colors, 2);
  std::vector<uint8_t> left;
  for (const core::Connection& w : h.ctx.node_graph.connections) {
    if (w.from == poster) left.push_back(w.from_port);
  }
  EXPECT_EQ(left, (std::vector<uint8_t>{0, 1, 2, 3}));
}

TEST(BodyRows, MaterialPickerOfADeletedMaterialShowsADashUntilPicked) {
  BodyHarness h;
  const uint32_t id = h.add(kn::MaterialZone{200});
  h.idle();
  const LayerLists lists = build_layer_lists(h.ctx.project.get());
  EXPECT_EQ(u8_entry_name(200, lists.materials), "-");
  const std::string first = h.ctx.project->materials.front().name;
  h.pick("nz#" + std::to_string(id), first);
  EXPECT_EQ(h.edited().kind.get<kn::MaterialZone>()->id, 0);
}

// Block swatches: rows of five, a click picks, a click on the picked one clears.
TEST(BodyRows, NearestBlockSwatchesComeInRowsOfFive) {
  BodyHarness h;
  h.add(kn::NearestBlockColor{std::nullopt});
  BodyValues v;
  for (int i = 0; i < 12; ++i) v.nearest_blocks.emplace_back("minecraft:block_" + std::to_string(i), std::nullopt);
  BodyRequests req;
  const LayerLists lists;
  auto draw = [&](ImVec2 mouse, bool down) {
    ImGuiIO& io = h.f.gui.io();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    h.f.gui.new_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(260, 600));
    ImGui::Begin("swatches", nullptr, ImGuiWindowFlags_NoDecoration);
    BodyArea area;
    RowContext rc{area, h.ctx.locale, lists, v, req, h.node, std::nullopt};
    draw_body_rows(rc, h.edited().kind);
    ImGui::End();
    h.f.gui.end_frame();
  };
  draw(ImVec2(-100, -100), false);
  std::vector<float> tops;
  for (int i = 0; i < 12; ++i) tops.push_back(h.find("minecraft:block_" + std::to_string(i)).min.y);
  EXPECT_EQ(std::count(tops.begin(), tops.end(), tops[0]), 5);
  EXPECT_EQ(std::count(tops.begin(), tops.end(), tops[5]), 5);
  EXPECT_EQ(std::count(tops.begin(), tops.end(), tops[10]), 2);
  EXPECT_LT(tops[0], tops[5]);
  EXPECT_LT(tops[5], tops[10]);
  for (int round = 0; round < 2; ++round) {
    const ImVec2 at = BodyHarness::centre(h.find("minecraft:block_6"));
    draw(at, false);
    draw(at, true);
    draw(at, false);
    for (int i = 0; i < 30; ++i) draw(ImVec2(-100, -100), false);
  }
  EXPECT_TRUE(req.changed);
  EXPECT_FALSE(h.edited().kind.get<kn::NearestBlockColor>()->pick.has_value());
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
