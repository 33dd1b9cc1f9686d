/*
 * Tests the PNG encoder, the row stream and the decoder against one another and against files made
 * independently of the encoder. libpng_fixture drives libpng directly for palettes, interlacing
 * and low bit depths, while png_header assembles chunks by hand so that a header can declare sizes
 * with no data behind it. The stream tests compare files byte for byte with the encoder that takes
 * the whole picture, and also check the temporary file beside the target.
 */
#include "io/image/png.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <filesystem>

#include "core/platform/file.hpp"
#include "io/image/decode.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::image {
namespace {

// ---- A fixture writer over libpng's full interface, for layouts our encoder does not make ----

struct PngSpec {
  uint32_t width, height;
  int bit_depth, colour_type;
  bool interlaced;
  Bytes raw;                        // rows as PNG stores them (16-bit samples big-endian)
  std::vector<png_color> palette;
  std::vector<uint8_t> alpha;       // tRNS entries for a palette
};

// libpng requires that an error handler does not return; this one jumps back to the setjmp in
// write_rows.
void fixture_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void fixture_write(png_structp png, png_bytep d, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), d, d + n);
}
void fixture_flush(png_structp) {}

// Returns false if libpng reports an error while writing. The jump skips destructors, so no object
// that needs one may be created in this function; that is why the spec comes in by pointer and the
// output buffer lives in the caller.
bool write_rows(png_structp png, png_infop info, const PngSpec* s) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, s->width, s->height, s->bit_depth, s->colour_type,
               s->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s->palette.empty()) png_set_PLTE(png, info, s->palette.data(), static_cast<int>(s->palette.size()));
  if (!s->alpha.empty()) png_set_tRNS(png, info, s->alpha.data(), static_cast<int>(s->alpha.size()), nullptr);
  png_write_info(png, info);
  // Bytes per row, derived from the data, so raw must hold whole rows. It also works below 8 bits:
  // two 1-bit pixels take one byte.
  const size_t row = s->raw.size() / s->height;
  // Gives 7 passes for Adam7 and 1 otherwise. Every pass is handed all the full rows, and libpng
  // picks out the pixels that belong to it.
  const int passes = png_set_interlace_handling(png);
  for (int p = 0; p < passes; ++p) {
    for (uint32_t y = 0; y < s->height; ++y) png_write_row(png, s->raw.data() + y * row);
  }
  png_write_end(png, nullptr);
  return true;
}

Bytes libpng_fixture(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fixture_error, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, fixture_write, fixture_flush);
  const bool written = write_rows(png, info, &spec);
  // Freed before the result is checked, so a failed write does not leak the structs.
  png_destroy_write_struct(&png, &info);
  EXPECT_TRUE(written);
  return out;
}

// Appends one chunk: length, type, data and checksum, with the numbers big-endian. The length
// counts the data alone, while the checksum covers type and data, which is why start is taken
// after the length bytes.
void put_chunk(Bytes& out, const char* type, const Bytes& data) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(n >> s));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uint32_t crc = static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(crc >> s));
}

// Signature, IHDR (width, height, depth 8, colour type 6 = RGBA), then an empty IDAT and IEND:
// the header a decoder must judge before any image data.
Bytes png_header(uint32_t width, uint32_t height) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  for (uint32_t v : {width, height}) {
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<uint8_t>(v >> s));
  }
  // Bit depth, colour type, then compression, filter and interlace methods. With the two sizes
  // this makes the 13 bytes of IHDR, so the header ends at byte 8 + 4 + 4 + 13 + 4 = 33.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  put_chunk(out, "IHDR", ihdr);
  put_chunk(out, "IDAT", {});
  put_chunk(out, "IEND", {});
  return out;
}

// Bytes step by 37 modulo 256: 11, 48, 85, 122 for the first pixel. As 37 is odd, no value repeats
// within 256 bytes, so shifted or swapped data shows. Alpha varies as well.
Rgba8Image rgba_pattern(uint32_t w, uint32_t h) {
  Rgba8Image img{w, h, {}};
  for (uint32_t i = 0; i < w * h * 4; ++i) img.pixels.push_back(static_cast<uint8_t>(i * 37 + 11));
  return img;
}

// ---- Encoding round trips ----

