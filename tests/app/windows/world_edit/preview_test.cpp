#include "app/windows/world_edit/preview.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/result_matchers.hpp"

namespace quarrend::app {
namespace {

using files::FrameDrag;
using files::FrameEdges;
using files::FrameValues;
using files::ScreenRect;
using test::IsOk;

core::TerrainProject project_of(uint64_t w, uint64_t d) {
  auto p = core::TerrainProject::new_flat(w, d);
  EXPECT_THAT(p, IsOk());
  return std::move(*p);
}

TEST(WorldEditPreview, SamplesAtMost512CellsASide) {
  struct Case {
    uint64_t w, d, cols, rows;
  };
  for (const Case& c : {Case{2048, 1024, 512, 256}, Case{100, 3000, 17, 512}, Case{1, 1, 1, 1}, Case{300, 20, 300, 20}}) {
    const WorldEditPreview p = WorldEditPreview::sample(project_of(c.w, c.d));
    EXPECT_EQ(p.cols, c.cols) << c.w << "×" << c.d;
    EXPECT_EQ(p.rows, c.rows) << c.w << "×" << c.d;
    EXPECT_EQ(p.samples.size(), c.cols * c.rows);
    EXPECT_FALSE(p.texture);
    EXPECT_FALSE(p.key);
  }
}

TEST(WorldEditPreview, TakesTheNearestCellAndSkipsNanInItsRange) {
  core::TerrainProject project = project_of(1024, 2);
  project.set_height_at(4, 10.0f);     // sampled: column 2 at step 2
  project.set_height_at(5, 99.0f);     // skipped by the step
  project.set_height_at(6, std::nanf(""));
  project.set_height_at(1024 + 8, -3.0f);
  const WorldEditPreview p = WorldEditPreview::sample(project);
  ASSERT_EQ(p.cols, 512u);
  ASSERT_EQ(p.rows, 1u);
  EXPECT_EQ(p.samples[2], 10.0f);
  EXPECT_TRUE(std::isnan(p.samples[3]));
  EXPECT_EQ(p.low, 10.0f);
  EXPECT_EQ(p.high, 64.0f);
}

// A store that counts the uploads it is asked for.
class CountingStore : public render::UiTextureStore {
 public:
  int uploads = 0;
  ~CountingStore() override { release_all(); }

