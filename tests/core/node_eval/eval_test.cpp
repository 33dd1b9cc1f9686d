// The evaluator: grid, memo protocol, missing and disabled nodes, hostile graphs, and the rules of
// the mask, arithmetic, source and spatial kinds on small projects.
#include "core/node_eval/eval_memo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <limits>

#include "core/erosion/erosion.hpp"
#include "core/node_eval/source.hpp"
#include "core/project/terrain_project.hpp"
#include "eval_fixture.hpp"
#include "support/small_stack.hpp"

namespace quarrend::core {
namespace {

using Mask = NodeValue::Mask;
using Scalar = NodeValue::Scalar;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(NodeEval, GridSizesFollowTheStep) {
  struct Case {
    uint64_t w, d;
    size_t step;
    uint64_t gw, gh;
  };
  const Case cases[] = {{10, 7, 1, 10, 7}, {10, 7, 3, 4, 3}, {10, 7, 4, 3, 2}, {10, 7, 0, 10, 7}, {1030, 515, 4, 258, 129}};
  for (const Case& c : cases) {
    const EvalGrid g(c.w, c.d, c.step);
    EXPECT_EQ(g.gw, c.gw);
    EXPECT_EQ(g.gh, c.gh);
    EXPECT_EQ(g.n, c.gw * c.gh);
  }
  // Samples read the cells x in {0, 3, 6, 9} and z in {0, 3, 6} at step 3.
  const Mask m = NodeGraph::eval_source(10, 7, 3, [](uint64_t x, uint64_t z, uint64_t i) {
    return i == x + z * 10 && x % 3 == 0 && z % 3 == 0;
  });
  EXPECT_EQ(m, Mask(12, 1));
}

TEST(NodeEval, EachOutputIsComputedOncePerCall) {
  Eval t;
  const uint32_t c = t.add(kinds::Constant{2.0f});
  const uint32_t m = t.add(kinds::Math{MathOp::Add, 0, 0, 3, {0}});
  t.wire(c, m, 0);
  t.wire(c, m, 1);
  t.wire(c, m, 2);
  std::pair<std::atomic<uint64_t>, std::atomic<uint64_t>> progress;
  EvalMemo memo;
  memo.progress = &progress;
  const SharedNodeValue first = t.g.eval(m, 0, t.p, 1, memo);
  EXPECT_EQ(std::get<Scalar>(first->v), Scalar(70, 6.0f));
  EXPECT_EQ(progress.first.load(), 2u);  // the Constant once, the Math once
  EXPECT_EQ(t.g.eval(m, 0, t.p, 1, memo), first);  // the memo answers, nothing counted
  EXPECT_EQ(progress.first.load(), 2u);
  EvalMemo second;
  second.progress = &progress;
  (void)t.g.eval(m, 0, t.p, 1, second);
  EXPECT_EQ(progress.first.load(), 4u);
  // A single-output kind answers any port, stored under the port asked.
  (void)t.g.eval(c, 3, t.p, 1, memo);
  EXPECT_EQ(memo.values.count(port_key(c, 3)), 1u);
}

TEST(NodeEval, MissingAndDisabledNodesGiveAllFalseMasks) {
  Eval t;
  const uint32_t c = t.add(kinds::Constant{1.0f});
  const uint32_t inv = t.add(kinds::Invert{});
  t.wire(c, inv);
  EvalMemo memo;
  EXPECT_EQ(std::get<Mask>(t.g.eval(99, 0, t.p, 1, memo)->v), Mask(70, 0));
  EXPECT_TRUE(memo.values.empty());  // a missing node is stored nowhere

  t.g.nodes[1].disabled = true;
  EvalMemo memo2;
  EXPECT_EQ(std::get<Mask>(t.g.eval(inv, 0, t.p, 1, memo2)->v), Mask(70, 0));
  EXPECT_EQ(memo2.values.count(port_key(c, 0)), 0u);  // its input was never evaluated

  t.g.nodes[1].disabled = false;
  t.g.nodes[0].disabled = true;  // a disabled Constant is a mask, not its field
  EXPECT_EQ(t.mask(c), Mask(70, 0));
  EXPECT_EQ(t.mask(inv), Mask(70, 1));

  // Solo elsewhere disables the rest; a node in a disabled frame is disabled.
  t.g.nodes[0].disabled = false;
  t.g.nodes[1].solo = true;
  EXPECT_EQ(t.mask(c), Mask(70, 0));
  t.g.nodes[1].solo = false;
  ASSERT_TRUE(t.g.add_frame("F", {0, 0}, {1, 1}, {c}, std::nullopt));
  t.g.frames[0].disabled = true;
  EXPECT_EQ(t.mask(c), Mask(70, 0));
}

TEST(NodeEval, EveryKindHasARule) {
  Eval t;
  const uint32_t color = t.add(kinds::ConstantColor{{1, 2, 3}});
  EvalMemo memo;
  EXPECT_EQ(std::get<NodeValue::Color>(t.g.eval(color, 0, t.p, 1, memo)->v), (NodeValue::Color{1, 2, 3}));
  EXPECT_EQ(memo.values.count(port_key(color, 0)), 1u);
}

TEST(NodeEval, HostileGraphsGiveDefinedResults) {
  // A cycle written by hand: Invert A <- Invert B <- Invert A. The node met again reads as missing.
  Eval t;
  const uint32_t a = t.add(kinds::Invert{});
  const uint32_t b = t.add(kinds::Invert{});
  t.wire(b, a);
  t.wire(a, b);
  EXPECT_EQ(t.mask(a), Mask(70, 0));  // a = !b, b = !(missing) = all true
  EXPECT_EQ(t.mask(b), Mask(70, 0));

  // Wrongly typed wires of a stored graph, their values put into the memo by hand: a Color into
  // NearLayer's radius input reads as no radius (nothing is near), and a mask shorter than the
  // grid into Erosion leaves the cells past its end at their input height.
  Eval u;
  const uint32_t everywhere = u.add(kinds::Everywhere{});
  const uint32_t col = u.add(kinds::ConstantColor{});
  const uint32_t near = u.add(kinds::NearLayer{{}, 3, false, false, false});
  u.wire(everywhere, near, 0);
  u.wire(col, near, 1);
  EvalMemo memo;
  memo.values[port_key(col, 0)] = std::make_shared<const NodeValue>(NodeValue{color::Srgb{1, 2, 3}});
  EXPECT_EQ(std::get<Mask>(u.g.eval(near, 0, u.p, 1, memo)->v), Mask(70, 0));

  Eval v(12, 12);
  for (uint64_t i = 0; i < 144; ++i) v.p.set_height_at(i, static_cast<float>(60 + (i * 5) % 17));
  const uint32_t small_mask = v.add(kinds::Everywhere{});
  const uint32_t ero = v.add(kinds::Erosion{1, 0, 0, 0});
  v.wire(small_mask, ero, 0);
  EvalMemo memo2;
  memo2.values[port_key(small_mask, 0)] = std::make_shared<const NodeValue>(NodeValue{Mask(36, 1)});
  const Scalar out = std::get<Scalar>(v.g.eval(ero, 0, v.p, 1, memo2)->v);
  ASSERT_EQ(out.size(), 144u);
  for (size_t i = 36; i < 144; ++i) EXPECT_EQ(out[i], v.p.height_at(i)) << i;
}

TEST(NodeEval, ALongChainStaysWithinASmallStack) {
  Eval t(4, 4);
  uint32_t prev = t.add(kinds::Everywhere{});
  for (int i = 0; i < 100000; ++i) {
    const uint32_t next = t.add(kinds::Invert{});
    t.wire(prev, next);
    prev = next;
  }
  Mask result;
  test::run_on_small_stack([&] {
    EvalMemo memo;
    result = std::get<Mask>(t.g.eval(prev, 0, t.p, 1, memo)->v);
  });
  EXPECT_EQ(result, Mask(16, 1));  // an even number of inversions
}

// Bit for bit: NaN payloads and signed zeros included.
bool same_bits(const NodeValue& a, const NodeValue& b) {
  if (a.v.index() != b.v.index()) return false;
  if (const auto* x = std::get_if<Scalar>(&a.v)) {
    const Scalar& y = std::get<Scalar>(b.v);
    return x->size() == y.size() && std::memcmp(x->data(), y.data(), x->size() * sizeof(float)) == 0;
  }
  return std::get<Mask>(a.v) == std::get<Mask>(b.v);
}

TEST(NodeEval, FusedFormulasGiveTheFieldsOfTheRules) {
  // 100 × 90 cells (three blocks of the fused pass, the last partial), heights with zeros, NaN and
  // infinities; a formula of every per-cell kind with unwired ports, a mask read as a field, a
  // field read as a mask and a leaf of another kind.
  Eval t(100, 90);
  for (uint64_t i = 0; i < t.p.cells(); ++i) {
    const float special[] = {0.0f, -0.0f, kNaN, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    t.p.set_height_at(i, i % 37 < 5 ? special[i % 37] : static_cast<float>((i * 2654435761u) % 4000) / 16.0f - 50.0f);
  }
  const uint32_t h = t.add(kinds::HeightInput{});
  const uint32_t scaled = t.add(kinds::Math{MathOp::Multiply, 0, 0.9f, 2, {}});
  t.wire(h, scaled, 0);
  const uint32_t ratio = t.add(kinds::Math{MathOp::Divide, 0, 0, 2, {}});
  t.wire(scaled, ratio, 0);
  t.wire(h, ratio, 1);
  const uint32_t low = t.add(kinds::Math{MathOp::Min, 0, kNaN, 2, {}});
  t.wire(ratio, low, 0);
  const uint32_t mean = t.add(kinds::Math{MathOp::Average, 0, 7, 4, {3, 5}});
  t.wire(scaled, mean, 0);
  t.wire(low, mean, 2);
  const uint32_t clip = t.add(kinds::Clip{150, 0});
  t.wire(mean, clip);
  const uint32_t nan_clip = t.add(kinds::Clip{kNaN, 5});
  t.wire(scaled, nan_clip);
  const uint32_t bin = t.add(kinds::Binarize{40});
  t.wire(clip, bin);
  const uint32_t band = t.add(kinds::Altitude{120, 20});
  t.wire(scaled, band);
  const uint32_t terrain_band = t.add(kinds::Altitude{10, 60});
  const uint32_t cut = t.add(kinds::Combine{BoolOp::Subtract, 3});
  t.wire(bin, cut, 0);
  t.wire(band, cut, 1);
  t.wire(terrain_band, cut, 2);
  const uint32_t inv = t.add(kinds::Invert{});
  t.wire(low, inv);
  const uint32_t noise = t.add(kinds::NoiseZone{NoiseType::Simplex, 0.05f, {0.5f}, 0.0f, 1, 3});
  const uint32_t either = t.add(kinds::Combine{BoolOp::Union, 4});
  t.wire(cut, either, 0);
  t.wire(inv, either, 1);
  t.wire(noise, either, 3);
  const uint32_t both = t.add(kinds::Combine{BoolOp::Intersect, 2});
  t.wire(either, both, 0);
  t.wire(band, both, 1);
  const uint32_t top = t.add(kinds::Math{MathOp::Max, 0, 0, 3, {-1}});
  t.wire(clip, top, 0);
  t.wire(both, top, 1);
  const uint32_t diff = t.add(kinds::Math{MathOp::Subtract, 0, 0, 2, {}});
  t.wire(top, diff, 0);
  t.wire(nan_clip, diff, 1);

  for (const size_t step : {size_t{1}, size_t{3}}) {
    for (const uint32_t out : {diff, both, clip, nan_clip, bin}) {
      // A memo with a cross-run cache evaluates node by node.
      EvalCache cache;
      EvalMemo by_node;
      by_node.cache = &cache;
      EvalMemo fused;
      const SharedNodeValue want = t.g.eval(out, 0, t.p, step, by_node);
      const SharedNodeValue got = t.g.eval(out, 0, t.p, step, fused);
      EXPECT_TRUE(same_bits(*want, *got)) << "node " << out << " at step " << step;
      if (out == diff) {
        EXPECT_EQ(by_node.values.count(port_key(scaled, 0)), 1u);
        EXPECT_EQ(fused.values.count(port_key(scaled, 0)), 0u) << "the steps in between are not kept";
      }
    }
  }
  // Asked through a sink's pull, the formula fuses too and gives the same mask.
  const uint32_t sink = t.add(kinds::ApplyBiome{2});
  t.wire(both, sink);
  EvalMemo through;
  EvalCache cache;
  EvalMemo by_node;
  by_node.cache = &cache;
  EXPECT_TRUE(same_bits(*t.g.eval(sink, 0, t.p, 1, through), *t.g.eval(sink, 0, t.p, 1, by_node)));
  EXPECT_EQ(through.values.count(port_key(scaled, 0)), 0u);
}

TEST(NodeEval, MaskOperators) {
  Eval t(5, 2);
  const uint32_t h = t.heights({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  const uint32_t low = t.add(kinds::Binarize{4.5f});  // true from 5 on
  t.wire(h, low);
  const uint32_t even = t.add(kinds::Altitude{2, 6});
  EXPECT_EQ(t.mask(low), (Mask{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}));
  EXPECT_EQ(t.mask(even), (Mask{0, 0, 1, 1, 1, 1, 1, 0, 0, 0}));
  struct Case {
    BoolOp op;
    uint8_t ports;
    bool wire_second;
    Mask expect;
  };
  const Case cases[] = {
      {BoolOp::Intersect, 2, true, {0, 0, 0, 0, 0, 1, 1, 0, 0, 0}},
      {BoolOp::Union, 2, true, {0, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
      {BoolOp::Subtract, 2, true, {0, 0, 0, 0, 0, 0, 0, 1, 1, 1}},
      {BoolOp::Intersect, 2, false, Mask(10, 0)},  // input 1 always counts, unwired all false
      {BoolOp::Union, 5, false, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    Eval u(5, 2);
    u.g = t.g;
    u.p = TerrainProject::new_flat(5, 2).value();
    for (uint64_t i = 0; i < 10; ++i) u.p.set_height_at(i, static_cast<float>(i));
    const uint32_t comb = u.add(kinds::Combine{c.op, c.ports});
    u.wire(low, comb, 0);
    if (c.wire_second) u.wire(even, comb, 1);
    EXPECT_EQ(u.mask(comb), c.expect) << static_cast<int>(c.op);
  }
  const uint32_t inv = t.add(kinds::Invert{});
  t.wire(low, inv);
  EXPECT_EQ(t.mask(inv), (Mask{1, 1, 1, 1, 1, 0, 0, 0, 0, 0}));
}

TEST(NodeEval, DistancesOnTheGrid) {
  Eval t(7, 1);
  const uint32_t pt = t.add(kinds::Point{3, 0});
  const uint32_t dist = t.add(kinds::MaskDistance{false});
  const uint32_t sdist = t.add(kinds::MaskDistance{true});
  const uint32_t all = t.add(kinds::Everywhere{});
  const uint32_t near = t.add(kinds::NearLayer{{}, 2, false, false, false});
  const uint32_t near_ex = t.add(kinds::NearLayer{{}, 2, false, false, true});
  const uint32_t beyond = t.add(kinds::NearLayer{{}, 2, true, false, false});
  t.wire(pt, dist);
  t.wire(all, sdist);
  for (uint32_t n : {near, near_ex, beyond}) t.wire(pt, n);
  EXPECT_EQ(t.scalar(dist), (Scalar{3, 2, 1, 0, 1, 2, 3}));
  EXPECT_EQ(t.mask(near), (Mask{0, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(t.mask(near_ex), (Mask{0, 1, 1, 0, 1, 1, 0}));
  EXPECT_EQ(t.mask(beyond), (Mask{1, 0, 0, 0, 0, 0, 1}));
  for (float v : t.scalar(sdist)) EXPECT_FLOAT_EQ(v, -1e10f);
}

TEST(NodeEval, ScalarArithmetic) {
  Eval t(4, 1);
  const uint32_t f = t.heights({2, 3, 4, kNaN});
  const uint32_t zero = t.add(kinds::Constant{0.0f});
  struct Case {
    const char* name;
    NodeKind kind;
    std::vector<std::pair<uint32_t, uint8_t>> wires;  // (source, input port)
    Scalar expect;
  };
  const Case cases[] = {
      {"add a constant", kinds::Math{MathOp::Add, 0, 2, 2, {}}, {{f, 0}}, {4, 5, 6, kNaN}},
      {"multiply by an unwired zero", kinds::Math{MathOp::Multiply, 0, 0, 3, {}}, {{f, 0}, {f, 1}}, {0, 0, 0, kNaN}},
      {"multiply with a neutral rest", kinds::Math{MathOp::Multiply, 0, 0, 3, {1}}, {{f, 0}, {f, 1}}, {4, 9, 16, kNaN}},
      {"divide by zero", kinds::Math{MathOp::Divide, 0, 0, 2, {}}, {{f, 0}, {zero, 1}}, {0, 0, 0, 0}},
      {"min ignores NaN", kinds::Math{MathOp::Min, 0, 3, 2, {}}, {{f, 0}}, {2, 3, 3, 3}},
      {"average of wired inputs", kinds::Math{MathOp::Average, 0, 100, 3, {}}, {{f, 0}, {zero, 2}}, {1, 1.5, 2, kNaN}},
      {"average of nothing", kinds::Math{MathOp::Average, 5, 5, 2, {}}, {}, {0, 0, 0, 0}},
      {"clamp reversed limits", kinds::Clamp{10, 0}, {{f, 0}}, {0, 5, 10, kNaN}},
      {"clamp of a flat field", kinds::Clamp{3, 7}, {{zero, 0}}, {3, 3, 3, 3}},
      {"clip", kinds::Clip{5, 2.5f}, {{f, 0}}, {2.5, 3, 4, kNaN}},
      {"clip with NaN limits", kinds::Clip{kNaN, kNaN}, {{f, 0}}, {kNaN, kNaN, kNaN, kNaN}},
      {"remap reversed output", kinds::Remap{2, 4, 10, 0}, {{f, 0}}, {10, 5, 0, kNaN}},
      {"remap of an empty range", kinds::Remap{1, 1, 7, 9}, {{f, 0}}, {7, 7, 7, 7}},
      {"curve of a constant field", kinds::Curve{{{0, 1}, {1, 0}}}, {{zero, 0}}, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    Eval u(4, 1);
    u.g = t.g;
    const std::vector<float> h = {2, 3, 4, kNaN};
    for (uint64_t i = 0; i < 4; ++i) u.p.set_height_at(i, h[i]);
    const uint32_t n = u.add(c.kind);
    for (const auto& [from, port] : c.wires) u.wire(from, n, port);
    const Scalar got = u.scalar(n);
    ASSERT_EQ(got.size(), c.expect.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      if (std::isnan(c.expect[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << c.name << " cell " << i;
      } else {
        EXPECT_FLOAT_EQ(got[i], c.expect[i]) << c.name << " cell " << i;
      }
    }
  }
}

TEST(NodeEval, SourcesReadTheSampleCells) {
  Eval t(10, 7);
  for (uint64_t i = 0; i < 70; ++i) t.p.set_height_at(i, static_cast<float>(i % 10));
  const uint32_t pt = t.add(kinds::Point{5, 7 - 1});
  const uint32_t slope = t.add(kinds::SlopeField{});
  const uint32_t high = t.add(kinds::Altitude{8, 6});
  t.step = 4;
  // Point (5, 6) lies in the footprint of sample (1, 1) at step 4.
  EXPECT_EQ(t.mask(pt), (Mask{0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(t.mask(high), (Mask{0, 0, 1, 0, 0, 1}));
  t.step = 1;
  for (float v : t.scalar(slope)) EXPECT_FLOAT_EQ(v, 45.0f);  // one block per cell in x, borders too

  Eval w(3, 1);
  w.p.water_level = 62;
  const std::vector<float> h = {61.4f, 61.6f, 65.0f};
  for (uint64_t i = 0; i < 3; ++i) w.p.set_height_at(i, h[i]);
  w.p.set_tile_water_at(2, 70);
  const uint32_t any = w.add(kinds::Water{false, WaterScope::Any});
  const uint32_t sea = w.add(kinds::Water{false, WaterScope::Sea});
  const uint32_t local = w.add(kinds::Water{false, WaterScope::Local});
  EXPECT_EQ(w.mask(any), (Mask{1, 0, 1}));
  EXPECT_EQ(w.mask(sea), (Mask{1, 0, 0}));
  EXPECT_EQ(w.mask(local), (Mask{0, 0, 1}));
}

TEST(NodeEval, SpatialKinds) {
  Eval t(6, 6);
  std::vector<float> h(36);
  for (size_t i = 0; i < 36; ++i) h[i] = static_cast<float>((i * 7) % 11);
  const uint32_t f = t.heights(h);
  const uint32_t blur = t.add(kinds::Blur{3});
  const uint32_t warp = t.add(kinds::Warp{0.1f, 0.0f});
  t.wire(f, blur);
  t.wire(f, warp);
  EXPECT_EQ(t.scalar(warp), h);  // amount 0 samples each cell itself
  t.step = 4;
  EXPECT_EQ(t.scalar(blur), t.scalar(f));  // radius 3 at step 4 is no blur

  // White noise at seed 0 is 0 at the origin; octave counts beyond 8 behave as 8.
  Eval n(8, 8);
  const uint32_t white = n.add(kinds::NoiseField{NoiseType::White, 5.0f, 1, 0, 0});
  EXPECT_EQ(n.scalar(white)[0], 0.0f);
  const uint32_t eight = n.add(kinds::NoiseField{NoiseType::Simplex, 0.05f, 8, 0, 3});
  const uint32_t twenty = n.add(kinds::NoiseField{NoiseType::Simplex, 0.05f, 20, 0, 3});
  EXPECT_EQ(n.scalar(eight), n.scalar(twenty));
}

TEST(NodeEval, ErosionEqualsErodeAndKeepsMaskedOutCells) {
  Eval t(24, 20);
  std::vector<float> h(480);
  for (size_t i = 0; i < h.size(); ++i) h[i] = 64.0f + static_cast<float>((i * 37) % 23) + static_cast<float>(i % 24);
  for (size_t i = 0; i < h.size(); ++i) t.p.set_height_at(i, h[i]);
  const uint32_t ero = t.add(kinds::Erosion{0.7f, 0.2f, 0.5f, 0.3f});
  erosion::ErosionParams params{0.7f, 0.2f, 0.5f, 0.3f, static_cast<float>(t.p.water_level), 1.0f};
  const std::vector<float> direct = erosion::erode(h, 24, 20, params).value();
  EXPECT_EQ(t.scalar(ero), direct);

  const uint32_t left = t.add(kinds::Point{3, 3});
  t.wire(left, ero, 0);
  const Scalar masked = t.scalar(ero);
  const Scalar delta = t.scalar(ero, 1);
  for (size_t i = 0; i < h.size(); ++i) {
    EXPECT_EQ(masked[i], i == 3 + 3 * 24 ? direct[i] : h[i]) << i;
    EXPECT_EQ(delta[i], masked[i] - h[i]) << i;
  }
}

TEST(NodeEval, DenseAndPagedProjectsGiveEqualValues) {
  TerrainProject paged = TerrainProject::new_flat_auto(530, 520, 1).value().project;
  ASSERT_TRUE(paged.is_paged());
  Eval dense(530, 520);
  for (uint64_t i = 0; i < 530 * 520; i += 7) {
    const float v = static_cast<float>((i * 13) % 97);
    dense.p.set_height_at(i, v);
    paged.set_height_at(i, v);
  }
  const uint32_t hi = dense.add(kinds::Altitude{50, 90});
  const uint32_t sl = dense.add(kinds::SlopeField{});
  const uint32_t ero = dense.add(kinds::Erosion{0.5f, 0.1f, 0.2f, 0.1f});
  const uint32_t wat = dense.add(kinds::Water{false, WaterScope::Any});
  for (size_t step : {1, 3, 4}) {
    for (uint32_t id : {hi, sl, ero, wat}) {
      EvalMemo a, b;
      const SharedNodeValue x = dense.g.eval(id, 0, dense.p, step, a);
      const SharedNodeValue y = dense.g.eval(id, 0, paged, step, b);
      EXPECT_EQ(x->v, y->v) << "node " << id << " step " << step;
    }
  }
}


// Every kind with a rule, fed by a mask and a field source on its inputs, over three map sizes and
// grid steps 1, 3 and 4 (the largest map at 4): the paged project (budget below one tile) gives the dense one's values bit for
// bit, and every value covers the grid.
TEST(NodeEval, EveryKindAgreesOnDenseAndPagedProjects) {
  const NodeKind kinds_under_test[] = {
      kinds::Everywhere{}, kinds::Altitude{62, 66}, kinds::Slope{0.2f, 0.9f},
      kinds::Water{false, WaterScope::Any}, kinds::Point{5, 3}, kinds::MaterialZone{0},
      kinds::CoverZone{1}, kinds::BiomeZone{0}, kinds::ObjectZone{1}, kinds::AnnotationZone{1},
      kinds::Selection{false}, kinds::NearLayer{LayerRef::Material(0), 2, false, true, false},
      kinds::LayerInput{LayerRef::Material(0)}, kinds::ConstraintSet{"none"},
      kinds::NoiseZone{NoiseType::Simplex, 0.07f, {0.3f, 0.6f}, 0.1f, 3, 9}, kinds::HeightInput{},
      kinds::SlopeField{}, kinds::MaskDistance{true}, kinds::NoiseField{NoiseType::Simplex, 0.05f, 4, 0.2f, 5},
      kinds::Constant{3.5f}, kinds::Combine{BoolOp::Subtract, 2}, kinds::Invert{},
      kinds::Math{MathOp::Multiply, 1, 2, 3, {0.5f}}, kinds::Curve{{{60, 0}, {64, 1}, {70, 0.25f}}},
      kinds::Warp{0.08f, 3}, kinds::Blur{2}, kinds::Erosion{0.6f, 0.2f, 0.4f, 0.3f},
      kinds::Remap{60, 70, 1, -1}, kinds::Clamp{62, 65}, kinds::Clip{66, 61}, kinds::Binarize{63.5f},
  };
  struct Size {
    uint64_t w, d;
  };
  for (const Size size : {Size{10, 7}, Size{64, 48}, Size{1030, 515}}) {
    TerrainProject dense = TerrainProject::new_flat(size.w, size.d).value();
    TerrainProject paged = TerrainProject::new_flat_auto(size.w, size.d, 1).value().project;
    ASSERT_TRUE(paged.is_paged());
    for (TerrainProject* p : {&dense, &paged}) {
      p->water_level = 63;
      for (uint64_t i = 0; i < size.w * size.d; ++i) {
        p->set_height_at(i, 58.0f + static_cast<float>((i * 29 + i / size.w * 7) % 13) * 0.9f);
        if (i % 11 == 0) p->set_tile_water_at(i, 66);
      }
    }
    NodeGraph g;
    auto add = [&](const NodeKind& k) {
      Node n;
      n.kind = k;
      return g.add_node_copy(n, {0, 0}).value();
    };
    const uint32_t mask_src = add(kinds::Altitude{61, 64});
    const uint32_t field_src = add(kinds::HeightInput{});
    std::vector<uint32_t> ids;
    for (const NodeKind& k : kinds_under_test) {
      const uint32_t id = add(k);
      for (uint32_t port = 0; port < k.input_count(); ++port) {
        const bool mask_in = k.input_type(static_cast<uint8_t>(port)) == PortType::Mask;
        g.connections.push_back(Connection{mask_in ? mask_src : field_src, 0, id, static_cast<uint8_t>(port)});
      }
      ids.push_back(id);
    }
    // The large map runs at step 4 only: its full-resolution passes add minutes and nothing the
    // small maps do not already check at steps 1 and 3.
    const std::vector<size_t> steps = size.w > 100 ? std::vector<size_t>{4} : std::vector<size_t>{1, 3, 4};
    for (size_t step : steps) {
      const EvalGrid grid(size.w, size.d, step);
      EvalMemo a, b;
      for (const uint32_t id : ids) {
        const NodeKind& kind = g.nodes[id].kind;
        for (uint32_t port = 0; port < std::max<uint32_t>(kind.output_count(), 1); ++port) {
          const NodeValue& x = *g.eval(id, static_cast<uint8_t>(port), dense, step, a);
          const NodeValue& y = *g.eval(id, static_cast<uint8_t>(port), paged, step, b);
          const std::string where = std::string(kind.name()) + " port " + std::to_string(port) + " " +
                                    std::to_string(size.w) + "x" + std::to_string(size.d) + " step " +
                                    std::to_string(step);
          ASSERT_EQ(x.type(), y.type()) << where;
          if (const Scalar* xs = std::get_if<Scalar>(&x.v)) {
            const Scalar& ys = std::get<Scalar>(y.v);
            ASSERT_EQ(xs->size(), grid.n) << where;
            ASSERT_EQ(ys.size(), grid.n) << where;
            EXPECT_EQ(std::memcmp(xs->data(), ys.data(), grid.n * sizeof(float)), 0) << where;
          } else {
            ASSERT_EQ(std::get<Mask>(x.v).size(), grid.n) << where;
            EXPECT_EQ(x.v, y.v) << where;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quarrend::core
