// The routing, sink, colour, image and script-output kinds of the evaluator, and the colour
// grouping they share with the posterize preview.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/node_eval/eval_memo.hpp"
#include "core/node_eval/graph_eval.hpp"
#include "core/nodes/posterize_groups.hpp"
#include "core/project/terrain_project.hpp"
#include "eval_fixture.hpp"

namespace quarrend::core {
namespace {

using Mask = NodeValue::Mask;
using Scalar = NodeValue::Scalar;
using Color = NodeValue::Color;
// Stands in for an undefined height or field sample; the tests below use it to pin how NaN travels
// through a clamp and through the conversion to bytes.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The colour expected where a colour output has nothing to show: a script output before its first
// run, a posterize group without pixels, or a picked block that the palette does not hold.
constexpr Color kGrey{128, 128, 128};



// Builds a row-major RGB image by calling `px` once for each pixel. Pixel (x, y) starts at byte (x
// + y * w) * 3, so in a 3-wide picture pixel (1, 2) starts at byte 21.
std::shared_ptr<const image::Rgb8Image> picture(uint32_t w, uint32_t h, std::function<Color(uint32_t, uint32_t)> px) {
  auto img = std::make_shared<image::Rgb8Image>();
  img->width = w;
  img->height = h;
  // Widening `w` first keeps the whole product in size_t; two 32-bit factors would wrap before the
  // result is widened.
  img->pixels.resize(size_t{w} * h * 3);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const Color c = px(x, y);
      std::copy(c.begin(), c.end(), img->pixels.begin() + (size_t{x} + size_t{y} * w) * 3);
    }
  }
  return img;
}

// An ImageInput node showing `img` under the path "pic".
uint32_t image_node(Eval& t, std::shared_ptr<const image::Rgb8Image> img) {
  // The graph's image table is replaced as a whole, so a second call on the same Eval drops the
  // picture of the first.
  auto images = std::make_shared<std::unordered_map<std::string, LoadedImage>>();
  (*images)["pic"] = LoadedImage{1, std::move(img)};
  t.g.images = images;
  return t.add(kinds::ImageInput{"pic"});
}

// On a 4 × 3 grid each field or mask has 12 samples. The reroute has three ports with the last
// left unwired, and the two "ch" portals are joined by their channel name alone: a wire goes into
// one and the value is read from the other.
TEST(NodeEvalRouting, RelaysHandOnTheValueThatReachesThem) {
  Eval t(4, 3);
  const uint32_t col = t.add(kinds::ConstantColor{{9, 8, 7}});
  const uint32_t prev = t.add(kinds::Preview{});
  const uint32_t empty_prev = t.add(kinds::Preview{});
  const uint32_t half = t.add(kinds::Constant{0.5f});
  const uint32_t rr = t.add(kinds::Reroute{3});
  const uint32_t lone_portal = t.add(kinds::Portal{"nowhere", 1});
  const uint32_t portal_in = t.add(kinds::Portal{"ch", 1});
  const uint32_t portal_out = t.add(kinds::Portal{"ch", 1});
  t.wire(col, prev);
  t.wire(half, rr, 0);
  t.wire(half, rr, 1);
  t.wire(half, portal_in);

  EvalMemo memo;
  const SharedNodeValue shown = t.g.eval(prev, 0, t.p, 1, memo);
  // Both sides are shared pointers, so this compares addresses; an equal value in a second
  // allocation would fail.
  EXPECT_EQ(shown, memo.values.at(port_key(col, 0)));  // the very same value, not a copy
  EXPECT_EQ(std::get<Color>(shown->v), (Color{9, 8, 7}));
  EXPECT_EQ(std::get<Scalar>(t.shared(empty_prev)->v), Scalar(12, 0.0f));  // zeros, not a mask
  EXPECT_EQ(std::get<Scalar>(t.shared(rr, 1)->v), Scalar(12, 0.5f));
  // An unwired reroute port and a portal without a fed partner give an empty mask, unlike the
  // unwired preview above, which gives a field of zeros.
  EXPECT_EQ(std::get<Mask>(t.shared(rr, 2)->v), Mask(12, 0));
  EXPECT_EQ(std::get<Mask>(t.shared(lone_portal)->v), Mask(12, 0));
  EXPECT_EQ(std::get<Scalar>(t.shared(portal_out)->v), Scalar(12, 0.5f));
}

