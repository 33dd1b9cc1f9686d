// The evaluation driver, material resolution, the Remove cell operation, the sink writer and the
// bake: a golden bake checked against a cell-by-cell model, undo of a bake, listed sinks, paged
// projects with an unreadable tile, bakes that do not depend on the thread count, and the memory
// refusal.
#include "core/node_eval/apply.hpp"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <bit>
#include <cmath>
#include <set>

#include "../project/failing_tiles.hpp"
#include "core/edit/undo/patch.hpp"
#include "core/node_eval/eval_memo.hpp"
#include "core/node_eval/source.hpp"
#include "core/store/plane_storage.hpp"

namespace quarrend::core {
namespace {

using Mask = NodeValue::Mask;
using Scalar = NodeValue::Scalar;

uint32_t add(NodeGraph& g, NodeKind k) {
  Node n;
  n.kind = std::move(k);
  return g.add_node_copy(n, {0, 0}).value();
}
void wire(NodeGraph& g, uint32_t from, uint32_t to, uint8_t to_port = 0, uint8_t from_port = 0) {
  g.connections.push_back(Connection{from, from_port, to, to_port});
}

// ---- material resolution and remove ---------------------------------------------------------------

TEST(ResolveMaterial, ReusesOrAppends) {
  TerrainProject p = TerrainProject::new_flat(2, 2).value();
  p.materials.resize(3);
  p.materials[0] = core::Material::solid("Grass", {}, "minecraft:grass_block");
  p.materials[1] = core::Material::solid("Other name", {1, 1, 1}, "minecraft:stone");
  p.materials[1].blocks[0].weight = 3.0f;  // weight, name and colour are not compared
  p.materials[2] = core::Material::solid("Stone again", {2, 2, 2}, "minecraft:stone");
  const MaterialValue stone{MaterialBlock{"minecraft:stone", {9, 9, 9}}};
  EXPECT_EQ(resolve_material(p, stone), 1u);  // the earlier of two
  EXPECT_EQ(resolve_material(p, MaterialValue{MaterialIndex{200}}), 200u);  // unchecked
  p.materials[1].blocks[0].properties.push_back({});
  p.materials[2].blocks.push_back(p.materials[2].blocks[0]);  // a mix never matches
  EXPECT_EQ(resolve_material(p, stone), 3u);
  EXPECT_EQ(p.materials[3].name, "Stone");
  EXPECT_EQ(p.materials[3].color, (Rgb{9, 9, 9}));
  EXPECT_EQ(resolve_material(p, stone), 3u);  // the new one matches next time
  p.materials.resize(255);
  EXPECT_EQ(resolve_material(p, MaterialValue{MaterialBlock{"a:b", {}}}), 255u);
  EXPECT_EQ(resolve_material(p, MaterialValue{MaterialBlock{"a:c", {}}}), std::nullopt);
  EXPECT_EQ(p.materials.size(), 256u);
}

TEST(ResolveMaterial, DisplayNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"minecraft:grass_block", "Grass Block"},
      {"minecraft:__double__under_", "Double Under"},
      {"minecraft:", ""},
      {"plain", "Plain"},
      {"m:oak_log[axis=y]", "Oak Log[axis=y]"},
      {"m:ßand", "SSand"},
      {"m:éclair_x", "Éclair X"},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(block_display_name(id), name) << id;
}

TEST(RemoveAt, CategoriesAndLayers) {
  TerrainProject p = TerrainProject::new_flat(2, 1).value();
  StackGrid& covers = p.stack_grid_mut(LayerKind::GroundCover);
  covers.add_layer(0, 2, 10);
  covers.add_layer(0, 3, 20);
  covers.add_layer(0, 5, 30);
  p.set_surface_at(0, 4);
  const LayerCat material[] = {LayerCat::Material};
  const LayerCat cover[] = {LayerCat::Cover};
  EXPECT_FALSE(remove_at(p, 0, material, 0));  // material 0 is never removed
  EXPECT_FALSE(remove_at(p, 0, material, 3));
  EXPECT_FALSE(remove_at(p, 0, cover, 7));
  EXPECT_TRUE(remove_at(p, 0, cover, 3));
  const StackSpan left = p.stack_at(LayerKind::GroundCover, 0);
  EXPECT_EQ(std::vector<LayerInst>(left.begin(), left.end()), (std::vector<LayerInst>{{2, 10}, {5, 30}}));
  EXPECT_TRUE(remove_at(p, 0, material, std::nullopt));
  EXPECT_EQ(p.surface_at(0), 0);
  EXPECT_FALSE(remove_at(p, 0, {}, std::nullopt));

  const std::vector<LayerCat> all(kLayerCats.begin(), kLayerCats.end());
  EXPECT_FALSE(remove_at(p, 1, all, std::nullopt));
  p.stack_grid_mut(LayerKind::Annotation).add_layer(1, 4, 255);
  EXPECT_TRUE(remove_at(p, 1, all, std::nullopt));
  EXPECT_TRUE(p.stack_at(LayerKind::Annotation, 1).empty());
}

// ---- the driver ------------------------------------------------------------------------------------

TEST(EvalDriver, SinkRecordsHeightsAndPreviews) {
  TerrainProject p = TerrainProject::new_flat(4, 1).value();
  for (uint64_t i = 0; i < 4; ++i) p.set_height_at(i, 300.0f + static_cast<float>(i) * 5.0f);
  NodeGraph g;
  EXPECT_FALSE(g.has_active_sink());
  const uint32_t all = add(g, kinds::Everywhere{});
  const uint32_t ten = add(g, kinds::Constant{10});
  const uint32_t minus_ten = add(g, kinds::Constant{-10});
  const uint32_t cover0 = add(g, kinds::ApplyCover{0});
  const uint32_t res0 = add(g, kinds::ApplyResource{0});
  const uint32_t unwired = add(g, kinds::ApplyBiome{1});
  const uint32_t disabled = add(g, kinds::ApplyBiome{1});
  const uint32_t add1 = add(g, kinds::ApplyHeight{HeightMode::Add});
  const uint32_t add2 = add(g, kinds::ApplyHeight{HeightMode::Add});
  const uint32_t exp = add(g, kinds::ExportHeightmap{});
  const uint32_t prev_color = add(g, kinds::Preview{});
  const uint32_t prev_mat = add(g, kinds::Preview{});
  const uint32_t color = add(g, kinds::ConstantColor{});
  const uint32_t mat = add(g, kinds::ConstantMaterial{1});
  wire(g, ten, exp);
  EXPECT_FALSE(g.has_active_sink());  // ExportHeightmap does not count
  wire(g, all, cover0);
  wire(g, all, res0);
  wire(g, ten, unwired, 1);
  wire(g, all, disabled);
  g.nodes[disabled].disabled = true;  // ids are list positions here
  wire(g, ten, add1);
  wire(g, minus_ten, add2);
  wire(g, color, prev_color);
  wire(g, mat, prev_mat);
  EXPECT_TRUE(g.has_active_sink());
  p.ground_covers.resize(1);
  p.ground_covers[0].color = {1, 2, 3};

  const GraphEval e = g.eval_all_with(p, EvalParams{.step = 0}).value();
  EXPECT_EQ(e.step, 1u);
  ASSERT_EQ(e.sinks.size(), 2u);
  EXPECT_EQ(e.sinks[0].node_id, cover0);
  EXPECT_EQ(e.sinks[0].color, (color::Srgb{1, 2, 3}));  // id 0 takes ground cover 0
  EXPECT_EQ(e.sinks[1].color, (color::Srgb{200, 200, 200}));
  EXPECT_EQ(e.sinks[0].mask, Mask(4, 1));
  EXPECT_FALSE(e.sinks[0].alpha.has_value());
  EXPECT_EQ(e.height, (HeightField{300, 305, 310, 310}));  // clamped after each Add
  ASSERT_EQ(e.previews.size(), 1u);  // the Color preview gives no entry
  EXPECT_EQ(e.previews[0].first, prev_mat);
  EXPECT_EQ(std::get<Scalar>(e.previews[0].second.form), Scalar{});

  const uint32_t replace = add(g, kinds::ApplyHeight{HeightMode::Replace});
  wire(g, ten, replace);
  EXPECT_EQ(g.eval_all_with(p, {}).value().height, HeightField(4, 10.0f));

  EXPECT_EQ(g.eval_output_value(ten, 1, p, 1), std::nullopt);
  EXPECT_EQ(g.eval_output_value(99, 0, p, 1), std::nullopt);
  EXPECT_EQ(std::get<Scalar>((*g.eval_output_value(ten, 0, p, 0))->v), Scalar(4, 10.0f));
  EXPECT_EQ(g.eval_export_field(exp, p), Scalar(4, 10.0f));
  EXPECT_EQ(g.eval_export_field(ten, p), std::nullopt);

  std::atomic<bool> cancel{true};
  EXPECT_EQ(g.eval_all_with(p, EvalParams{.cancel = &cancel}), std::nullopt);
  NodeGraph quiet;
  add(quiet, kinds::Constant{1});
  const std::optional<GraphEval> none = quiet.eval_all_with(p, EvalParams{.cancel = &cancel});
  ASSERT_TRUE(none.has_value());  // no check point reached
  EXPECT_TRUE(none->sinks.empty() && none->previews.empty() && !none->height);
}

// Sinks fed straight by bands of the terrain: each record holds the mask its band gives evaluated
// alone, every output still counts once, and the folded heights are the terrain's plus the band,
// on dense and paged maps and on a coarse grid.
TEST(EvalDriver, TerrainBandsMadeTogetherMatchEachAlone) {
  constexpr uint64_t w = 700, d = 530;  // paged: tiles cut at 512 both ways
  for (const bool paged : {false, true}) {
    for (const size_t step : {size_t{1}, size_t{3}}) {
      SCOPED_TRACE(::testing::Message() << "paged " << paged << ", step " << step);
      TerrainProject p = paged ? testing::paged_project(w, d) : TerrainProject::new_flat(w, d).value();
      for (uint64_t i = 0; i < w * d; ++i) p.set_height_at(i, static_cast<float>((i * 2654435761u) % 200) - 40.0f);
      NodeGraph g;
      const uint32_t low = add(g, kinds::Altitude{-10, 30});
      const uint32_t flipped = add(g, kinds::Altitude{120, 60});  // bounds either way round
      const uint32_t off = add(g, kinds::Altitude{0, 199});
      g.nodes[off].disabled = true;  // ids are list positions here
      const uint32_t fifty = add(g, kinds::Constant{50});
      const uint32_t fed = add(g, kinds::Altitude{40, 60});  // reads its input, not the terrain
      wire(g, fifty, fed);
      const uint32_t biome = add(g, kinds::ApplyBiome{1}), cover = add(g, kinds::ApplyCover{2});
      const uint32_t remove = add(g, kinds::Remove{}), water = add(g, kinds::ApplyWater{1.0f});
      const uint32_t material = add(g, kinds::ApplyMaterial{1}), raise = add(g, kinds::ApplyHeight{HeightMode::Add});
      const uint32_t raise_more = add(g, kinds::ApplyHeight{HeightMode::Add});
      const std::pair<uint32_t, uint32_t> wires[] = {{low, biome},       {low, cover}, {flipped, remove}, {off, water},
                                                     {flipped, material}, {low, raise}, {fed, raise_more}};
      for (const auto& [from, to] : wires) wire(g, from, to);

      ProgressPair progress;
      EvalMemo memo;
      memo.progress = &progress;
      const std::vector<EvalSink> records = g.eval_sinks_memo(p, step, memo, nullptr, nullptr).value();
      // Five sink nodes and the three bands they read, one step each.
      EXPECT_EQ(progress.first.load(), 8u);
      ASSERT_EQ(records.size(), 5u);
      for (const EvalSink& r : records) {
        const auto wire_in = std::find_if(g.connections.begin(), g.connections.end(),
                                          [&](const Connection& c) { return c.to == r.node_id; });
        EvalMemo alone;
        EXPECT_EQ(r.mask, std::get<Mask>(g.eval(wire_in->from, 0, p, step, alone)->v)) << r.node_id;
      }
      const HeightResult folded = g.eval_height_memo(p, step, memo, nullptr, nullptr);
      ASSERT_TRUE(folded.height);
      const Scalar terrain = NodeGraph::terrain_heights(p, step);
      ASSERT_EQ(folded.height->size(), terrain.size());
      const Mask& band = std::get<Mask>(memo.values.at(port_key(low, 0))->v);
      for (size_t i = 0; i < terrain.size(); ++i) {
        ASSERT_EQ(folded.height->at(i), terrain[i] + (band[i] ? 1.0f : 0.0f) + 1.0f) << i;  // the fed band holds 50
      }
      EXPECT_EQ(progress.first.load(), 10u);  // the low band was made with the others; the fed one and its input
    }
  }
}

// A bake leaves a band that only sinks read to the writer: the records carry the band where the
// band alone is wanted, count the same steps, and test the same cells as the band's mask.
TEST(EvalDriver, BandsLeftToTheWriterSelectWhatTheirMasksSelect) {
  constexpr uint64_t w = 700, d = 530;  // a partial last piece across and down
  TerrainProject p = TerrainProject::new_flat(w, d).value();
  for (uint64_t i = 0; i < w * d; ++i) {
    p.set_height_at(i, i % 97 == 0 ? NAN : static_cast<float>((i * 2654435761u) % 200) - 40.0f);
  }
  NodeGraph g;
  const uint32_t low = add(g, kinds::Altitude{-10, 30}), flipped = add(g, kinds::Altitude{120, 60});
  const uint32_t seen = add(g, kinds::Altitude{90, 150}), preview = add(g, kinds::Preview{});
  const uint32_t biome = add(g, kinds::ApplyBiome{2}), cover = add(g, kinds::ApplyCover{3});
  const uint32_t remove = add(g, kinds::Remove{}), feature = add(g, kinds::ApplyFeature{1});
  wire(g, low, biome);
  wire(g, low, cover);
  wire(g, flipped, remove);
  wire(g, seen, feature);
  wire(g, seen, preview);  // the band is read as a field too: made as a mask

  ProgressPair with, without;
  EvalMemo left, made;
  left.bands_at_write = true;
  left.progress = &with;
  made.progress = &without;
  const std::vector<EvalSink> tested = g.eval_sinks_memo(p, 1, left, nullptr, nullptr).value();
  const std::vector<EvalSink> masks = g.eval_sinks_memo(p, 1, made, nullptr, nullptr).value();
  EXPECT_EQ(with.first.load(), without.first.load());
  EXPECT_EQ(left.values.count(port_key(low, 0)), 0u);  // never made
  ASSERT_EQ(tested.size(), 4u);
  ASSERT_EQ(masks.size(), 4u);
  for (size_t k = 0; k < tested.size(); ++k) {
    const EvalSink& t = tested[k];
    EXPECT_EQ(t.band.has_value(), t.node_id != feature) << t.node_id;
    ASSERT_FALSE(masks[k].band.has_value());
    if (!t.band) continue;
    EXPECT_EQ(t.mask.size(), 0u);
    for (uint64_t i = 0; i < w * d; ++i) {
      const float h = p.height_at(i);
      ASSERT_EQ(t.band->lo <= h && h <= t.band->hi, masks[k].mask[i] != 0) << t.node_id << " " << i;
    }
  }
  // Listed sinks: a band also read by a sink left out is made as a mask.
  EvalMemo listed;
  listed.bands_at_write = true;
  const std::vector<uint32_t> only = {biome};
  const std::vector<EvalSink> one = g.eval_sinks_memo(p, 1, listed, nullptr, &only).value();
  ASSERT_EQ(one.size(), 1u);
  EXPECT_FALSE(one[0].band.has_value());
  EXPECT_EQ(one[0].mask, masks[0].mask.get());
}

// ---- the sink writer -------------------------------------------------------------------------------

EvalSink sink(NodeKind kind, Mask mask) {
  EvalSink s;
  s.kind = std::move(kind);
  s.mask = std::move(mask);
  return s;
}

TEST(SinkWriter, WritesOnTheGridAndCountsProgress) {
  TerrainProject p = TerrainProject::new_flat(10, 10).value();
  GraphEval e;
  e.step = 4;  // 3 × 3 grid
  Mask corner(9, 0);
  corner[8] = 1;
  e.sinks.push_back(sink(kinds::ApplyBiome{0}, Mask(9, 1)));
  e.sinks.push_back(sink(kinds::ApplyBiome{7}, corner));
  e.sinks.push_back(sink(kinds::ApplyBiome{9}, Mask(4, 1)));  // wrong size: skipped, still counted
  e.sinks.push_back(sink(kinds::ApplyCover{0}, Mask(9, 1)));
  e.height = HeightField{1, 2, 3, 4, 5, 6, 7, 8, 9};
  ProgressPair progress;
  EXPECT_TRUE(NodeGraph::apply_eval_with_progress(e, p, &progress).changed);
  EXPECT_EQ(progress.first.load(), 5u);
  EXPECT_EQ(p.biome_at(9 + 9 * 10), 7);
  EXPECT_EQ(p.biome_at(7 + 7 * 10), 0);
  EXPECT_EQ(p.height_at(3 + 3 * 10), 1.0f);
  EXPECT_EQ(p.height_at(4 + 3 * 10), 2.0f);
  EXPECT_EQ(p.height_at(9 + 9 * 10), 9.0f);
  EXPECT_TRUE(p.range_dirty);
  EXPECT_TRUE(p.stack_at(LayerKind::GroundCover, 0).empty());

  // The same heights again write nothing.
  GraphEval same;
  same.step = 4;
  same.height = e.height;
  p.range_dirty = false;
  EXPECT_FALSE(NodeGraph::apply_eval_with_progress(same, p, nullptr).changed);
  EXPECT_FALSE(p.range_dirty);
}

TEST(SinkWriter, AlphaWaterAndOrder) {
  struct AlphaCase {
    float v;
    std::optional<uint8_t> alpha;  // none: cell untouched
  };
  const AlphaCase alphas[] = {{0.001f, std::nullopt}, {0.002f, 1}, {0.5f, 128}, {1.5f, 255}, {-1.0f, std::nullopt},
                              {std::nanf(""), std::nullopt}};
  TerrainProject p = TerrainProject::new_flat(6, 1).value();
  GraphEval e;
  EvalSink cover = sink(kinds::ApplyCover{3}, Mask(6, 1));
  cover.alpha = Scalar{};
  for (const AlphaCase& c : alphas) cover.alpha->push_back(c.v);
  e.sinks.push_back(cover);
  // Remove placed after the cover still acts first: the cover it would take survives.
  e.sinks.push_back(sink(kinds::Remove{remove_target::Category{LayerCat::Cover}}, Mask(6, 1)));
  ASSERT_TRUE(NodeGraph::apply_eval_with_progress(e, p, nullptr).changed);
  for (size_t i = 0; i < 6; ++i) {
    const StackSpan s = p.stack_at(LayerKind::GroundCover, static_cast<uint32_t>(i));
    if (!alphas[i].alpha) {
      EXPECT_TRUE(s.empty()) << i;
    } else {
      ASSERT_EQ(s.size(), 1u) << i;
      EXPECT_EQ(s[0].alpha, *alphas[i].alpha) << i;
    }
  }

  struct WaterCase {
    float ground;
    float depth;
    int16_t level;
    int16_t expect;
  };
  const WaterCase waters[] = {{63.4f, 2.0f, 62, 65},
                              {61.4f, 0.0f, 62, -20062},
                              {61.6f, 0.0f, 62, static_cast<int16_t>(0x8000)},
                              {10.0f, 0.0f, 6000, -25000}};
  for (const WaterCase& c : waters) {
    TerrainProject w = TerrainProject::new_flat(1, 1).value();
    w.water_level = c.level;
    w.set_height_at(0, c.ground);
    w.set_fluid_at(0, 3);
    GraphEval we;
    we.sinks.push_back(sink(kinds::ApplyWater{c.depth}, Mask{1}));
    EXPECT_TRUE(NodeGraph::apply_eval_with_progress(we, w, nullptr).changed);
    EXPECT_EQ(w.tile_water_at(0), c.expect) << c.ground;
    EXPECT_EQ(w.fluid_at(0), 0);
  }

  // A new block with nothing selected appends the material but changes nothing; with a full list
  // nothing is written.
  TerrainProject m = TerrainProject::new_flat(1, 1).value();
  const size_t before = m.materials.size();
  GraphEval me;
  me.sinks.push_back(sink(kinds::ApplyMaterial{}, Mask{0}));
  const MaterialValue fresh{MaterialBlock{"x:new_block", {1, 2, 3}}};
  me.sinks.back().material = fresh;
  EXPECT_FALSE(NodeGraph::apply_eval_with_progress(me, m, nullptr).changed);
  EXPECT_EQ(m.materials.size(), before + 1);
  m.materials.resize(256);
  me.sinks.back().mask = Mask{1};
  const MaterialValue another{MaterialBlock{"x:another", {4, 5, 6}}};
  me.sinks.back().material = another;
  EXPECT_FALSE(NodeGraph::apply_eval_with_progress(me, m, nullptr).changed);
  EXPECT_EQ(m.surface_at(0), 0);
}

// ---- the bake --------------------------------------------------------------------------------------

constexpr uint64_t kW = 64, kD = 48;
constexpr uint64_t kLake = 5 + 7 * kW, kDrained = 40 + 30 * kW;

float ground(uint64_t i) { return 55.3f + static_cast<float>((i % kW * 7 + i / kW * 3) % 20); }

void fill(TerrainProject& p) {
  p.water_level = 62;
  for (uint64_t i = 0; i < p.width * p.depth; ++i) {
    p.set_height_at(i, ground(i));
    if (i % 5 == 0) p.stack_grid_mut(LayerKind::GroundCover).add_layer(static_cast<uint32_t>(i), 1, static_cast<uint8_t>(1 + i % 255));
  }
  p.set_tile_water_at(kLake, 70);
  p.set_tile_water_at(kDrained, -20062);
}

struct Golden {
  NodeGraph g;
  uint32_t noise = 0;
};

// Altitude ∩ NoiseZone into an ApplyCover whose alpha is cover 1's strength, a later Remove of
// cover 1 above 66, ApplyHeight Add then Replace (the terrain clipped to 58 … 65), two ApplyWater, and an ApplyMaterial fed by
// NearestBlockColor.
Golden golden_graph() {
  Golden t;
  NodeGraph& g = t.g;
  const uint32_t alt = add(g, kinds::Altitude{60, 70});
  t.noise = add(g, kinds::NoiseZone{NoiseType::Simplex, 0.1f, {0.5f}, 0.0f, 1, 7});
  const uint32_t both = add(g, kinds::Combine{BoolOp::Intersect, 2});
  const uint32_t strength = add(g, kinds::LayerInput{LayerRef::Cover(1)});
  const uint32_t cover = add(g, kinds::ApplyCover{2});
  const uint32_t high = add(g, kinds::Altitude{66, 80});
  const uint32_t remove = add(g, kinds::Remove{remove_target::Layer{LayerRef::Cover(1)}});
  const uint32_t two = add(g, kinds::Constant{2});
  const uint32_t raise = add(g, kinds::ApplyHeight{HeightMode::Add});
  const uint32_t here = add(g, kinds::HeightInput{});
  const uint32_t clip = add(g, kinds::Clip{58, 65});
  const uint32_t replace = add(g, kinds::ApplyHeight{HeightMode::Replace});
  const uint32_t low = add(g, kinds::Altitude{55, 59});
  const uint32_t flood = add(g, kinds::ApplyWater{2.0f});
  const uint32_t mid = add(g, kinds::Altitude{60, 61});
  const uint32_t drain = add(g, kinds::ApplyWater{0.0f});
  const uint32_t red = add(g, kinds::ConstantColor{{200, 30, 30}});
  const uint32_t block = add(g, kinds::NearestBlockColor{});
  const uint32_t outside = add(g, kinds::Invert{});
  const uint32_t paint = add(g, kinds::ApplyMaterial{0});
  wire(g, alt, both, 0);
  wire(g, t.noise, both, 1);
  wire(g, both, cover, 0);
  wire(g, strength, cover, 1, 1);
  wire(g, high, remove);
  wire(g, two, raise);
  wire(g, here, clip);
  wire(g, clip, replace);
  wire(g, low, flood);
  wire(g, mid, drain);
  wire(g, red, block);
  wire(g, alt, outside);
  wire(g, outside, paint);
  wire(g, block, paint, 1);
  g.block_colors = std::make_shared<const std::vector<BlockColor>>(
      std::vector<BlockColor>{{"minecraft:stone", {50, 0, 0}}, {"minecraft:red_wool", {45, 65, 50}}});
  return t;
}

// Planes, stacks and materials compared cell by cell.
void expect_same_cells(const TerrainProject& a, const TerrainProject& b, const std::set<uint64_t>& skip = {}) {
  ASSERT_EQ(a.materials.size(), b.materials.size());
  for (uint64_t i = 0; i < a.width * a.depth; ++i) {
    if (skip.count(i)) continue;
    ASSERT_EQ(std::bit_cast<uint32_t>(a.height_at(i)), std::bit_cast<uint32_t>(b.height_at(i))) << i;
    ASSERT_EQ(a.surface_at(i), b.surface_at(i)) << i;
    ASSERT_EQ(a.tile_water_at(i), b.tile_water_at(i)) << i;
    ASSERT_EQ(a.fluid_at(i), b.fluid_at(i)) << i;
    for (LayerKind k : kLayerKinds) {
      const StackSpan x = a.stack_at(k, static_cast<uint32_t>(i)), y = b.stack_at(k, static_cast<uint32_t>(i));
      ASSERT_EQ(std::vector<LayerInst>(x.begin(), x.end()), std::vector<LayerInst>(y.begin(), y.end())) << i;
    }
  }
}

TEST(Bake, GoldenProjectMatchesTheCellModel) {
  Golden t = golden_graph();
  TerrainProject p = TerrainProject::new_flat(kW, kD).value();
  fill(p);
  EvalMemo memo;
  const Mask noise = std::get<Mask>(t.g.eval(t.noise, 0, p, 1, memo)->v);
  const size_t new_material = p.materials.size();

  ProgressPair progress;
  const BakeOutcome out = t.g.bake_with_progress(p, &progress, std::nullopt).value();
  EXPECT_TRUE(out.changed);
  EXPECT_EQ(out.lost_writes, 0u);
  uint64_t outputs = 0;
  for (const Node& n : t.g.nodes) outputs += std::max<uint32_t>(n.kind.output_count(), 1);
  EXPECT_EQ(progress.second.load(), outputs + 1 + 7);  // seven sink nodes
  EXPECT_EQ(progress.first.load(), progress.second.load());

  ASSERT_EQ(p.materials.size(), new_material + 1);
  EXPECT_EQ(p.materials[new_material].name, "Red Wool");
  for (uint64_t i = 0; i < kW * kD; ++i) {
    const float h = ground(i);
    const bool alt = h >= 60 && h <= 70;
    const uint8_t had = i % 5 == 0 ? static_cast<uint8_t>(1 + i % 255) : 0;
    std::vector<LayerInst> covers;
    if (had != 0 && !(h >= 66 && h <= 80)) covers.push_back({1, had});
    if (alt && noise[i] && had != 0) covers.push_back({2, had});
    const StackSpan got = p.stack_at(LayerKind::GroundCover, static_cast<uint32_t>(i));
    ASSERT_EQ(std::vector<LayerInst>(got.begin(), got.end()), covers) << i;
    ASSERT_EQ(p.surface_at(i), alt ? 0 : new_material) << i;
    int16_t water = i == kLake ? 70 : (i == kDrained ? -20062 : static_cast<int16_t>(0x8000));
    if (h >= 55 && h <= 59) water = static_cast<int16_t>(std::floor(h + 2.0f));
    if (h >= 60 && h <= 61) water = -20062;  // rounded below the sea level: drained
    ASSERT_EQ(p.tile_water_at(i), water) << i;
    ASSERT_EQ(p.height_at(i), std::clamp(h, 58.0f, 65.0f)) << i;
  }
}

TEST(Bake, UndoListedSinksAndPagedProjects) {
  Golden t = golden_graph();
  TerrainProject original = TerrainProject::new_flat(kW, kD).value();
  fill(original);
  TerrainProject copy = original.clone().value();
  ASSERT_TRUE(t.g.bake_with_progress(copy, nullptr, std::nullopt).value().changed);
  const std::optional<UndoDiff> diff = UndoDiff::compute(original, copy);
  ASSERT_TRUE(diff.has_value());
  EXPECT_FALSE(diff->patch->apply(copy, false).any());
  copy.materials = original.materials;  // the appended material is not a cell change
  expect_same_cells(original, copy);

  // Only the listed sink is written: the Remove of cover 1.
  TerrainProject listed = original.clone().value();
  const uint32_t remove = 6;
  ASSERT_TRUE(t.g.bake_sinks_with_progress({remove}, listed, nullptr, std::nullopt).value().changed);
  EXPECT_EQ(listed.materials.size(), original.materials.size());
  for (uint64_t i = 0; i < kW * kD; ++i) {
    ASSERT_EQ(listed.height_at(i), original.height_at(i));
    ASSERT_EQ(listed.tile_water_at(i), original.tile_water_at(i));
  }
  TerrainProject none = original.clone().value();
  EXPECT_FALSE(t.g.bake_sinks_with_progress({}, none, nullptr, std::nullopt).value().changed);

  // A paged project bakes as the dense one; with tile 1 unreadable the lost writes are reported
  // and every other tile is as on the dense project.
  constexpr uint64_t w = 600, d = 40;
  TerrainProject dense = TerrainProject::new_flat(w, d).value();
  TerrainProject paged = TerrainProject::new_flat_auto(w, d, 1).value().project;
  TerrainProject faulty = testing::paged_project(w, d, {1});
  for (TerrainProject* p : {&dense, &paged, &faulty}) {
    p->water_level = 62;
    for (uint64_t i = 0; i < w * d; ++i) {
      if (i % w < 512) p->set_height_at(i, ground(i));
    }
  }
  const uint64_t faults_before = faulty.paging_faults();
  ASSERT_TRUE(t.g.bake_with_progress(dense, nullptr, std::nullopt).value().changed);
  const BakeOutcome paged_out = t.g.bake_with_progress(paged, nullptr, std::nullopt).value();
  EXPECT_EQ(paged_out.lost_writes, 0u);
  expect_same_cells(dense, paged);
  const BakeOutcome faulty_out = t.g.bake_with_progress(faulty, nullptr, std::nullopt).value();
  EXPECT_GT(faulty.paging_faults(), faults_before);
  // The graph reads heights, so every cell of the unreadable tile counts, each once.
  EXPECT_EQ(faulty_out.lost_writes, (w - 512) * d);
  std::set<uint64_t> tile1;
  for (uint64_t i = 0; i < w * d; ++i) {
    if (i % w >= 512) tile1.insert(i);
  }
  expect_same_cells(dense, faulty, tile1);
}

TEST(Bake, ALostWriteCountsOncePerCell) {
  // A noise zone (it reads no terrain) painted by two sinks: a cell of the unreadable tile is
  // written twice and read by neither the evaluation nor the writer, and counts once.
  NodeGraph g;
  const uint32_t zone = add(g, kinds::NoiseZone{NoiseType::Simplex, 0.05f, {0.5f}, 0.0f, 1, 7});
  const uint32_t biome = add(g, kinds::ApplyBiome{3});
  const uint32_t paint = add(g, kinds::ApplyMaterial{2});
  wire(g, zone, biome);
  wire(g, zone, paint);
  constexpr uint64_t w = 600, d = 40;
  TerrainProject dense = TerrainProject::new_flat(w, d).value();
  TerrainProject faulty = testing::paged_project(w, d, {1});
  ASSERT_TRUE(g.bake_with_progress(dense, nullptr, std::nullopt).value().changed);
  uint64_t selected_in_tile1 = 0;
  uint64_t selected = 0;
  for (uint64_t i = 0; i < w * d; ++i) {
    if (dense.biome_at(i) != 3) continue;
    ++selected;
    selected_in_tile1 += i % w >= 512;
  }
  ASSERT_GT(selected_in_tile1, 0u);
  ASSERT_LT(selected_in_tile1, (w - 512) * d) << "the zone should leave some cells out";
  const uint64_t faults_before = faulty.paging_faults();
  const BakeOutcome out = g.bake_with_progress(faulty, nullptr, std::nullopt).value();
  // The writes met the fault: the writer takes each tile once for all its sinks, so once.
  EXPECT_EQ(faulty.paging_faults() - faults_before, 1u);
  EXPECT_EQ(out.lost_writes, selected_in_tile1);
  EXPECT_TRUE(out.changed);
  EXPECT_LT(selected_in_tile1, selected);

  // The listed-sink entry point counts the same way; the writer alone too.
  TerrainProject again = testing::paged_project(w, d, {1});
  EXPECT_EQ(g.bake_sinks_with_progress({biome, paint}, again, nullptr, std::nullopt).value().lost_writes,
            selected_in_tile1);
  TerrainProject readable = testing::paged_project(w, d);
  EXPECT_EQ(g.bake_with_progress(readable, nullptr, std::nullopt).value().lost_writes, 0u);
}

// Every sink kind over a map of several tiles: the golden graph with an annotation, a biome and a
// Remove of everything on a high band added.
Golden every_sink_graph() {
  Golden t = golden_graph();
  NodeGraph& g = t.g;
  const uint32_t band = add(g, kinds::Altitude{62, 64});
  const uint32_t note = add(g, kinds::ApplyAnnotation{3});
  const uint32_t biome = add(g, kinds::ApplyBiome{5});
  const uint32_t top = add(g, kinds::Altitude{73, 80});
  const uint32_t clear = add(g, kinds::Remove{remove_target::All{}});
  wire(g, band, note);
  wire(g, t.noise, biome);
  wire(g, top, clear);
  return t;
}

void fill_large(TerrainProject& p) {
  p.water_level = 62;
  for (uint64_t i = 0; i < p.cells(); ++i) {
    p.set_height_at(i, 55.3f + static_cast<float>((i % p.width * 7 + i / p.width * 3) % 20));
    if (i % 5 == 0) p.stack_grid_mut(LayerKind::GroundCover).add_layer(static_cast<uint32_t>(i), 1, static_cast<uint8_t>(1 + i % 255));
    if (i % 7 == 0) p.stack_grid_mut(LayerKind::Annotation).add_layer(static_cast<uint32_t>(i), 1, 255);
    if (i % 3 == 0) p.set_surface_at(i, 1);
  }
}

TEST(Bake, TheResultDoesNotDependOnTheThreadCount) {
  // 1100 × 600 cells: six tiles, the last column and row of them partial.
  constexpr uint64_t w = 1100, d = 600;
  const Golden t = every_sink_graph();
  TerrainProject one = TerrainProject::new_flat(w, d).value();
  fill_large(one);
  TerrainProject many = one.clone().value();
  TerrainProject paged = testing::paged_project(w, d);
  fill_large(paged);
  {
    tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    ASSERT_TRUE(t.g.bake_with_progress(one, nullptr, std::nullopt).value().changed);
  }
  ASSERT_TRUE(t.g.bake_with_progress(many, nullptr, std::nullopt).value().changed);
  const BakeOutcome paged_out = t.g.bake_with_progress(paged, nullptr, std::nullopt).value();
  EXPECT_TRUE(paged_out.changed);
  EXPECT_EQ(paged_out.lost_writes, 0u);
  expect_same_cells(one, many);
  expect_same_cells(one, paged);
  for (const TerrainProject* p : {&many, &paged}) {
    for (uint64_t i = 0; i < w * d; ++i) ASSERT_EQ(one.biome_at(i), p->biome_at(i)) << i;
    for (LayerKind k : kLayerKinds) EXPECT_EQ(one.stacks[index_of(k)].entries(), p->stacks[index_of(k)].entries());
  }
  // Something of every kind was written somewhere.
  uint64_t annotated = 0, cleared = 0, biomes = 0;
  for (uint64_t i = 0; i < w * d; ++i) {
    const StackSpan a = one.stack_at(LayerKind::Annotation, static_cast<uint32_t>(i));
    annotated += a.size() == 1 && a[0] == LayerInst{3, 255};
    cleared += one.stack_at(LayerKind::GroundCover, static_cast<uint32_t>(i)).empty() && i % 5 == 0;
    biomes += one.biome_at(i) == 5;
  }
  EXPECT_GT(annotated, 0u);
  EXPECT_GT(cleared, 0u);
  EXPECT_GT(biomes, 0u);
}

// Every sink kind fed straight by terrain bands, which the bake tests row by row as it writes,
// and the golden graph's own ApplyHeight nodes (not bands: folded by the evaluation).
Golden writer_band_graph() {
  Golden t = every_sink_graph();
  NodeGraph& g = t.g;
  const uint32_t band = add(g, kinds::Altitude{70, 58});  // bounds either way round
  const uint32_t wet = add(g, kinds::Altitude{55, 60});
  const uint32_t half = add(g, kinds::Constant{0.5f});
  const uint32_t object = add(g, kinds::ApplyObject{2}), feature = add(g, kinds::ApplyFeature{1});
  const uint32_t biome = add(g, kinds::ApplyBiome{4}), stone = add(g, kinds::ApplyMaterial{1});
  const uint32_t note = add(g, kinds::ApplyAnnotation{2}), water = add(g, kinds::ApplyWater{1.5f});
  const uint32_t clear = add(g, kinds::Remove{remove_target::Category{LayerCat::Annotation}});
  for (const uint32_t sink : {object, feature, biome, stone, note, clear}) wire(g, band, sink);
  wire(g, half, object, 1);
  wire(g, wet, water);
  return t;
}

// Only bands reach the heights: one band raising twice, one replacing, all clamped to the range.
Golden height_band_graph() {
  Golden t;
  NodeGraph& g = t.g;
  const uint32_t mid = add(g, kinds::Altitude{58, 66}), top = add(g, kinds::Altitude{72, 60});
  const uint32_t low = add(g, kinds::Altitude{55, 57});
  const uint32_t raise = add(g, kinds::ApplyHeight{HeightMode::Add});
  const uint32_t again = add(g, kinds::ApplyHeight{HeightMode::Add});
  const uint32_t flat = add(g, kinds::ApplyHeight{HeightMode::Replace});
  const uint32_t more = add(g, kinds::ApplyHeight{HeightMode::Add});
  const uint32_t cover = add(g, kinds::ApplyCover{2}), biome = add(g, kinds::ApplyBiome{3});
  wire(g, mid, raise);
  wire(g, mid, again);
  wire(g, low, flat);
  wire(g, top, more);
  wire(g, add(g, kinds::Altitude{60, 72}), cover);
  wire(g, add(g, kinds::Altitude{55, 57}), biome);
  return t;
}

TEST(Bake, BandsTestedByTheWriterWriteWhatTheirMasksWrite) {
  // Against the same evaluation with every band made as a mask and the heights folded, written by
  // the same writer.
  constexpr uint64_t w = 1100, d = 600;
  const struct {
    const char* name;
    Golden graph;
    bool folds_left;  // every ApplyHeight reads a band: the writer folds them
  } cases[] = {{"every sink", writer_band_graph(), false}, {"heights from bands", height_band_graph(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NodeGraph& g = c.graph.g;
    TerrainProject tested = TerrainProject::new_flat(w, d).value();
    fill_large(tested);
    tested.max_height = 68;  // some folds clamp
    // Heights on the bands' bounds too, and some NaN.
    for (uint64_t i = 0; i < w * d; i += 11) tested.set_height_at(i, static_cast<float>(55 + i % 20));
    for (uint64_t i = 0; i < w * d; i += 89) tested.set_height_at(i, NAN);
    TerrainProject made = tested.clone().value();
    const GraphEval left = g.eval_all_with(tested, EvalParams{.bands_at_write = true}).value();
    const auto banded = [](const EvalSink& s) { return s.band.has_value(); };
    EXPECT_NE(std::count_if(left.sinks.begin(), left.sinks.end(), banded), 0);
    EXPECT_EQ(left.height_folds.empty(), !c.folds_left);
    EXPECT_EQ(left.height.has_value(), !c.folds_left);

    ProgressPair progress;
    const BakeOutcome out = g.bake_with_progress(tested, &progress, std::nullopt).value();
    EXPECT_TRUE(out.changed);
    EXPECT_EQ(out.lost_writes, 0u);
    EXPECT_EQ(progress.first.load(), progress.second.load());
    const GraphEval e = g.eval_all_with(made, {}).value();
    EXPECT_TRUE(std::none_of(e.sinks.begin(), e.sinks.end(), banded));
    EXPECT_TRUE(e.height_folds.empty());
    EXPECT_TRUE(NodeGraph::apply_eval_with_progress(e, made, nullptr).changed);
    expect_same_cells(made, tested);
    for (uint64_t i = 0; i < w * d; ++i) ASSERT_EQ(made.biome_at(i), tested.biome_at(i)) << i;
    for (LayerKind k : kLayerKinds) EXPECT_EQ(made.stacks[index_of(k)].entries(), tested.stacks[index_of(k)].entries());
    EXPECT_EQ(made.range_dirty, tested.range_dirty);
  }
}

TEST(SinkWriter, CoarseGridsFollowTheirSamplesAcrossTileEdges) {
  // Step 3 over 1100 × 600: tile edges at 512 fall inside a sample's 3 × 3 cells.
  constexpr uint64_t w = 1100, d = 600, s = 3;
  const EvalGrid grid(w, d, s);
  GraphEval e;
  e.step = s;
  Mask m(grid.n);
  HeightField h(grid.n);
  for (uint64_t g = 0; g < grid.n; ++g) {
    m[g] = (g * 7) % 3 == 0;
    h[g] = static_cast<float>(g % 97);
  }
  e.sinks.push_back(sink(kinds::ApplyBiome{4}, m));
  e.height = h;
  for (const bool paged : {false, true}) {
    TerrainProject p = paged ? testing::paged_project(w, d) : TerrainProject::new_flat(w, d).value();
    ASSERT_EQ(p.is_paged(), paged);
    const BakeOutcome out = NodeGraph::apply_eval_with_progress(e, p, nullptr);
    EXPECT_TRUE(out.changed);
    EXPECT_EQ(out.lost_writes, 0u);
    for (uint64_t z = 0; z < d; ++z) {
      for (uint64_t x = 0; x < w; ++x) {
        const uint64_t g = (z / s) * grid.gw + x / s;
        ASSERT_EQ(p.biome_at(x + z * w), m[g] ? 4 : 0) << paged << " " << x << ", " << z;
        ASSERT_EQ(p.height_at(x + z * w), h[g]) << paged << " " << x << ", " << z;
      }
    }
  }
}

TEST(Bake, RefusesWhenTheWorkCannotFit) {
  Golden t = golden_graph();
  TerrainProject p = TerrainProject::new_flat(kW, kD).value();
  fill(p);
  TerrainProject before = p.clone().value();
  const uint64_t need = bake_bytes(t.g, p);
  EXPECT_GT(need, kW * kD * 8);
  const planes::MemFigures small{need, need};  // four fifths of it is too little
  ProgressPair progress;
  progress.second = 77;
  for (const bool listed : {false, true}) {
    const Result<BakeOutcome> r = listed ? t.g.bake_sinks_with_progress({4}, p, &progress, small)
                                         : t.g.bake_with_progress(p, &progress, small);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), ErrorKind::OutOfMemory);
    EXPECT_NE(r.error().to_string().find("needs"), std::string::npos) << r.error().to_string();
    EXPECT_NE(r.error().to_string().find("available"), std::string::npos);
    EXPECT_EQ(progress.second.load(), 77u);  // nothing started
    expect_same_cells(before, p);
  }
  const planes::MemFigures roomy{need * 2, need * 2};
  EXPECT_TRUE(t.g.bake_with_progress(p, nullptr, roomy).value().changed);

  NodeGraph empty;
  ProgressPair pr;
  EXPECT_FALSE(empty.bake_with_progress(p, &pr, std::nullopt).value().changed);
  EXPECT_EQ(pr.second.load(), 2u);
  EXPECT_EQ(pr.first.load(), 2u);
}

}  // namespace
}  // namespace quarrend::core
