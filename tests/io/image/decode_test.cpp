/*
 * Decodes small pictures of known content in several formats and compares the pixels, then checks
 * format detection, 16-bit precision and the refusal of truncated, oversized or unknown data. The
 * fixture functions build encoded bytes in memory, through the codec libraries or by hand for BMP
 * and TGA. fixtures() pairs those bytes with the expected RGBA pixels and a tolerance, and many of
 * the tests loop over that table. A new entry there is therefore also put through the truncation
 * and pixel limit tests.
 */
#include "io/image/decode.hpp"

#include <gtest/gtest.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <gif_lib.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <cstring>
#include <string>

#include "io/image/png.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::image {
namespace {

// ---- Fixtures: 4 × 4 pictures written by the codec libraries themselves ----

// Four 2 × 2 quadrants: red, green, blue, half-transparent white.
Rgba8Image quadrants() {
  Rgba8Image img{4, 4, {}};
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      // Index of the 2 × 2 quadrant in reading order: pixel x = 3, y = 1 gives 0 * 2 + 1 = 1, the
      // green one.
      const int q = (y / 2) * 2 + x / 2;
      const uint8_t px[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};
      img.pixels.insert(img.pixels.end(), px[q], px[q] + 4);
    }
  }
  return img;
}

// Takes its picture by value, so the caller's copy keeps its alpha. Needed for the 24-bit BMP,
// which has no room for alpha and reads back as 255.
Rgba8Image opaque(Rgba8Image img) {
  for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
  return img;
}

// JPEG at quality 100 without chroma subsampling, 16 × 16 from flat 8 × 8 blocks so that the
// round trip is exact but for colour-conversion rounding. `components` 1 (grey), 3 (RGB) or
// 4 (CMYK, written with the Adobe marker, i.e. inverted).
Bytes jpeg_fixture(int components, const Bytes& block_colours) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // The library allocates the buffer and stores its final address and length in buf and size when
  // compression finishes, so both are read after jpeg_finish_compress.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = 16;
  c.image_height = 16;
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // Defaults depend on in_color_space, so that is set before this call; quality and sampling
  // factors come after it, or the defaults would overwrite them.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  // Factors of 1 keep chroma at full resolution; the default for colour halves it, which would
  // blend neighbouring blocks.
  for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&c, TRUE);
  Bytes row(16 * static_cast<size_t>(components));
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (c.next_scanline < 16) {
    for (int x = 0; x < 16; ++x) {
      // Block in reading order: scanline 9, x = 8 gives 1 * 2 + 1 = 3. The colour edges fall on
      // the 8 × 8 transform blocks, so each block holds one flat colour.
      const size_t block = (c.next_scanline / 8) * 2 + x / 8;
      std::memcpy(&row[static_cast<size_t>(x) * components], &block_colours[block * components], components);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(buf, buf + size);
  // jpeg_destroy_compress does not release the memory destination's buffer; it belongs to the
  // caller and comes from malloc.
  free(buf);
  return out;
}

// Lossless encoding with default settings may change the colour under fully transparent pixels.
// The quadrants' lowest alpha is 128, so their colours survive exactly. The encoder allocates the
// output, which has to go back through WebPFree.
Bytes webp_fixture(const Rgba8Image& img) {
  uint8_t* out = nullptr;
  const size_t n = WebPEncodeLosslessRGBA(img.pixels.data(), static_cast<int>(img.width), static_cast<int>(img.height),
                                          static_cast<int>(img.width) * 4, &out);
  Bytes bytes(out, out + n);
  WebPFree(out);
  return bytes;
}

// TIFF written to a file by libtiff: 8-bit RGBA with unassociated alpha, or 16-bit samples.
struct TiffSpec {
  uint16_t bits, samples, photometric;
  bool tiled;
  Bytes raw;  // rows of samples in native order
};

// Writes a one-page file, closes it and returns its bytes. The raw data must hold h equal rows,
// since the row length is derived from its size: 64 bytes of 4 × 4 RGBA give rows of 16 bytes and
// pixels of 4.
Bytes tiff_fixture(const TiffSpec& s, uint32_t w = 4, uint32_t h = 4) {
  test::TempDir tmp;
  const auto path = tmp / "f.tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  // Two or four samples mean grey or RGB plus one more; the tag declares that extra sample as
  // alpha not multiplied into the colours.
  if (s.samples == 4 || s.samples == 2) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  const size_t row = s.raw.size() / h;
  if (s.tiled) {
    // TIFF tile sides must be multiples of 16, so the small picture sits in the top-left corner of
    // one 16 × 16 tile and the rest stays zero. The picture may therefore be at most 16 × 16.
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    Bytes tile(TIFFTileSize(t), 0);
    // Rows in the tile are 16 pixels apart, not w: with 4-byte pixels, row 1 goes to byte 64 of
    // the tile but comes from byte 16 of the raw data.
    for (uint32_t y = 0; y < h; ++y) std::memcpy(&tile[y * (row / w) * 16], &s.raw[y * row], row);
    TIFFWriteTile(t, tile.data(), 0, 0, 0, 0);
  } else {
    // Two rows to a strip, so a picture of four rows spans two strips and the reader has to cross
    // from one to the next.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
    // TIFFWriteScanline takes a mutable buffer, hence the copy of the const data.
    Bytes copy = s.raw;
    for (uint32_t y = 0; y < h; ++y) TIFFWriteScanline(t, &copy[y * row], y, 0);
  }
  // Closing writes the remaining data and the directory, so the file is complete only after this.
  TIFFClose(t);
  const std::string bytes = test::read_file(path);
  return Bytes(bytes.begin(), bytes.end());
}

// Lays the values out in the machine's own byte order, as TiffSpec::raw expects; libtiff handles
// the order in the file.
Bytes samples16(std::initializer_list<uint16_t> values) {
  Bytes out(values.size() * 2);
  std::memcpy(out.data(), std::data(values), out.size());
  return out;
}

// Output callback of giflib: UserData is the pointer given to EGifOpen. Returning n reports that
// everything was taken; a smaller count would be a write error.
int gif_write(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// GIF of the quadrants with a four-colour table; index 3 (the white quadrant) transparent through
// a graphics control block. `interlaced` writes the rows in the four-pass order.
Bytes gif_fixture(bool interlaced) {
  Bytes out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, gif_write, &err);
  const GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // Selects GIF89a, the version that has graphics control blocks.
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, 4, 4, 2, 0, map);
  const GifByteType control[4] = {0x01, 0, 0, 3};  // transparent flag, delay 0, index 3
  // A control block applies to the image that follows it, so it is written before the image
  // descriptor.
  EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, control);
  EGifPutImageDesc(g, 0, 0, 4, 4, interlaced, nullptr);
  // With four rows the second pass, starting at row 4, is empty: the passes give 0, then 2, then 1
  // and 3. giflib writes lines in the order they arrive, so the caller has to do the reordering.
  const int order[4] = {0, 2, 1, 3};  // passes from rows 0 (step 8), 4, 2 (step 4), 1 (step 2)
  for (int i = 0; i < 4; ++i) {
    const int y = interlaced ? order[i] : i;
    GifPixelType line[4];
    for (int x = 0; x < 4; ++x) line[x] = static_cast<GifPixelType>((y / 2) * 2 + x / 2);
    EGifPutLine(g, line, 4);
  }
  // Writes the trailer through gif_write and frees g, so it must run while out is still alive. The
  // colour map is freed separately, as giflib keeps its own copy.
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