TEST(NodeEvalRouting, SinkValues) {
  Eval t(3, 1);
  t.p.min_height = -64;
  t.p.max_height = 320;
  const std::vector<float> ground = {315, 0, 7};
  const uint32_t h = t.heights(ground);
  const uint32_t plus10 = t.add(kinds::Constant{10});
  const uint32_t low = t.add(kinds::Constant{-100});
  const uint32_t sink = t.add(kinds::ApplyCover{1});
  const uint32_t unwired_sink = t.add(kinds::Remove{});
  const uint32_t add = t.add(kinds::ApplyHeight{HeightMode::Add});
  const uint32_t replace = t.add(kinds::ApplyHeight{HeightMode::Replace});
  const uint32_t keep = t.add(kinds::ApplyHeight{HeightMode::Replace});
  const uint32_t exp = t.add(kinds::ExportHeightmap{});
  t.wire(h, sink);  // a field into a mask input: at least 0.5 counts
  t.wire(plus10, add);
  t.wire(low, replace);
  t.wire(h, exp);
  // The terrain gets the same heights as the wired field, so the results can be worked out by
  // hand: Add gives 315 + 10 = 325, cut to the maximum 320, then 10 and 17. Replace by -100 is
  // raised to the minimum -64, and an unwired Replace leaves the ground as it is.
  for (size_t i = 0; i < 3; ++i) t.p.set_height_at(i, ground[i]);
  EXPECT_EQ(std::get<Mask>(t.shared(sink)->v), (Mask{1, 0, 1}));
  EXPECT_EQ(std::get<Mask>(t.shared(unwired_sink)->v), (Mask{0, 0, 0}));
  EXPECT_EQ(std::get<Scalar>(t.shared(add)->v), (Scalar{320, 10, 17}));
  EXPECT_EQ(std::get<Scalar>(t.shared(replace)->v), (Scalar{-64, -64, -64}));
  EXPECT_EQ(std::get<Scalar>(t.shared(keep)->v), ground);
  EXPECT_EQ(std::get<Scalar>(t.shared(exp)->v), ground);
  // The relay is wired to `h`, so the NaN expected below shows that `h` reads the terrain at
  // evaluation time and not the values it was made with.
  t.p.set_height_at(1, kNaN);
  const uint32_t relay = t.add(kinds::ApplyHeight{HeightMode::Replace});
  t.wire(h, relay);
  EXPECT_TRUE(std::isnan(std::get<Scalar>(t.shared(relay)->v)[1]));  // NaN passes the clamp
}

// A mask reaching a sink is the sink's own value, not a copy; the height fold reads its inputs
// where they lie, a mask as 1 / 0 and a field as it is.
TEST(NodeEvalRouting, SinksShareTheMaskThatReachesThemAndHeightsFoldAnyField) {
  Eval t(3, 1);
  t.p.min_height = -64;
  t.p.max_height = 320;
  const std::vector<float> ground = {5, 50, 7};
  const uint32_t h = t.heights(ground);
  // With the ground at 5, 50 and 7 the band 0..10 gives the mask 1, 0, 1.
  const uint32_t band = t.add(kinds::Altitude{0, 10});
  const uint32_t biome = t.add(kinds::ApplyBiome{3});
  const uint32_t cover = t.add(kinds::ApplyCover{1});
  const uint32_t add_band = t.add(kinds::ApplyHeight{HeightMode::Add});
  const uint32_t add_field = t.add(kinds::ApplyHeight{HeightMode::Add});
  t.wire(band, biome);
  t.wire(h, cover);  // a field: converted, at least 0.5 counts
  t.wire(band, add_band);
  t.wire(h, add_field);

  EvalMemo memo;
  const std::optional<std::vector<EvalSink>> sinks = t.g.eval_sinks_memo(t.p, 1, memo, nullptr, nullptr);
  ASSERT_TRUE(sinks);
  // The graph holds four Apply nodes, but the two ApplyHeight nodes are not listed here; they take
  // part in the height fold further down. The two entries follow the order in which the nodes were
  // added, biome before cover.
  ASSERT_EQ(sinks->size(), 2u);
  const SharedNodeValue band_value = memo.values.at(port_key(band, 0));
  EXPECT_EQ(memo.values.at(port_key(biome, 0)), band_value) << "the sink's value is the band's, not a copy";
  EXPECT_EQ((*sinks)[0].mask, (Mask{1, 0, 1}));
  EXPECT_EQ((*sinks)[1].mask, (Mask{1, 1, 1}));

  // Folded in graph order: + band (1 / 0) then + the heights themselves.
  const HeightResult folded = t.g.eval_height_memo(t.p, 1, memo, nullptr, nullptr);
  ASSERT_TRUE(folded.height);
  // The wired field holds the original heights, not the running sum: cell 0 gives 5 + 1 + 5 = 11,
  // where reading the half-folded height would give 5 + 1 + 6 = 12.
  EXPECT_EQ(*folded.height, (HeightField{5 + 1 + 5, 50 + 0 + 50, 7 + 1 + 7}));
  // The last argument limits the fold to the listed nodes. The fold starts again from the
  // terrain's own heights, so cell 0 gives 5 + 1 = 6 and nothing of the earlier fold remains.
  const std::vector<uint32_t> only_band = {add_band};
  EXPECT_EQ(*t.g.eval_height_memo(t.p, 1, memo, nullptr, &only_band).height, (HeightField{6, 50, 8}));
}