 private:
  uint32_t max_side() const override { return 16384; }
  Result<std::uintptr_t> upload(std::uintptr_t existing, uint32_t, uint32_t, std::span<const uint8_t>,
                                render::TextureFilter) override {
    ++uploads;
    return existing != 0 ? existing : std::uintptr_t{7};
  }
  void destroy(std::uintptr_t) override {}
};

TEST(WorldEditPreview, RecoloursOnlyWhenTheKeyChanges) {
  WorldEditPreview p = WorldEditPreview::sample(project_of(64, 32));
  CountingStore store;
  const uint64_t a = preview_key(0, -64, 320, 62), b = preview_key(5, -64, 320, 62);
  ASSERT_THAT(p.texture_for(store, a), IsOk());
  EXPECT_EQ(store.uploads, 2);  // the black texture, then its colours
  ASSERT_THAT(p.texture_for(store, a), IsOk());
  EXPECT_EQ(store.uploads, 2);
  auto t = p.texture_for(store, b);
  ASSERT_THAT(t, IsOk());
  EXPECT_EQ(store.uploads, 3);
  EXPECT_EQ(t->width, 64u);
  EXPECT_EQ(t->height, 32u);
  EXPECT_EQ(p.key, b);
}

TEST(PreviewKey, PacksFourSignedValues) {
  EXPECT_EQ(preview_key(-1, 0, 0, 0), 0xFFFFu);
  EXPECT_EQ(preview_key(0, -64, 320, 62), (uint64_t{62} << 48) | (uint64_t{320} << 32) | (uint64_t{0xFFC0} << 16));
}

TEST(ColourPreview, TintsOnlyWhereTheShiftedGroundIsUnderWater) {
  WorldEditPreview p;
  p.cols = 3;
  p.rows = 1;
  p.samples = {0.0f, 50.0f, 100.0f};
  p.low = 0;
  p.high = 100;
  // Offset +20, bounds 0..100, water at 60: the first cell (20) lies 40 blocks deep, the second
  // (70) and third (clamped to 100) stay dry and plain grey.
  const auto image = colour_preview(p, preview_key(20, 0, 100, 60));
  const theme::Color32 deep = files::water_tint({0, 0, 0, 255}, 40);
  EXPECT_EQ((std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + 4)),
            (std::vector<uint8_t>{deep.r, deep.g, deep.b, 255}));
  EXPECT_EQ((std::vector<uint8_t>(image.pixels.begin() + 4, image.pixels.end())),
            (std::vector<uint8_t>{127, 127, 127, 255, 255, 255, 255, 255}));
}

TEST(WaterTint, DeepensWithDepthAndNeverPassesEightyPercent) {
  const theme::Color32 white{255, 255, 255, 255}, black{0, 0, 0, 255}, grey{128, 128, 128, 255};
  struct Case {
    theme::Color32 colour;
    float depth;
    theme::Color32 want;
  };
  // Deep water in sRGB: 0.8 × (0.06, 0.18, 0.38) linear over black gives (62, 106, 150).
  const std::vector<Case> cases = {
      {grey, 0.0f, grey},
      {grey, -12.0f, grey},
      {grey, std::nanf(""), grey},
      {black, 30.0f, {62, 106, 150, 255}},
      {black, 500.0f, {62, 106, 150, 255}},
      {white, 500.0f, {136, 158, 188, 255}},
  };
  for (const Case& c : cases) {
    const theme::Color32 got = files::water_tint(c.colour, c.depth);
    EXPECT_EQ(got, c.want) << c.depth << " got " << int(got.r) << "," << int(got.g) << "," << int(got.b);
  }
  // Shallow water is lighter and more transparent than deep water over the same ground.
  const theme::Color32 shallow = files::water_tint(white, 2.0f);
  EXPECT_GT(shallow.r, files::water_tint(white, 30.0f).r);
  EXPECT_GT(shallow.b, shallow.r);
}

TEST(VeilBands, DarkenOnlyOutsideTheFrame) {
  const ScreenRect r{0, 0, 100, 100};
  struct Case {
    const char* what;
    ScreenRect frame;
    std::vector<ScreenRect> bands;
  };
  const std::vector<Case> cases = {
      {"inside", {20, 30, 60, 70}, {{0, 0, 100, 30}, {0, 70, 100, 100}, {0, 30, 20, 70}, {60, 30, 100, 70}}},
      {"covering", {-10, -10, 110, 110}, {}},
      {"exactly", {0, 0, 100, 100}, {}},
      {"outside to the right", {150, 0, 200, 100}, {{0, 0, 100, 100}}},
      {"overhanging the top left", {-50, -50, 40, 40}, {{0, 40, 100, 100}, {40, 0, 100, 40}}},
  };
  for (const Case& c : cases) EXPECT_EQ(files::veil_bands(r, c.frame), c.bands) << c.what;
}

TEST(FrameHit, GrabsEdgesWithinSixPointsAndTheInside) {
  const ScreenRect f{100, 100, 200, 150};
  struct Case {
    ImVec2 p;
    std::optional<FrameEdges> edges;
  };
  const std::vector<Case> cases = {
      {{150, 125}, FrameEdges{}},
      {{95, 125}, FrameEdges{true, false, false, false}},
      {{105, 125}, FrameEdges{true, false, false, false}},
      {{94, 125}, std::nullopt},
      {{204, 154}, FrameEdges{false, true, false, true}},
      {{101, 99}, FrameEdges{true, false, true, false}},
      {{150, 300}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(files::frame_hit(f, c.p), c.edges) << c.p.x << "," << c.p.y;
}

TEST(DraggedFrame, MovesBySixteenAndResizesBySteps) {
  FrameDrag drag;
  drag.start = {0, 0, 2048, 1024};
  drag.press = {100, 100};
  drag.layout.scale = 0.5f;  // two cells a point
  struct Case {
    const char* what;
    FrameEdges edges;
    ImVec2 q;
    FrameValues want;
  };
  const std::vector<Case> cases = {
      {"move by 16s", {}, {111, 93}, {16, -16, 2048, 1024}},
      {"move less than half a step", {}, {103, 100}, {0, 0, 2048, 1024}},
      {"left edge keeps the right", {true, false, false, false}, {356, 100}, {512, 0, 1536, 1024}},
      {"left edge past the right", {true, false, false, false}, {2000, 100}, {1536, 0, 512, 1024}},
      {"right edge", {false, true, false, false}, {612, 100}, {0, 0, 3072, 1024}},
      {"right edge never below the step", {false, true, false, false}, {-5000, 100}, {0, 0, 512, 1024}},
      {"right edge never past 65536", {false, true, false, false}, {1e9f, 100}, {0, 0, 65536, 1024}},
      {"corner", {false, true, false, true}, {356, 356}, {0, 0, 2560, 1536}},
      {"top edge", {false, false, true, false}, {100, -156}, {0, -512, 2048, 1536}},
  };
  for (const Case& c : cases) {
    drag.edges = c.edges;
    EXPECT_EQ(files::dragged_frame(drag, c.q, 512), c.want) << c.what;
  }
}

TEST(FitCanvas, ShowsTheMapAndAFrameBeyondItWhole) {
  // A 1000 × 500 map and a 200 × 100 frame at (−100, 0) in a 600 × 300 canvas: the view starts
  // 100 cells left of the map, 1100 cells across, so the scale is 600 / 1100.
  const ScreenRect inner{10, 20, 610, 320};
  const files::CanvasLayout v = files::fit_canvas(inner, FrameValues{-100, 0, 200, 100}, 1000, 500);
  EXPECT_FLOAT_EQ(v.low_x, -100);
  EXPECT_FLOAT_EQ(v.low_z, 0);
  EXPECT_FLOAT_EQ(v.scale, 600.0f / 1100.0f);
  EXPECT_FLOAT_EQ(v.origin_x, 10);
  const float map_left = (0 - v.low_x) * v.scale + v.origin_x;
  EXPECT_GT(map_left, inner.left) << "the map moves right to make room for the frame";
  const float map_bottom = (500 - v.low_z) * v.scale + v.origin_y;
  EXPECT_LE(map_bottom, inner.bottom + 1e-3f);
  // Inside the map the frame changes nothing: the map fills the canvas's width.
  const files::CanvasLayout inside = files::fit_canvas(inner, FrameValues{16, 16, 64, 64}, 1000, 500);
  EXPECT_FLOAT_EQ(inside.low_x, 0);
  EXPECT_FLOAT_EQ(inside.scale, 0.6f);
}

}  // namespace
}  // namespace quarrend::app
