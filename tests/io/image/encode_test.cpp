/*
 * Writes RGB pictures to files in the format chosen by the extension, reads them back through the
 * decoder and compares size, colours and alpha. A second test covers what the encoder must refuse.
 * Both take their pixels from one gradient, whose channels behave differently enough to reveal a
 * flip or a swap.
 */
#include "io/image/encode.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "io/image/decode.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::image {
namespace {

// A 37 × 23 picture (odd sides, rows not a multiple of four bytes) of smooth gradients with a
// distinct top-left corner, so that flipped or swapped output shows.
Bytes gradient(uint32_t w, uint32_t h) {
  // Both sides must be at least 2, because w - 1 and h - 1 are divisors. Red runs from 0 to 255
  // across and green down, so the top-left pixel is (0, 0, 128) and the bottom-right (255, 255,
  // 128).
  Bytes rgb(size_t{w} * h * 3);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = rgb.data() + (size_t{y} * w + x) * 3;
      p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
      p[2] = static_cast<uint8_t>(128);
    }
  }
  return rgb;
}

TEST(EncodeRgb8, EveryFormatReadsBackAsWritten) {
  constexpr uint32_t w = 37, h = 23;
  const Bytes rgb = gradient(w, h);
  struct Case {
    const char* name;
    int tolerance;  // per channel: JPEG is lossy
  };
  // The mixed-case names check that the extension is matched without regard to case.
  const Case cases[] = {{"map.png", 0}, {"map.TIF", 0}, {"map.tiff", 0}, {"map.webp", 0}, {"map.jpg", 12},
                        {"map.JPEG", 12}};
  test::TempDir tmp;
  for (const Case& c : cases) {
    const std::filesystem::path path = tmp / c.name;
    ASSERT_THAT(write_rgb8(path, w, h, rgb), test::IsOk()) << c.name;
    auto back = decode_rgba8_file(path);
    ASSERT_THAT(back, test::IsOk()) << c.name;
    ASSERT_EQ(back->width, w) << c.name;
    ASSERT_EQ(back->height, h) << c.name;
    int worst = 0;
    for (size_t i = 0; i < size_t{w} * h; ++i) {
      EXPECT_EQ(back->pixels[i * 4 + 3], 255) << c.name;
      // Keeps the largest error of the whole picture, so a bad format gives one message instead of
      // thousands. The bytes are promoted to int before subtracting, so the difference may be
      // negative.
      for (size_t k = 0; k < 3; ++k) worst = std::max(worst, std::abs(back->pixels[i * 4 + k] - rgb[i * 3 + k]));
    }
    EXPECT_LE(worst, c.tolerance) << c.name;
  }
}

TEST(EncodeRgb8, RefusesUnknownExtensionsEmptyPicturesAndShortBuffers) {
  EXPECT_THAT(rgb_format_for("map.bmp"), test::FailsWith(ErrorKind::InvalidData));
  EXPECT_THAT(rgb_format_for("map"), test::FailsWith(ErrorKind::InvalidData));
  const Bytes rgb = gradient(4, 4);
  for (RgbFormat f : {RgbFormat::Png, RgbFormat::Jpeg, RgbFormat::Tiff, RgbFormat::Webp}) {
    EXPECT_FALSE(encode_rgb8(f, 0, 4, {}).has_value()) << static_cast<int>(f);
    EXPECT_FALSE(encode_rgb8(f, 4, 4, ByteSpan(rgb).first(rgb.size() - 1)).has_value()) << static_cast<int>(f);
  }
  // WebP allows 16383 pixels a side; this is one more.
  EXPECT_FALSE(encode_rgb8(RgbFormat::Webp, 16384, 1, Bytes(16384 * 3)).has_value()) << "past WebP's side limit";
  test::TempDir tmp;
  const Status written = write_rgb8(tmp / "map.gif", 4, 4, rgb);
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().to_string().find("map.gif"), std::string::npos) << written.error().to_string();
  // A refused write must not leave a file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(tmp / "map.gif"));
}

}  // namespace
}  // namespace quarrend::io::image