TEST(NodeEvalColour, ConstantsAndMergeRgb) {
  Eval t(100, 60);
  EXPECT_EQ(std::get<NodeValue::Material>(t.shared(t.add(kinds::ConstantMaterial{7}))->v),
            (MaterialValue{MaterialIndex{7}}));
  const uint32_t merge = t.add(kinds::MergeRGB{});
  // The third argument is the step: a 100 × 60 grid at step 2 gives 50 × 30 samples, although none
  // of the three inputs is wired.
  const auto img = std::get<SharedRgbImage>(t.shared(merge, 0, 2)->v);
  EXPECT_EQ(img->width, 50u);  // one pixel per grid sample at step 2
  EXPECT_EQ(img->height, 30u);

  Eval u(5, 1);
  const uint32_t r = u.heights({1.0f, 0.5f, -3.0f, 7.0f, kNaN});
  const uint32_t m = u.add(kinds::MergeRGB{});
  u.wire(r, m, 0);
  const auto px = std::get<SharedRgbImage>(u.shared(m)->v)->pixels;
  // Red is cut to 0..1 and scaled to a byte with rounding: 0.5 gives 127.5 and so 128, -3 gives 0,
  // 7 gives 255, and NaN gives 0. The unwired green and blue stay 0.
  EXPECT_EQ(px, (std::vector<uint8_t>{255, 0, 0, 128, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0}));
}

TEST(NodeEvalColour, ImageInputAndSplitRgb) {
  Eval t(4, 2);
  const uint32_t missing = t.add(kinds::ImageInput{"not loaded"});
  EXPECT_EQ(std::get<Scalar>(t.shared(missing, 0)->v), Scalar(8, 0.0f));
  EXPECT_EQ(std::get<SharedRgbImage>(t.shared(missing, 1)->v)->pixel_count(), 0u);

  struct Case {
    Color pixel;
    float luminance;
    Scalar red, green;
  };
  // The channels are 0 or 255, so the expected luminance is the plain weight of the lit channel,
  // 0.2126 for red and 0.7152 for green, and all the weights together make 1 for white.
  const Case cases[] = {
      {{255, 255, 255}, 1.0f, Scalar(8, 1.0f), Scalar(8, 1.0f)},
      {{0, 255, 0}, 0.7152f, Scalar(8, 0.0f), Scalar(8, 1.0f)},
      {{255, 0, 0}, 0.2126f, Scalar(8, 1.0f), Scalar(8, 0.0f)},
  };
  for (const Case& c : cases) {
    Eval u(4, 2);
    // The 3 × 5 picture does not match the 4 × 2 grid on purpose of the check: with one colour
    // throughout, each grid sample has the same expected value whichever pixel it reads.
    const uint32_t in = image_node(u, picture(3, 5, [&](uint32_t, uint32_t) { return c.pixel; }));
    const uint32_t split = u.add(kinds::SplitRGB{});
    // The last two arguments are the input port and the output port: output 1 of the image node
    // carries the picture, while output 0 carries the luminance.
    u.wire(in, split, 0, 1);
    const auto luminance = u.shared(in, 0);  // held: the loop below reads inside it
    for (float v : std::get<Scalar>(luminance->v)) EXPECT_NEAR(v, c.luminance, 1e-5f);
    EvalMemo memo;
    EXPECT_EQ(std::get<Scalar>(u.g.eval(split, 0, u.p, 1, memo)->v), c.red);
    EXPECT_EQ(memo.values.count(port_key(split, 1)), 1u);  // all three outputs in one call
    EXPECT_EQ(std::get<Scalar>(u.g.eval(split, 1, u.p, 1, memo)->v), c.green);
    // Port 7 lies past the three channels and reads as a field of zeros, not as an error.
    EXPECT_EQ(std::get<Scalar>(u.g.eval(split, 7, u.p, 1, memo)->v), Scalar(8, 0.0f));
  }
  Eval v(4, 2);
  const uint32_t lone = v.add(kinds::SplitRGB{});
  EXPECT_EQ(std::get<Scalar>(v.shared(lone, 2)->v), Scalar(8, 0.0f));
}

