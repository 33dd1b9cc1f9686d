/*
 * Loads pictures as float RGBA and checks the channel values, the pixel order and the error text.
 */
#include "io/image/load_image_any.hpp"

#include <gtest/gtest.h>

#include "io/image/png.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::images {
namespace {

TEST(LoadImageAny, GivesRgbaFloatsFromTheTopLeft) {
  test::TempDir tmp;
  // Named .jpg, holding a PNG: the content decides.
  const core::image::Rgba8Image img{2, 1, {255, 0, 51, 255, 0, 102, 255, 0}};
  ASSERT_TRUE(image::write_png_rgba8(tmp / "p.jpg", img).has_value());
  auto loaded = load_image_any(tmp / "p.jpg");
  ASSERT_TRUE(loaded.has_value()) << loaded.error().to_string();
  EXPECT_EQ(loaded->width, 2u);
  EXPECT_EQ(loaded->height, 1u);
  ASSERT_EQ(loaded->pixels.size(), 2u);
  // Channels are divided by 255: 51 becomes 0.2 and 102 becomes 0.4. The second pixel keeps its
  // colour at alpha 0, so colours are not multiplied by alpha.
  EXPECT_EQ(loaded->pixels[0], (std::array<float, 4>{1.0f, 0.0f, 0.2f, 1.0f}));
  EXPECT_EQ(loaded->pixels[1], (std::array<float, 4>{0.0f, 0.4f, 1.0f, 0.0f}));
}

TEST(LoadImageAny, FailuresCarryThePath) {
  test::TempDir tmp;
  test::write_file(tmp / "notes.png", "plain text, not a picture");
  for (const char* name : {"notes.png", "missing.png"}) {
    auto r = load_image_any(tmp / name);
    ASSERT_FALSE(r.has_value());
    // Unreadable content and an absent file must give the same outer message, prefix and path
    // included.
    EXPECT_EQ(r.error().message(), "lecture image " + (tmp / name).string());
  }
}

}  // namespace
}  // namespace quarrend::io::images