// BMP, 24 bits, bottom-up rows padded to 4 bytes, stored B, G, R.
Bytes bmp_fixture(const Rgba8Image& img) {
  // Rounds the row up to a multiple of four: 5 pixels take 15 bytes and are stored as 16, while
  // the 4-pixel fixture needs exactly 12. Its file is 54 + 48 = 102 bytes.
  const uint32_t row = (img.width * 3 + 3) / 4 * 4, data = row * img.height;
  Bytes b = {'B', 'M'};
  auto le32 = [&](uint32_t v) { for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(v >> s)); };
  auto le16 = [&](uint16_t v) { b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8)); };
  le32(54 + data), le32(0), le32(54);                    // file size, reserved, pixel offset
  le32(40), le32(img.width), le32(img.height);           // info header size, width, height
  le16(1), le16(24), le32(0), le32(data);                // planes, bits, no compression, data size
  le32(2835), le32(2835), le32(0), le32(0);              // resolution, colours used, important
  // A positive height in the header means the bottom row comes first. The test before the
  // decrement lets the unsigned counter reach row 0 without wrapping in the body.
  for (uint32_t y = img.height; y-- > 0;) {
    for (uint32_t x = 0; x < img.width; ++x) {
      const uint8_t* p = &img.pixels[(y * img.width + x) * 4];
      b.insert(b.end(), {p[2], p[1], p[0]});
    }
    b.resize(b.size() + row - img.width * 3, 0);
  }
  return b;
}