TEST(Png, Rgba8RoundTrips) {
  const Rgba8Image img = rgba_pattern(5, 3);
  auto png = encode_png_rgba8(img);
  ASSERT_TRUE(png.has_value()) << png.error().to_string();
  auto back = decode_rgba8(*png);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, img);
}

TEST(Png, Rgb8DecodesOpaque) {
  const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7};
  auto png = encode_png_rgb8(2, 2, rgb);
  ASSERT_TRUE(png.has_value());
  auto back = decode_rgba8(*png);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->pixels, (Bytes{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 8, 7, 255}));
}

TEST(Png, Grey16RoundTripsThroughAFileWithFullPrecision) {
  test::TempDir tmp;
  const Grey16Image img{3, 2, {0, 1, 257, 12345, 65534, 65535}};
  ASSERT_TRUE(write_png_grey16(tmp / "h.png", img).has_value());
  // The writer goes through a temporary file beside the target, which must be gone once the write
  // has succeeded.
  EXPECT_FALSE(std::filesystem::exists(core::temp_path_for(tmp / "h.png")));
  auto back = decode_grey16_file(tmp / "h.png");
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, img);
  // The same file as RGBA8: 16-bit samples scaled to 8 bits, rounded.
  auto rgba = decode_rgba8_file(tmp / "h.png");
  ASSERT_TRUE(rgba.has_value());
  EXPECT_EQ(rgba->pixels[3 * 4], 48);  // 12345 * 255 / 65535 = 48.03
  EXPECT_EQ(rgba->pixels[5 * 4], 255);
}

TEST(Png, EncodingRefusesABufferOfTheWrongLength) {
  // A 2 × 2 RGB picture needs 12 bytes, so this is one short; the grey picture below has 3 of its
  // 4 samples.
  EXPECT_FALSE(encode_png_rgb8(2, 2, Bytes(11)).has_value());
  EXPECT_FALSE(encode_png_rgba8(Rgba8Image{0, 0, {}}).has_value());
  EXPECT_FALSE(encode_png_grey16(Grey16Image{2, 2, {1, 2, 3}}).has_value());
}

// ---- Streaming in bands ----

Bytes rgb_pattern(uint32_t w, uint32_t h) {
  Bytes rgb(size_t{w} * h * 3);
  // The i / 7 term breaks the 256-byte period that i * 37 would have alone, so rows taken from the
  // wrong offset are noticed.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 37 + i / 7);
  return rgb;
}

// However the rows are cut into bands, the file is the whole picture's encoding, and no temporary
// file is left beside it.
TEST(PngStream, BandsOfAnySizeWriteTheWholePicturesFile) {
  test::TempDir tmp;
  const uint32_t w = 7, h = 10;
  const Bytes rgb = rgb_pattern(w, h);
  const Bytes whole = *encode_png_rgb8(w, h, rgb);
  // Each list adds up to the 10 rows. The last one contains a band of 0 rows, which must be
  // accepted and change nothing.
  for (const std::vector<uint32_t>& bands : {std::vector<uint32_t>{10}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {3, 0, 6, 1}}) {
    // The same path serves every list, so the later streams also replace an existing file.
    const std::filesystem::path path = tmp / "bands.png";
    auto png = PngRgbStream::create(path, w, h);
    ASSERT_TRUE(png.has_value()) << png.error().to_string();
    size_t row = 0;
    for (const uint32_t n : bands) {
      ASSERT_TRUE(png->write_rows(ByteSpan(rgb).subspan(row * w * 3, size_t{n} * w * 3)).has_value());
      row += n;
    }
    // finish() accepts a stream only when the count of rows has reached the height, as the "ended
    // early" case below shows.
    EXPECT_EQ(png->rows_written(), h);
    ASSERT_TRUE(png->finish().has_value());
    EXPECT_EQ(test::read_file(path), std::string(whole.begin(), whole.end())) << bands.size() << " bands";
    EXPECT_FALSE(std::filesystem::exists(core::temp_path_for(path)));
  }
}

