// The PNG of a large picture encoded in bands on the pool: whatever the band size, libpng reads
// back every pixel (its checksums of the chunks and of the joined stream included), the file is
// no larger than libpng's own by more than the bands' fresh starts, and the whole-picture encoders
// take this path for large pictures.
#include "io/image/png_parallel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "io/image/decode.hpp"
#include "io/image/png.hpp"
#include "core/platform/file.hpp"

namespace quarrend::io::image {
namespace {

// Smooth with noise, as terrain is: every filter wins somewhere.
Grey16Image terrain_grey(uint32_t w, uint32_t h) {
  Grey16Image image{w, h, std::vector<uint16_t>(size_t{w} * h)};
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      image.pixels[size_t{y} * w + x] = static_cast<uint16_t>(x * 97 + y * 31 + (seed >> 28));
    }
  }
  return image;
}

std::vector<uint8_t> noisy_bytes(size_t n) {
  std::vector<uint8_t> out(n);
  uint32_t seed = 99;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    out[i] = static_cast<uint8_t>((i % 7) * 30 + (seed >> 29));
  }
  return out;
}

TEST(PngBands, EveryBandSizeReadsBackToThePicture) {
  const Grey16Image grey = terrain_grey(37, 23);
  const std::vector<uint8_t> rgb = noisy_bytes(size_t{19} * 11 * 3);
  const std::vector<uint8_t> rgba = noisy_bytes(size_t{13} * 17 * 4);
  for (const size_t band : {size_t{1}, size_t{80}, size_t{300}, size_t{1} << 20}) {
    SCOPED_TRACE(band);
    Result<Bytes> g = detail::encode_png_in_bands(
        {37, 23, 16, 0, 37 * 2, reinterpret_cast<const uint8_t*>(grey.pixels.data())}, band);
    ASSERT_TRUE(g.has_value()) << g.error().to_string();
    Result<Grey16Image> g_back = decode_grey16(*g);
    ASSERT_TRUE(g_back.has_value()) << g_back.error().to_string();
    EXPECT_EQ(g_back->pixels, grey.pixels);

    Result<Bytes> c = detail::encode_png_in_bands({19, 11, 8, 2, 19 * 3, rgb.data()}, band);
    ASSERT_TRUE(c.has_value());
    Result<Rgba8Image> c_back = decode_rgba8(*c);
    ASSERT_TRUE(c_back.has_value()) << c_back.error().to_string();
    for (size_t i = 0; i < size_t{19} * 11; ++i) {
      ASSERT_EQ(std::memcmp(&c_back->pixels[i * 4], &rgb[i * 3], 3), 0) << "pixel " << i;
      ASSERT_EQ(c_back->pixels[i * 4 + 3], 255);
    }

    Result<Bytes> a = detail::encode_png_in_bands({13, 17, 8, 6, 13 * 4, rgba.data()}, band);
    ASSERT_TRUE(a.has_value());
    Result<Rgba8Image> a_back = decode_rgba8(*a);
    ASSERT_TRUE(a_back.has_value()) << a_back.error().to_string();
    EXPECT_EQ(a_back->pixels, rgba);
  }
}

TEST(PngBands, ABrokenChecksumIsNoPicture) {
  const Grey16Image grey = terrain_grey(64, 40);
  Result<Bytes> png = detail::encode_png_in_bands(
      {64, 40, 16, 0, 128, reinterpret_cast<const uint8_t*>(grey.pixels.data())}, 1000);
  ASSERT_TRUE(png.has_value());
  // The stream's checksum sits before the last data chunk's CRC and the end chunk.
  Bytes broken = *png;
  broken[broken.size() - 12 - 4 - 1] ^= 0x5a;
  EXPECT_FALSE(decode_grey16(broken).has_value()) << "a wrong checksum must not pass unseen";
}

TEST(PngBands, ALargePictureGoesThroughTheBandsAndStaysNearLibpngsSize) {
  // 1024 × 2048 grey16: 4 MiB of samples, the size from which the encoder splits the work.
  const Grey16Image grey = terrain_grey(1024, 2048);
  Result<Bytes> whole = encode_png_grey16(grey);
  ASSERT_TRUE(whole.has_value());
  Result<Bytes> banded = detail::encode_png_in_bands(
      {1024, 2048, 16, 0, 2048, reinterpret_cast<const uint8_t*>(grey.pixels.data())});
  ASSERT_TRUE(banded.has_value());
  EXPECT_EQ(*whole, *banded) << "the whole-picture encoder takes the banded path";
  Result<Grey16Image> back = decode_grey16(*whole);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->pixels, grey.pixels);

  // libpng's own stream of a picture just under the threshold, against the bands' of the same rows.
  const Grey16Image smaller = terrain_grey(1024, 2047);
  Result<Bytes> by_libpng = encode_png_grey16(smaller);
  Result<Bytes> in_bands = detail::encode_png_in_bands(
      {1024, 2047, 16, 0, 2048, reinterpret_cast<const uint8_t*>(smaller.pixels.data())});
  ASSERT_TRUE(by_libpng.has_value() && in_bands.has_value());
  EXPECT_LT(in_bands->size(), by_libpng->size() * 21 / 20) << "bands cost at most a twentieth more";
}

// Runs of any length (one row, a band and a bit, all at once) give the bytes of the whole picture.
TEST(PngBands, RowsAddedInRunsGiveTheWholePicturesBytes) {
  const uint32_t w = 29, h = 41;
  const std::vector<uint8_t> rgb = noisy_bytes(size_t{w} * h * 3);
  const detail::PngRows rows{w, h, 8, 2, size_t{w} * 3, rgb.data()};
  const size_t band = 7 * (size_t{w} * 3 + 1);  // seven rows a band
  Result<Bytes> whole = detail::encode_png_in_bands(rows, band);
  ASSERT_TRUE(whole.has_value());
  for (const uint32_t run : {1u, 3u, 7u, 8u, 20u, h}) {
    SCOPED_TRACE(run);
    detail::PngBandWriter writer(rows, band);
    Bytes file = writer.header();
    for (uint32_t y = 0; y < h; y += run) {
      Result<Bytes> part = writer.add_rows(rgb.data() + size_t{y} * w * 3, std::min(run, h - y));
      ASSERT_TRUE(part.has_value());
      file.insert(file.end(), part->begin(), part->end());
    }
    const Bytes tail = writer.end();
    file.insert(file.end(), tail.begin(), tail.end());
    EXPECT_EQ(file, *whole);
  }
}

// The stream of a picture large enough for the bands writes the whole-picture encoder's file.
TEST(PngBands, AStreamOfALargePictureWritesTheWholePicturesFile) {
  const uint32_t w = 1024, h = 1400;  // 4.1 MiB of RGB rows
  const std::vector<uint8_t> rgb = noisy_bytes(size_t{w} * h * 3);
  Result<Bytes> whole = encode_png_rgb8(w, h, ByteSpan(rgb));
  ASSERT_TRUE(whole.has_value());
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "png_bands_stream_test.png";
  Result<PngRgbStream> png = PngRgbStream::create(path, w, h);
  ASSERT_TRUE(png.has_value()) << png.error().to_string();
  for (uint32_t y = 0; y < h; y += 333) {
    const uint32_t n = std::min(333u, h - y);
    ASSERT_TRUE(png->write_rows(ByteSpan(rgb.data() + size_t{y} * w * 3, size_t{n} * w * 3)).has_value());
  }
  ASSERT_TRUE(png->finish().has_value());
  Result<Bytes> written = core::read_whole_file(path, uint64_t{1} << 30);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, *whole);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace quarrend::io::image