// TGA, uncompressed true colour, 32 bits, top-left origin (descriptor bit 5), stored B, G, R, A.
Bytes tga_fixture(const Rgba8Image& img) {
  Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // no id, no colour map, type 2, origin 0,0
  // Width and height are 16-bit little-endian with the high byte fixed at 0, so sides may be at
  // most 255. In 0x28, bit 5 sets the top-left origin and the low bits give 8 bits of alpha.
  b.insert(b.end(), {static_cast<uint8_t>(img.width), 0, static_cast<uint8_t>(img.height), 0, 32, 0x28});
  for (size_t i = 0; i < img.pixels.size(); i += 4) {
    b.insert(b.end(), {img.pixels[i + 2], img.pixels[i + 1], img.pixels[i], img.pixels[i + 3]});
  }
  return b;
}

struct Fixture {
  const char* name;
  ImageFormat format;
  Bytes bytes;
  Rgba8Image expected;
  // Largest accepted difference per channel byte; 0 demands an exact match.
  int tolerance;
};

std::vector<Fixture> fixtures() {
  const Rgba8Image q = quadrants();
  const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  Rgba8Image q16{16, 16, {}};  // the JPEG picture: each quadrant an 8 × 8 block
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const size_t b = (y / 8) * 2 + x / 8;
      q16.pixels.insert(q16.pixels.end(), {rgb[b * 3], rgb[b * 3 + 1], rgb[b * 3 + 2], 255});
    }
  }
  // A transparent GIF index is expected to decode to zero in all four channels, so the
  // half-transparent white quadrant becomes 0, 0, 0, 0 here.
  Rgba8Image gif = q;
  for (size_t i = 0; i < gif.pixels.size(); i += 4) {
    if (gif.pixels[i + 3] != 255) std::memset(&gif.pixels[i], 0, 4);
  }
  // The order matters: HugeDeclaredSizesFailBeforeAllocating picks JPEG, GIF, BMP and TGA by their
  // indices 1, 4, 6 and 7. Insert new entries at the end.
  return {
      {"PNG", ImageFormat::Png, *encode_png_rgba8(q), q, 0},
      {"JPEG", ImageFormat::Jpeg, jpeg_fixture(3, rgb), q16, 3},
      {"WebP", ImageFormat::Webp, webp_fixture(q), q, 0},
      {"TIFF", ImageFormat::Tiff, tiff_fixture({8, 4, PHOTOMETRIC_RGB, false, q.pixels}), q, 1},
      {"GIF", ImageFormat::Gif, gif_fixture(false), gif, 0},
      {"GIF interlaced", ImageFormat::Gif, gif_fixture(true), gif, 0},
      {"BMP", ImageFormat::Bmp, bmp_fixture(opaque(q)), opaque(q), 0},
      {"TGA", ImageFormat::Tga, tga_fixture(q), q, 0},
  };
}

// A failed ASSERT leaves just this function, so the caller goes on with its next fixture. The
// sizes are compared first, which keeps the loop within both buffers.
void expect_pixels(const Rgba8Image& got, const Rgba8Image& want, int tolerance) {
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  ASSERT_EQ(got.pixels.size(), want.pixels.size());
  for (size_t i = 0; i < got.pixels.size(); ++i) {
    ASSERT_NEAR(got.pixels[i], want.pixels[i], tolerance) << "byte " << i;
  }
}

// ---- Tests ----

TEST(ImageDecode, EveryFormatDecodesToKnownPixels) {
  for (const Fixture& f : fixtures()) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(detect_format(f.bytes), f.format);
    auto img = decode_rgba8(f.bytes);
    ASSERT_TRUE(img.has_value()) << img.error().to_string();
    expect_pixels(*img, f.expected, f.tolerance);
  }
}

TEST(ImageDecode, Grey16OfEightBitFormatsIsTheWidenedLuminance) {
  for (const Fixture& f : fixtures()) {
    SCOPED_TRACE(f.name);
    auto grey = decode_grey16(f.bytes);
    ASSERT_TRUE(grey.has_value()) << grey.error().to_string();
    const Grey16Image want = core::image::grey16_from_rgba8(f.expected);
    ASSERT_EQ(grey->pixels.size(), want.pixels.size());
    for (size_t i = 0; i < want.pixels.size(); ++i) {
      // One 8-bit step is 257 in 16 bits. The extra step allows for rounding in the luminance: a
      // JPEG tolerance of 3 becomes 4 * 257 = 1028.
      EXPECT_NEAR(grey->pixels[i], want.pixels[i], (f.tolerance + 1) * 257) << i;
    }
  }
}