// Rows that are not whole, rows past the picture's end and a picture ended early are refused; a
// stream that failed or was dropped unfinished leaves the file it would replace as it was and
// removes its temporary file.
TEST(PngStream, AStreamThatFailsOrIsDroppedLeavesTheOldFile) {
  test::TempDir tmp;
  const std::filesystem::path path = tmp / "map.png";
  test::write_file(path, "old");
  const Bytes rows = rgb_pattern(4, 4);  // a row more than the picture has
  struct Case {
    const char* name;
    std::vector<size_t> writes;  // bytes per write_rows call
    bool finish;
    const char* error;  // the failing call's message; empty: the stream is dropped unfinished
  };
  // A row of 4 RGB pixels is 12 bytes and the picture has 3 rows. After 24 bytes one row is left,
  // so another 24 are refused; 5 bytes are refused as less than a row with 2 rows left.
  const Case cases[] = {
      {"part of a row", {12, 5}, false, "5 bytes are not whole rows of 12 within the 2 rows left"},
      {"past the end", {24, 24}, false, "24 bytes are not whole rows of 12 within the 1 rows left"},
      {"ended early", {24}, true, "2 of 3 rows written"},
      {"dropped", {24}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The stream lives in this inner block so that its destructor has run before the old file
      // and the temporary file are checked below.
      auto png = PngRgbStream::create(path, 4, 3);
      ASSERT_TRUE(png.has_value());
      EXPECT_TRUE(std::filesystem::exists(core::temp_path_for(path)));
      std::string failure;
      for (const size_t n : c.writes) {
        // Each call passes the first n bytes of the buffer again; just the lengths matter here,
        // since none of these streams is completed.
        const Status s = png->write_rows(ByteSpan(rows).first(n));
        if (!s) failure = s.error().to_string();
      }
      if (c.finish) {
        const Status s = png->finish();
        if (!s) failure = s.error().to_string();
      }
      if (*c.error) {
        EXPECT_NE(failure.find(c.error), std::string::npos) << failure;
        EXPECT_NE(failure.find(path.string()), std::string::npos) << failure;
        // An error is final: finish() fails too, even where the rows accepted earlier were valid.
        EXPECT_FALSE(png->finish().has_value()) << "a failed stream takes nothing more";
      } else {
        EXPECT_EQ(failure, "");
      }
    }
    EXPECT_EQ(test::read_file(path), "old");
    EXPECT_FALSE(std::filesystem::exists(core::temp_path_for(path)));
  }
  // An empty picture and a directory that does not exist are refused at creation, before any rows
  // are given.
  EXPECT_FALSE(PngRgbStream::create(tmp / "empty.png", 0, 3).has_value());
  EXPECT_FALSE(PngRgbStream::create(tmp / "no" / "such.png", 4, 3).has_value());
}

// ---- Decoding the layouts PNG allows ----

