/*
 * Checks that the option names convert to their enum values and back, and that an unknown text
 * yields nullopt instead of a fallback value.
 */
#include "core/options/render_options.hpp"

#include <gtest/gtest.h>

namespace quarrend::core {
namespace {

TEST(RenderOptions, NamesRoundTripAndOtherTextsAreRefused) {
  for (auto v : {LodQuality::Low, LodQuality::Medium, LodQuality::High, LodQuality::Extreme}) {
    EXPECT_EQ(lod_quality_from_name(name(v)), v);
  }
  for (auto v : {ObjectRender::Color, ObjectRender::Billboard, ObjectRender::ColorBillboard}) {
    EXPECT_EQ(object_render_from_name(name(v)), v);
  }
  for (auto v : {CoverRender::Color, CoverRender::Model, CoverRender::ColorModel}) {
    EXPECT_EQ(cover_render_from_name(name(v)), v);
  }
  EXPECT_EQ(name(LodQuality::Extreme), "Extreme");
  EXPECT_EQ(name(ObjectRender::ColorBillboard), "ColorBillboard");
  // Matching is case-sensitive.
  EXPECT_EQ(lod_quality_from_name("medium"), std::nullopt);
  // Each enum accepts only its own names: "Billboard" is valid for ObjectRender but not here.
  EXPECT_EQ(cover_render_from_name("Billboard"), std::nullopt);
  EXPECT_EQ(object_render_from_name(""), std::nullopt);
}

}  // namespace
}  // namespace quarrend::core