TEST(ImageDecode, GreyAndCmykJpegs) {
  auto grey = decode_rgba8(jpeg_fixture(1, {0, 100, 200, 255}));
  ASSERT_TRUE(grey.has_value()) << grey.error().to_string();
  // Pixel (8, 8) lies in the fourth block, grey 255; the next line reads the green byte of pixel
  // (8, 0), in the second block, grey 100.
  EXPECT_NEAR(grey->pixels[(8 * 16 + 8) * 4], 255, 1);
  EXPECT_NEAR(grey->pixels[(0 * 16 + 8) * 4 + 1], 100, 1);
  // Inverted CMYK, as CMYK JPEG files commonly store it: (255, 0, 255, 255) is full red and blue,
  // no green.
  auto cmyk = decode_rgba8(
      jpeg_fixture(4, {255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
  ASSERT_TRUE(cmyk.has_value()) << cmyk.error().to_string();
  EXPECT_NEAR(cmyk->pixels[0], 255, 2);
  EXPECT_NEAR(cmyk->pixels[1], 0, 2);
  EXPECT_NEAR(cmyk->pixels[2], 255, 2);
  EXPECT_EQ(cmyk->pixels[3], 255);
}

TEST(ImageDecode, SixteenBitTiffKeepsItsPrecisionInGrey16) {
  // Neighbouring values such as 0 and 1 or 65534 and 65535 would merge if the decoder went through
  // 8 bits.
  const Bytes grey = samples16({0, 1, 257, 1000, 2000, 3000, 40000, 65535, 7, 8, 9, 10, 11, 12, 13, 65534});
  const std::vector<uint16_t> want = {0, 1, 257, 1000, 2000, 3000, 40000, 65535, 7, 8, 9, 10, 11, 12, 13, 65534};
  for (bool tiled : {false, true}) {
    auto img = decode_grey16(tiff_fixture({16, 1, PHOTOMETRIC_MINISBLACK, tiled, grey}));
    ASSERT_TRUE(img.has_value()) << img.error().to_string();
    EXPECT_EQ(img->pixels, want) << (tiled ? "tiled" : "stripped");
  }
  // In min-is-white data 0 stands for white, so a stored 1 must come out as 65534.
  std::vector<uint16_t> inverted;
  for (uint16_t v : want) inverted.push_back(static_cast<uint16_t>(65535 - v));
  auto white = decode_grey16(tiff_fixture({16, 1, PHOTOMETRIC_MINISWHITE, false, grey}));
  ASSERT_TRUE(white.has_value());
  EXPECT_EQ(white->pixels, inverted);
  // Colour with equal channels stays exact; alpha is dropped.
  Bytes rgba;
  for (uint16_t v : want) {
    const Bytes px = samples16({v, v, v, 17});
    rgba.insert(rgba.end(), px.begin(), px.end());
  }
  auto colour = decode_grey16(tiff_fixture({16, 4, PHOTOMETRIC_RGB, false, rgba}));
  ASSERT_TRUE(colour.has_value()) << colour.error().to_string();
  EXPECT_EQ(colour->pixels, want);
}

TEST(ImageDecode, SixteenBitChannelsAreToldFromTheHeader) {
  for (const Fixture& f : fixtures()) EXPECT_FALSE(has_16bit_channels(f.bytes)) << f.name;
  const Bytes grey = samples16({0, 1, 257, 1000, 2000, 3000, 40000, 65535, 7, 8, 9, 10, 11, 12, 13, 65534});
  EXPECT_TRUE(has_16bit_channels(tiff_fixture({16, 1, PHOTOMETRIC_MINISBLACK, false, grey})));
  auto png16 = encode_png_grey16({4, 4, std::vector<uint16_t>(16, 40000)});
  ASSERT_TRUE(png16.has_value());
  EXPECT_TRUE(has_16bit_channels(*png16));
  // Twenty bytes hold the signature (8), the chunk length and type (8) and the width (4); the bit
  // depth at offset 24 is missing, and the answer must be no instead of a read past the end.
  EXPECT_FALSE(has_16bit_channels(Bytes(png16->begin(), png16->begin() + 20)));  // cut inside the header
  EXPECT_FALSE(has_16bit_channels(Bytes{}));
}

TEST(ImageDecode, DetectsByContentNotName) {
  test::TempDir tmp;
  const Bytes gif = gif_fixture(false);
  test::write_file(tmp / "picture.png", std::string(gif.begin(), gif.end()));
  EXPECT_TRUE(decode_rgba8_file(tmp / "picture.png").has_value());

  struct Case {
    Bytes bytes;
    std::optional<ImageFormat> format;
  };
  // RIFF alone does not make a WebP, as the WAVE entry shows. The text entry is 18 bytes, as long
  // as a TGA header, a format without a signature at its start; it is used again below as
  // cases[6].
  const Case cases[] = {
      {{'I', 'I', '*', 0, 8, 0, 0, 0}, ImageFormat::Tiff},
      {{'M', 'M', 0, '*', 0, 0, 0, 8}, ImageFormat::Tiff},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, ImageFormat::Webp},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, std::nullopt},
      {{'G', 'I', 'F', '8', '9', 'a'}, ImageFormat::Gif},
      {{0xff, 0xd8, 0xff, 0xe0}, ImageFormat::Jpeg},
      {{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', ' ', 't', 'e', 'x', 't', '!', '!'}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_format(c.bytes), c.format) << c.bytes.size();
  const Error e = decode_rgba8(cases[6].bytes).error();
  EXPECT_EQ(e.kind(), ErrorKind::Unsupported);
}

TEST(ImageDecode, MissingFileIsNotFoundWithThePath) {
  test::TempDir tmp;
  auto r = decode_grey16_file(tmp / "absent.png");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), ErrorKind::NotFound);
  EXPECT_NE(r.error().to_string().find("absent.png"), std::string::npos);
}

TEST(ImageDecode, TruncatedDataFails) {
  for (const Fixture& f : fixtures()) {
    // Both cuts leave the TGA's 18-byte header whole: of 82 bytes, 41 and 61 remain, so the
    // missing pixels have to be noticed.
    for (size_t keep : {f.bytes.size() / 2, f.bytes.size() * 3 / 4}) {
      auto r = decode_rgba8(ByteSpan(f.bytes).first(keep));
      EXPECT_FALSE(r.has_value()) << f.name << " cut to " << keep << " of " << f.bytes.size();
    }
  }
}

TEST(ImageDecode, PixelLimitIsCheckedForEveryFormat) {
  DecodeLimits limits;
  for (const Fixture& f : fixtures()) {
    // The limit is inclusive: a 4 × 4 picture is refused at 15 pixels and accepted at 16. The
    // refusal must hold for both the RGBA and the grey decoder.
    limits.max_pixels = f.expected.pixel_count() - 1;
    for (bool grey : {false, true}) {
      const Error e = grey ? decode_grey16(f.bytes, limits).error() : decode_rgba8(f.bytes, limits).error();
      EXPECT_EQ(e.kind(), ErrorKind::InvalidData) << f.name;
      EXPECT_NE(e.to_string().find("exceed the limit"), std::string::npos) << f.name << ": " << e.to_string();
    }
    limits.max_pixels = f.expected.pixel_count();
    EXPECT_TRUE(decode_rgba8(f.bytes, limits).has_value()) << f.name;
  }
}

TEST(ImageDecode, HugeDeclaredSizesFailBeforeAllocating) {
  // Each fixture's size fields patched to about 65000 × 65000 (16 GB of RGBA): the refusal must
  // name the limit, not run out of memory.
  auto patch16 = [](Bytes b, size_t at, bool big_endian) {
    // Writes two adjacent 16-bit fields with 0xfde8 = 65000, in the byte order the format uses.
    for (size_t i = 0; i < 4; i += 2) {
      b[at + i] = big_endian ? 0xfd : 0xe8;
      b[at + i + 1] = big_endian ? 0xe8 : 0xfd;
    }
    return b;
  };
  auto patch32 = [](Bytes b, size_t at) {
    for (size_t i = 0; i < 8; i += 4) std::memcpy(&b[at + i], "\xe8\xfd\x00\x00", 4);
    return b;
  };
  const auto f = fixtures();
  Bytes jpeg = f[1].bytes;
  // Walks the JPEG segments from just after the two-byte start marker. A segment's length counts
  // its own two bytes but not the marker, hence the added 2. In the frame header the height
  // follows marker, length and precision, at offset 5.
  size_t sof = 2;
  while (!(jpeg[sof] == 0xff && jpeg[sof + 1] == 0xc0)) sof += 2 + (size_t{jpeg[sof + 2]} << 8 | jpeg[sof + 3]);
  const Bytes patched[] = {
      patch16(jpeg, sof + 5, true),       // SOF0: height, width (big-endian)
      patch16(f[4].bytes, 6, false),      // GIF logical screen width, height
      patch32(f[6].bytes, 18),            // BMP info header width, height
      patch16(f[7].bytes, 12, false),     // TGA width, height
  };
  for (const Bytes& b : patched) {
    const Error e = decode_rgba8(b).error();
    EXPECT_NE(e.to_string().find("exceed the limit"), std::string::npos) << e.to_string();
  }
}

}  // namespace
}  // namespace quarrend::io::image