TEST(Png, DecodesEveryColourTypeToRgba8AndGrey16) {
  struct Case {
    const char* name;
    PngSpec spec;
    Bytes rgba;                   // expected RGBA8 of the 2 × 1 picture
    std::vector<uint16_t> grey;   // expected grey16
  };
  // Raw rows are as PNG stores them: 0x40 holds the 1-bit pixels 0 and 1, and 0x30, 0x39 is 12345.
  // Narrowing rounds 12345 to 48 and 258 to 1, while widening multiplies by 257, so 200 becomes
  // 51400. Grey output drops alpha. In the palette case index 1 comes first, giving (200, 100, 50)
  // with alpha 128.
  const Case cases[] = {
      {"grey 8", {2, 1, 8, PNG_COLOR_TYPE_GRAY, false, {0, 200}, {}, {}},
       {0, 0, 0, 255, 200, 200, 200, 255}, {0, 200 * 257}},
      {"grey 1", {2, 1, 1, PNG_COLOR_TYPE_GRAY, false, {0x40}, {}, {}},
       {0, 0, 0, 255, 255, 255, 255, 255}, {0, 65535}},
      {"grey 16", {2, 1, 16, PNG_COLOR_TYPE_GRAY, false, {0x30, 0x39, 0xff, 0xff}, {}, {}},
       {48, 48, 48, 255, 255, 255, 255, 255}, {12345, 65535}},
      {"grey+alpha 8", {2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, {10, 20, 30, 40}, {}, {}},
       {10, 10, 10, 20, 30, 30, 30, 40}, {10 * 257, 30 * 257}},
      {"rgb 16 grey levels", {2, 1, 16, PNG_COLOR_TYPE_RGB, false, {1, 2, 1, 2, 1, 2, 0, 0, 0, 0, 0, 0}, {}, {}},
       {1, 1, 1, 255, 0, 0, 0, 255}, {258, 0}},
      {"palette with tRNS", {2, 1, 8, PNG_COLOR_TYPE_PALETTE, false, {1, 0}, {{1, 2, 3}, {200, 100, 50}}, {0, 128}},
       {200, 100, 50, 128, 1, 2, 3, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes png = libpng_fixture(c.spec);
    auto rgba = decode_rgba8(png);
    ASSERT_TRUE(rgba.has_value()) << rgba.error().to_string();
    EXPECT_EQ(rgba->pixels, c.rgba);
    // The palette entry has no grey expectation, so just its RGBA result is compared.
    if (c.grey.empty()) continue;
    auto grey = decode_grey16(png);
    ASSERT_TRUE(grey.has_value()) << grey.error().to_string();
    EXPECT_EQ(grey->pixels, c.grey);
  }
}

TEST(Png, InterlacedPicturesDecodeLikeProgressiveOnes) {
  // 9 × 7 is large enough for all seven Adam7 passes to hold pixels, and its sides are not
  // multiples of the 8 × 8 pattern, so partial blocks at the edges are covered.
  const Rgba8Image img = rgba_pattern(9, 7);
  const Bytes png = libpng_fixture({9, 7, 8, PNG_COLOR_TYPE_RGBA, true, img.pixels, {}, {}});
  auto back = decode_rgba8(png);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, img);
}

TEST(Png, ColourReducesToLuminanceWithSixteenBitPrecision) {
  // 16-bit RGB (1000, 2000, 3000): luminance about 1858, unreachable from 8-bit data.
  const Bytes raw = {0x03, 0xe8, 0x07, 0xd0, 0x0b, 0xb8};
  auto grey = decode_grey16(libpng_fixture({1, 1, 16, PNG_COLOR_TYPE_RGB, false, raw, {}, {}}));
  ASSERT_TRUE(grey.has_value());
  // An 8-bit grey level widens to a multiple of 257; the nearest are 1799 and 2056, both far
  // outside the tolerance of 2.
  EXPECT_NEAR(grey->pixels[0], 1858, 2);
}

// ---- Refusals ----

TEST(Png, HugeDeclaredSizeFailsBeforeAllocating) {
  // 100000 × 100000 RGBA would need 40 GB; the refusal names the limit instead of running out.
  const Bytes png = png_header(100000, 100000);
  // Both decoders must refuse by the default limit of 2^28 pixels, which 10^10 exceeds. The header
  // is valid and the data chunk empty, so the message shows that the size was judged first.
  for (bool grey : {false, true}) {
    const Error e = grey ? decode_grey16(png).error() : decode_rgba8(png).error();
    EXPECT_EQ(e.kind(), ErrorKind::InvalidData);
    EXPECT_NE(e.to_string().find("exceed the limit of 268435456 pixels"), std::string::npos) << e.to_string();
  }
  DecodeLimits small;
  // One pixel fewer than the 5 × 3 picture has, so a limit set by the caller is seen to apply.
  small.max_pixels = 5 * 3 - 1;
  EXPECT_FALSE(decode_rgba8(*encode_png_rgba8(rgba_pattern(5, 3)), small).has_value());
}

TEST(Png, TruncatedOrCorruptDataFails) {
  const Bytes png = *encode_png_rgba8(rgba_pattern(40, 30));
  // The cuts fall after the signature, inside IHDR, right after IHDR, and in the middle of the
  // file. The last removes the 12-byte IEND chunk and one byte of the checksum before it, so
  // nearly complete data must fail as well.
  for (size_t keep : {size_t{8}, size_t{20}, size_t{33}, png.size() / 2, png.size() - 13}) {
    auto r = decode_rgba8(ByteSpan(png).first(keep));
    ASSERT_FALSE(r.has_value()) << keep;
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData);
  }
  Bytes bad_crc = png_header(4, 4);
  // Offset 32: signature 8, length and type 8, data 13, then the fourth checksum byte. Flipping
  // one bit there leaves the header fields themselves intact.
  bad_crc[8 + 8 + 13 + 3] ^= 1;  // last byte of the IHDR's CRC
  const Error e = decode_rgba8(bad_crc).error();
  EXPECT_NE(e.to_string().find("PNG: "), std::string::npos) << e.to_string();
}

}  // namespace
}  // namespace quarrend::io::image