TEST(NodeEvalColour, ScriptOutputsReadTheLastRun) {
  Eval t(256, 256);
  kinds::Script script;
  script.outputs = {{"m", "Map", ScriptOutputKind::Map2d},
                    {"c", "Colour", ScriptOutputKind::Color},
                    {"mat", "Material", ScriptOutputKind::Material}};
  const uint32_t s = t.add(script);
  // Before a run each output has a default that follows its declared kind: zeros for a map, grey
  // for a colour, material 0 for a material. Port 5 is past the declared list and reads as zeros.
  EXPECT_EQ(std::get<Scalar>(t.shared(s, 0)->v), Scalar(256 * 256, 0.0f));
  EXPECT_EQ(std::get<Color>(t.shared(s, 1)->v), kGrey);
  EXPECT_EQ(std::get<NodeValue::Material>(t.shared(s, 2)->v), (MaterialValue{MaterialIndex{0}}));
  EXPECT_EQ(std::get<Scalar>(t.shared(s, 5)->v), Scalar(256 * 256, 0.0f));

  Scalar coarse(64 * 64);
  // Each stored sample holds its own index, so a value read back tells which sample it came from.
  for (size_t i = 0; i < coarse.size(); ++i) coarse[i] = static_cast<float>(i);
  std::unordered_map<std::string, ScriptOutputValue> outputs;
  outputs["m"] = {std::make_shared<const NodeValue>(NodeValue{coarse}), 64, 64};
  outputs["c"] = {std::make_shared<const NodeValue>(NodeValue{Color{1, 2, 3}}), 0, 0};
  t.g.script_results = std::make_shared<const ScriptResults>(ScriptResults{}.with_run(s, outputs, 0));
  const Scalar map = std::get<Scalar>(t.shared(s, 0)->v);
  ASSERT_EQ(map.size(), 256u * 256u);
  // A 64-wide map on a 256-wide grid has one sample for 4 cells: x = 5 reads column 1 and y = 9
  // reads row 2, which is sample 1 + 2 * 64 = 129.
  EXPECT_EQ(map[5 + 9 * 256], coarse[1 + 2 * 64]);  // the stored sample at or before the cell
  EXPECT_EQ(std::get<Color>(t.shared(s, 1)->v), (Color{1, 2, 3}));
}

TEST(NodeEvalColour, NearestBlockColor) {
  Eval t;
  const uint32_t query = t.add(kinds::ConstantColor{{250, 10, 10}});
  const uint32_t near = t.add(kinds::NearestBlockColor{});
  const uint32_t picked = t.add(kinds::NearestBlockColor{std::string("minecraft:absent")});
  const uint32_t picked_known = t.add(kinds::NearestBlockColor{std::string("minecraft:red_wool")});
  t.wire(query, near);
  // Without a palette the wired query has nothing to be matched against, and the result falls back
  // to material 0.
  EXPECT_EQ(std::get<NodeValue::Material>(t.shared(near)->v), (MaterialValue{MaterialIndex{0}}));
  t.g.block_colors = std::make_shared<const std::vector<BlockColor>>(std::vector<BlockColor>{
      {"minecraft:stone", {50, 0, 0}},
      {"minecraft:red_wool", {45, 65, 50}},
      {"minecraft:red_twin", {45, 65, 50}},  // equally close: the first wins
  });
  const MaterialValue got = std::get<NodeValue::Material>(t.shared(near)->v);
  // The palette stores Lab colours while the material carries sRGB, so the expected colour is
  // converted from the palette entry.
  const color::Srgb own = color::lab_to_srgb({45, 65, 50});
  EXPECT_EQ(got, (MaterialValue{MaterialBlock{"minecraft:red_wool", own}}));  // its own colour, not the query
  // A picked name needs no input. It is kept even when the palette lacks it, and then carries
  // grey; a known name takes its palette colour.
  EXPECT_EQ(std::get<NodeValue::Material>(t.shared(picked)->v), (MaterialValue{MaterialBlock{"minecraft:absent", kGrey}}));
  EXPECT_EQ(std::get<NodeValue::Material>(t.shared(picked_known)->v),
            (MaterialValue{MaterialBlock{"minecraft:red_wool", own}}));
}

