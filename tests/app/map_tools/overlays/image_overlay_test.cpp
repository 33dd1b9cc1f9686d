// Image overlays: their corners on the 2D map, the quad's opacity, and the upload's reduction.
#include "app/map_tools/overlays/image_overlay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "support/recording_painter.hpp"

namespace quarrend::app {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

ImageOverlay picture(uint32_t w, uint32_t h, float rot) {
  ImageOverlay o;
  o.image_width = w;
  o.image_height = h;
  o.placement.cx = 50;
  o.placement.cz = 20;
  o.placement.sx = 2;
  o.placement.sz = 1;
  o.placement.rot = rot;
  return o;
}

TEST(ImageOverlayCorners, PlaceThePictureTurnedAboutItsCentre) {
  struct Case {
    const char* name;
    float rot;
    std::array<ImVec2, 4> cells;  // the corners in map cells
  };
  // A 10 × 4 picture, 2 cells per pixel across and 1 down: 20 × 4 cells around (50, 20).
  const Case cases[] = {
      {"unturned", 0.0f, {{{40, 18}, {60, 18}, {60, 22}, {40, 22}}}},
      {"quarter turn", kPi / 2, {{{52, 10}, {52, 30}, {48, 30}, {48, 10}}}},
      {"half turn", kPi, {{{60, 22}, {40, 22}, {40, 18}, {60, 18}}}},
      {"minus a quarter", -kPi / 2, {{{48, 30}, {48, 10}, {52, 10}, {52, 30}}}},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), {{{40, 18}, {60, 18}, {60, 22}, {40, 22}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::array<ImVec2, 4> got = picture(10, 4, c.rot).corners(100, 30, 3);
    for (size_t i = 0; i < 4; ++i) {
      // Quarter turns are exact: no cos(π/2) residue moves a corner.
      EXPECT_EQ(got[i].x, 100 + c.cells[i].x * 3) << i;
      EXPECT_EQ(got[i].y, 30 + c.cells[i].y * 3) << i;
    }
  }
  // Off the quarter turns the rotation is computed.
  const std::array<ImVec2, 4> tilted = picture(10, 4, 0.3f).corners(0, 0, 1);
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  EXPECT_NEAR(tilted[0].x, 50 + c * -10 - s * -2, 1e-4);
  EXPECT_NEAR(tilted[0].y, 20 + s * -10 + c * -2, 1e-4);
}

TEST(ImageOverlayPaint, OpacityBecomesAPremultipliedWhiteTint) {
  struct Case {
    float opacity;
    uint32_t alpha;
  };
  const Case cases[] = {{1.0f, 255}, {0.5f, 128}, {0.0f, 0}, {1.5f, 255}, {-1.0f, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 0}};
  const std::array<ImVec2, 4> quad{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}};
  for (const Case& c : cases) {
    test::RecordingPainter p;
    overlay::paint_quad(p, ImTextureID{}, quad, c.opacity);
    ASSERT_EQ(p.calls.size(), 1u);
    EXPECT_EQ(p.calls[0].kind, test::PaintCall::Kind::ImageQuad);
    EXPECT_EQ(p.calls[0].colour, IM_COL32(c.alpha, c.alpha, c.alpha, c.alpha)) << c.opacity;
    EXPECT_EQ(p.calls[0].points[2].x, 4.0f);
  }
}

TEST(ImageOverlayUpload, ReducesAPictureLargerThanTheLimitAtItsAspect) {
  const std::unique_ptr<render::UiTextureStore> store = render::make_null_texture_store();
  const core::image::Rgba8Image wide{40, 10, std::vector<uint8_t>(40 * 10 * 4, 200)};
  struct Case {
    uint32_t limit, width, height;
  };
  for (const Case c : {Case{64, 40, 10}, Case{40, 40, 10}, Case{8, 8, 2}, Case{2, 2, 1}}) {
    const Result<render::UiTexture> t = overlay::upload(*store, "overlay:wide", wide, c.limit);
    ASSERT_TRUE(t) << c.limit;
    EXPECT_EQ(t->width, c.width) << c.limit;
    EXPECT_EQ(t->height, c.height) << c.limit;
  }
  EXPECT_EQ(store->size(), 1u) << "one name, one texture, replaced";
}

}  // namespace
}  // namespace quarrend::app
