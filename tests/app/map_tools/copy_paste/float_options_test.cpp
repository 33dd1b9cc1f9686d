// The floating content's numeric fields: what an edited field writes into the transform, and the
// box snapped to whole cells after it.
#include "app/map_tools/copy_paste/float_options.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "app/map_tools/select_tool/float_content.hpp"

namespace quarrend::app::selection {
namespace {

// A float of a w × d content centred so that its box starts on whole cells at (20, 30).
FloatState float_of(size_t w, size_t d) {
  auto data = std::make_shared<core::ClipboardData>();
  data->width = w;
  data->depth = d;
  FloatState f;
  f.data = data;
  f.transform.center_x = 20.0f + static_cast<float>(w) / 2;
  f.transform.center_z = 30.0f + static_cast<float>(d) / 2;
  return f;
}

// The corner of the rotated box: where it starts on the map.
std::pair<float, float> corner(const FloatState& f) {
  const auto [c, s] = f.transform.cos_sin();
  const float w = f.transform.scale_x * static_cast<float>(f.data->width);
  const float d = f.transform.scale_z * static_cast<float>(f.data->depth);
  const float hx = (std::fabs(c) * w + std::fabs(s) * d) / 2, hz = (std::fabs(s) * w + std::fabs(c) * d) / 2;
  return {f.transform.center_x - hx, f.transform.center_z - hz};
}

TEST(FloatOptions, AScaleNeverShrinksTheContentBelowOneCell) {
  FloatState f = float_of(10, 4);
  apply_float_edits(f, FloatFieldEdits{.x_percent = 5.0f, .z_percent = 50.0f});
  EXPECT_FLOAT_EQ(f.transform.scale_x, 0.1f) << "one cell, not half of one";
  EXPECT_FLOAT_EQ(f.transform.scale_z, 0.5f);
  apply_float_edits(f, FloatFieldEdits{.h_percent = 0.5f});
  EXPECT_FLOAT_EQ(f.transform.height_scale, 0.005f) << "the height scale has no lower bound of its own";
}

TEST(FloatOptions, TypedRotationsKeepTheBoxOnWholeCells) {
  struct Case {
    float degrees;
    float width, depth;  // of the rotated box; 0 when not a quarter turn
  };
  for (const Case& c : {Case{90.0f, 4.0f, 10.0f}, Case{180.0f, 10.0f, 4.0f}, Case{45.0f, 0.0f, 0.0f}, Case{-30.0f, 0.0f, 0.0f}}) {
    SCOPED_TRACE(c.degrees);
    FloatState f = float_of(10, 4);
    apply_float_edits(f, FloatFieldEdits{.degrees = c.degrees});
    EXPECT_FLOAT_EQ(f.transform.rotation, c.degrees * 0.017453292f);
    const auto [x, z] = corner(f);
    EXPECT_NEAR(x, std::round(x), 1e-4f);
    EXPECT_NEAR(z, std::round(z), 1e-4f);
    if (c.width > 0) {
      EXPECT_FLOAT_EQ(2 * (f.transform.center_x - x), c.width);
      EXPECT_FLOAT_EQ(2 * (f.transform.center_z - z), c.depth);
    }
  }
}

TEST(FloatOptions, TheElevationIsStoredInWholeBlocksAndNoEditChangesNothing) {
  FloatState f = float_of(10, 4);
  f.transform.center_x = 25.3f;  // off the grid: only an edit snaps it
  apply_float_edits(f, FloatFieldEdits{});
  EXPECT_EQ(f.transform.center_x, 25.3f);
  apply_float_edits(f, FloatFieldEdits{.elevation = 2.6f});
  EXPECT_EQ(f.transform.lift, 3.0f);
  EXPECT_EQ(f.transform.center_x, 25.0f) << "snapped with the edit";
  apply_float_edits(f, FloatFieldEdits{.elevation = -2.5f});
  EXPECT_EQ(f.transform.lift, -3.0f) << "halves away from zero";
}

}  // namespace
}  // namespace quarrend::app::selection