TEST(NodeEvalColour, PosterizeGroupsThePicture) {
  struct Case {
    uint8_t n_colors;
    size_t outputs;
  };
  // Each group has two outputs, a mask on the even port and its colour on the odd one. Four
  // outputs for a count of 1 and 32 for a count of 40 show that the count is held to 2..16.
  for (const Case c : {Case{1, 4}, Case{5, 10}, Case{40, 32}}) {
    Eval t(6, 4);
    const uint32_t post = t.add(kinds::Posterize{c.n_colors, 3});
    EvalMemo memo;
    (void)t.g.eval(post, 0, t.p, 1, memo);
    for (size_t j = 0; j < c.outputs; ++j) {  // nothing on the input: empty masks and grey
      const NodeValue& v = *memo.values.at(port_key(post, static_cast<uint8_t>(j)));
      if (j % 2 == 0) {
        EXPECT_EQ(std::get<Mask>(v.v), Mask(24, 0));
      } else {
        EXPECT_EQ(std::get<Color>(v.v), kGrey);
      }
    }
    EXPECT_EQ(memo.values.count(port_key(post, static_cast<uint8_t>(c.outputs))), 0u);
  }

  // Left half red, right half blue, on a 6 × 4 grid: two groups of equal size; one colour alone
  // fills one group and leaves the others empty and grey.
  Eval t(6, 4);
  const uint32_t in = image_node(t, picture(6, 4, [](uint32_t x, uint32_t) {
    return x < 3 ? Color{255, 0, 0} : Color{0, 0, 255};
  }));
  const uint32_t post = t.add(kinds::Posterize{3, 1});
  t.wire(in, post, 0, 1);
  EvalMemo memo;
  const Mask first = std::get<Mask>(t.g.eval(post, 0, t.p, 1, memo)->v);
  const Mask second = std::get<Mask>(t.g.eval(post, 2, t.p, 1, memo)->v);
  const Color first_colour = std::get<Color>(t.g.eval(post, 1, t.p, 1, memo)->v);
  for (size_t i = 0; i < 24; ++i) {
    EXPECT_NE(first[i], second[i]) << i;
    // Which half becomes the first group is left open: the cell must be set on the left if the
    // first colour is red, and on the right if it is blue.
    EXPECT_EQ(first[i], (i % 6 < 3) == (first_colour == Color{255, 0, 0})) << i;
  }
  EXPECT_EQ(std::get<Mask>(t.g.eval(post, 4, t.p, 1, memo)->v), Mask(24, 0));
  EXPECT_EQ(std::get<Color>(t.g.eval(post, 5, t.p, 1, memo)->v), kGrey);
  EXPECT_EQ(std::get<Mask>(t.g.eval(post, 8, t.p, 1, memo)->v), Mask(24, 0));  // past the outputs
  // Three groups use ports 0 to 5. Past them, parity still decides the type: even port 8 gives an
  // empty mask and odd port 11 gives grey.
  EXPECT_EQ(std::get<Color>(t.g.eval(post, 10 + 1, t.p, 1, memo)->v), kGrey);
}

TEST(PosterizeGroups, ThumbnailSizes) {
  // The longer side is scaled down to the limit and the shorter one is kept at 1 or more: 1 × 1000
  // at limit 256 would give a width of 0.256. A picture that already fits, such as 50 × 40, is not
  // enlarged.
  EXPECT_EQ(nodes::thumbnail_size(1, 1000, 256.0f), (std::pair<uint32_t, uint32_t>{1, 256}));
  EXPECT_EQ(nodes::thumbnail_size(1, 1000, 128.0f), (std::pair<uint32_t, uint32_t>{1, 128}));
  EXPECT_EQ(nodes::thumbnail_size(1000, 10, 96.0f), (std::pair<uint32_t, uint32_t>{96, 1}));
  EXPECT_EQ(nodes::thumbnail_size(50, 40, 96.0f), (std::pair<uint32_t, uint32_t>{50, 40}));
  const auto img = picture(1, 1000, [](uint32_t, uint32_t y) { return y < 500 ? Color{0, 0, 0} : Color{255, 255, 255}; });
  const auto groups = nodes::posterize_groups(*img, 2, 0);
  ASSERT_EQ(groups.size(), 2u);
  const nodes::PosterizePreview prev = nodes::posterize_preview(*img, groups);
  EXPECT_EQ(prev.image.width, 1u);
  // The 1000 rows come down to 128, the same result as `thumbnail_size` with the limit 128 above.
  EXPECT_EQ(prev.image.height, 128u);
  EXPECT_EQ(prev.colors.size(), 2u);
}

}  // namespace
}  // namespace quarrend::core
