/*
 * Checks how picture files become heightmaps of 16-bit grey samples. Small pictures are written to
 * a temporary folder, decoded, and compared with the samples, bounds, quantum and name they must
 * yield. The quantum is the usual gap between neighbouring grey levels: it is found from a
 * histogram, stored by from_raw, and limits how far debanding may move a sample. The functions on
 * samples are tested first on values in memory, then decoding of one file, of lists of files, the
 * size estimate and the refusals.
 */
#include "io/heightmap/decode.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/file.hpp"
#include "io/image/png.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::heightmap {
namespace {

using test::FailsWith;
using test::HasMessage;
using test::IsOk;

// The histogram of `counts` given as (grey, count) pairs.
std::unique_ptr<std::array<uint32_t, 65536>> histogram_of(std::vector<std::pair<uint16_t, uint32_t>> counts) {
  // The 65536 counters take 256 KiB, so they live on the heap and the caller owns them.
  auto h = std::make_unique<std::array<uint32_t, 65536>>();
  h->fill(0);
  // A grey value listed twice keeps the later count; the counts are not added up.
  for (auto [grey, n] : counts) (*h)[grey] = n;
  return h;
}

// One histogram and the step expected from it; the counts of a case also add up to its pixel
// total.
struct QuantumCase {
  const char* what;
  std::vector<std::pair<uint16_t, uint32_t>> counts;
  uint16_t quantum;
};

TEST(DetectQuantum, FindsTheMedianStepOfTheDominantValues) {
  std::vector<std::pair<uint16_t, uint32_t>> gradient;
  // Multiplying by 257 repeats the byte in both halves of the sample, so level 1 becomes 257 and
  // level 255 becomes exactly 65535.
  for (uint32_t v = 0; v < 256; ++v) gradient.emplace_back(static_cast<uint16_t>(v * 257), 10);
  // Copied before the strays go in, so the plain gradient case stays free of them.
  std::vector<std::pair<uint16_t, uint32_t>> strays = gradient;
  // Two stray values between two levels, rarer than 5 % of the pixels: left out.
  strays.emplace_back(100, 1);
  strays.emplace_back(101, 1);
  // The gaps are sorted and the one at index count / 2 is taken. Values 0, 2, 6, 12, 20 have gaps
  // 2, 4, 6, 8, and index 2 holds 6; with three gaps index 1 holds 4. With one value or none there
  // is no gap, and the answer is 1.
  const std::vector<QuantumCase> cases = {
      {"one value", {{777, 50}}, 1},
      {"widened 8-bit gradient", gradient, 257},
      {"0 and 65535 in equal parts", {{0, 8}, {65535, 8}}, 65535},
      {"a few strays between levels", strays, 257},
      {"differences 2 4 6 8 give position 2", {{0, 5}, {2, 5}, {6, 5}, {12, 5}, {20, 5}}, 6},
      {"differences 2 4 6 give position 1", {{0, 5}, {2, 5}, {6, 5}, {12, 5}}, 4},
      {"nothing", {}, 1},
  };
  for (const QuantumCase& c : cases) {
    // The total comes from the same pairs as the histogram, so the two cannot disagree: the strays
    // case has 256 × 10 + 2 = 2562 pixels.
    uint64_t n = 0;
    for (auto [grey, count] : c.counts) n += count;
    EXPECT_EQ(detect_quantum(*histogram_of(c.counts), n), c.quantum) << c.what;
  }
}

TEST(FromRaw, ComputesBoundsAndQuantumAndKeepsTheRest) {
  const DecodedHeightmap d = DecodedHeightmap::from_raw({300, 300, 300, 300, 300, 300}, 3, 2, "flat");
  EXPECT_EQ(d.min, 300);
  EXPECT_EQ(d.max, 300);
  EXPECT_EQ(d.quantum, 1);
  EXPECT_EQ(d.width, 3u);
  EXPECT_EQ(d.height, 2u);
  EXPECT_EQ(d.name, "flat");
  // The samples are out of order on purpose: sorted they are 257, 514, 771, 1028, with three equal
  // gaps of 257.
  const DecodedHeightmap g = DecodedHeightmap::from_raw({514, 257, 1028, 771}, 2, 2, "g");
  EXPECT_EQ(g.min, 257);
  EXPECT_EQ(g.max, 1028);
  EXPECT_EQ(g.quantum, 257);
}

// A widened 8-bit ramp: each column one level (× 257) above the last.
std::vector<uint16_t> ramp(size_t w, size_t h, uint16_t step) {
  std::vector<uint16_t> s(w * h);
  for (size_t y = 0; y < h; ++y) {
    // The integer division gives four neighbouring columns the same level. With 32 columns and
    // step 257, columns 0 to 3 hold 0, columns 4 to 7 hold 257 and the last four hold 1799; all
    // rows are alike.
    for (size_t x = 0; x < w; ++x) s[x + y * w] = static_cast<uint16_t>((x / 4) * step);
  }
  return s;
}

// The flag picks the check: an exact copy of the input, or a changed output that stays within half
// a quantum.
struct DebandCase {
  const char* what;
  std::vector<uint16_t> samples;
  size_t w, h;
  uint16_t quantum;
  bool unchanged;
};

TEST(DebandQuantized, MovesNoSampleBeyondHalfAQuantum) {
  // Half a quantum is rounded down: 1 for quantum 2 and 3, 128 for 257. The last two cases put a
  // step at either end of the 16-bit range, where a shifted sample could wrap round.
  const std::vector<DebandCase> cases = {
      {"quantum 1", ramp(16, 4, 1), 16, 4, 1, true},
      {"1 × 1", {40000}, 1, 1, 257, true},
      {"quantum 2", ramp(16, 4, 2), 16, 4, 2, false},
      {"quantum 3", ramp(16, 4, 3), 16, 4, 3, false},
      {"quantum 257", ramp(32, 8, 257), 32, 8, 257, false},
      {"top level next to 65535", {65535, 65535, 65278, 65278}, 4, 1, 257, false},
      {"bottom level next to 0", {0, 0, 257, 257}, 4, 1, 257, false},
  };
  for (const DebandCase& c : cases) {
    const auto out = deband_quantized(c.samples, c.w, c.h, c.quantum);
    // Stops the test on a wrong size, because the loop below indexes both vectors by the output's
    // length.
    ASSERT_EQ(out.size(), c.samples.size()) << c.what;
    if (c.unchanged) {
      EXPECT_EQ(out, c.samples) << c.what;
      continue;
    }
    // Without this, a function that returned its input untouched would pass the distance check.
    EXPECT_NE(out, c.samples) << c.what;
    for (size_t i = 0; i < out.size(); ++i) {
      // The difference is taken in int, so it can be negative, and a sample that wrapped from
      // 65535 to near 0 shows up as a huge distance.
      EXPECT_LE(std::abs(int{out[i]} - int{c.samples[i]}), c.quantum / 2) << c.what << " at " << i;
    }
  }
}

TEST(DebandQuantized, TurnsTheStepsIntoASlope) {
  const std::vector<uint16_t> in = ramp(32, 1, 257);
  const auto out = deband_quantized(in, 32, 1, 257);
  // Within a level of four equal samples, the smoothed values rise from left to right.
  EXPECT_LT(out[4], out[7]);
  // Order holds across the level borders too: moved by at most 128, level 257 reaches 385 at most,
  // while level 514 falls no lower than 386.
  for (size_t x = 1; x < 32; ++x) EXPECT_LE(out[x - 1], out[x]) << x;
}

// Writes a single-channel 16-bit TIFF; s must hold w × h samples, row by row. The function returns
// void because ASSERT_NE needs that, and a failed assertion leaves only this helper, not the
// calling test.
void write_tiff16(const std::filesystem::path& path, uint32_t w, uint32_t h, const std::vector<uint16_t>& s) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  // Zero means black here, so the stored samples read back without being inverted.
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
  std::vector<uint16_t> row(w);
  for (uint32_t y = 0; y < h; ++y) {
    // The scanline call takes a writable buffer, so each row is copied out of the const samples
    // first.
    std::copy(s.begin() + y * w, s.begin() + (y + 1) * w, row.begin());
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  TIFFClose(t);
}

// Six samples for a 3 × 2 picture. It holds both ends of the range, and 1 and 2 differ only in low
// bits that a detour through 8 bits would lose.
const std::vector<uint16_t> kSamples = {0, 1, 2, 65535, 1000, 40000};

TEST(DecodeHeightmapPng, ReadsSixteenBitPngAndTiffExactly) {
  test::TempDir dir;
  ASSERT_THAT(image::write_png_grey16(dir / "cliffs.png", {3, 2, kSamples}), IsOk());
  write_tiff16(dir / "cliffs16.tiff", 3, 2, kSamples);
  // Both formats go through the same function, whatever its name says, and must give identical
  // samples.
  for (const char* file : {"cliffs.png", "cliffs16.tiff"}) {
    auto d = decode_heightmap_png(dir / file);
    ASSERT_THAT(d, IsOk()) << file;
    EXPECT_EQ(d->samples, kSamples) << file;
    EXPECT_EQ(d->width, 3u);
    EXPECT_EQ(d->height, 2u);
    EXPECT_EQ(d->min, 0);
    EXPECT_EQ(d->max, 65535);
  }
  EXPECT_EQ(decode_heightmap_png(dir / "cliffs.png")->name, "cliffs");
}

TEST(DecodeHeightmapPng, WidensEightBitPicturesWithQuantum257) {
  test::TempDir dir;
  std::vector<uint8_t> rgb;
  // The three channels are equal, so the grey of pixel v is v itself, and widening makes it v ×
  // 257.
  for (int v = 0; v < 256; ++v) rgb.insert(rgb.end(), {uint8_t(v), uint8_t(v), uint8_t(v)});
  ASSERT_THAT(image::write_png_rgb8(dir / "gradient.png", 256, 1, rgb), IsOk());
  auto d = decode_heightmap_png(dir / "gradient.png");
  ASSERT_THAT(d, IsOk());
  EXPECT_EQ(d->samples[1], 257);
  EXPECT_EQ(d->samples[255], 65535);
  EXPECT_EQ(d->quantum, 257);
}

TEST(DecodeHeightmapPng, NamesThePictureAfterItsStem) {
  test::TempDir dir;
  struct Case {
    std::string file, name;
  };
  // Only the last extension is dropped, and a file without one still decodes. The bytes ff and fe
  // never occur in UTF-8, so that stem gives way to the fallback name.
  for (const Case& c : std::vector<Case>{{"noext", "noext"}, {"a.b.png", "a.b"}, {"bad\xff\xfe.png", "heightmap"}}) {
    ASSERT_THAT(image::write_png_grey16(dir / c.file, {1, 1, {5}}), IsOk());
    auto d = decode_heightmap_png(dir / c.file);
    ASSERT_THAT(d, IsOk()) << c.file;
    EXPECT_EQ(d->name, c.name);
  }
}

TEST(DecodeHeightmaps, KeepsThePathOrderAndFailsWithAFailingFile) {
  test::TempDir dir;
  std::vector<std::filesystem::path> paths;
  for (uint32_t i = 0; i < 9; ++i) {
    paths.push_back(dir / ("t" + std::to_string(i) + ".png"));
    // Picture i is i + 1 pixels wide, so the width alone tells which path a result came from.
    ASSERT_THAT(image::write_png_grey16(paths.back(), {i + 1, 1, std::vector<uint16_t>(i + 1, uint16_t(i))}), IsOk());
  }
  auto all = decode_heightmaps(paths);
  ASSERT_THAT(all, IsOk());
  ASSERT_EQ(all->size(), 9u);
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ((*all)[i].width, i + 1);
  // One missing file in the middle fails the whole call, and the message names it.
  paths.insert(paths.begin() + 4, dir / "missing.png");
  auto failed = decode_heightmaps(paths);
  EXPECT_THAT(failed, HasMessage("missing.png"));
  // An empty list is a success, not an error.
  EXPECT_THAT(decode_heightmaps({}), IsOk());
}

// A worker's decode: three steps a file on the progress, and a raised stop flag ends it with
// Cancelled instead of pictures.
TEST(DecodeHeightmaps, CountsItsStepsAndStopsWhenAsked) {
  test::TempDir dir;
  std::vector<std::filesystem::path> paths;
  for (uint32_t i = 0; i < 3; ++i) {
    paths.push_back(dir / ("t" + std::to_string(i) + ".png"));
    ASSERT_THAT(image::write_png_grey16(paths.back(), {4, 4, std::vector<uint16_t>(16, uint16_t(i))}), IsOk());
  }
  std::atomic<bool> stop{false};
  Progress progress;
  ASSERT_THAT(decode_heightmaps(paths, &stop, &progress), IsOk());
  EXPECT_EQ(progress.done.load(), 3 * kHeightmapDecodeSteps);
  // The flag is up before the call starts, so the result does not depend on timing.
  stop.store(true);
  EXPECT_THAT(decode_heightmaps(paths, &stop, &progress), FailsWith(ErrorKind::Cancelled));
}

// The estimate reads a PNG's declared size from its header; any other file counts its bytes.
TEST(HeightmapDecodeEstimate, ReadsPngHeadersAndCountsOtherFilesByTheirSize) {
  test::TempDir dir;
  // The third file has a PNG name but holds plain text, so the content has to decide how it is
  // counted.
  const std::filesystem::path wide = dir / "wide.png", eight = dir / "eight.png", text = dir / "notes.png";
  ASSERT_THAT(image::write_png_grey16(wide, {300, 200, std::vector<uint16_t>(300 * 200, 7)}), IsOk());
  ASSERT_THAT(image::write_png_rgb8(eight, 5, 3, std::vector<uint8_t>(5 * 3 * 3, 1)), IsOk());
  ASSERT_THAT(core::write_file_atomic(text, ByteSpan(reinterpret_cast<const uint8_t*>("not a picture"), 13)), IsOk());
  struct Case {
    std::vector<std::filesystem::path> paths;
    uint64_t estimate;
  };
  // A PNG counts pixels, not bytes: 300 × 200 gives 60000 although its samples take 120000 bytes,
  // and the RGB picture gives 5 × 3 = 15. A missing file adds 0 instead of failing, and a list
  // gives the sum.
  const Case cases[] = {
      {{wide}, 60000},
      {{eight}, 15},
      {{text}, 13},
      {{dir / "missing.png"}, 0},
      {{wide, eight, text}, 60000 + 15 + 13},
      {{}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(heightmap_decode_estimate(c.paths), c.estimate) << c.paths.size();
}

TEST(DecodeHeightmapPng, RefusesMissingTruncatedAndOversizedPictures) {
  test::TempDir dir;
  // The start of the message tells the stage: opening for a file that is not there, decoding for
  // one whose content is refused.
  EXPECT_THAT(decode_heightmap_png(dir / "missing.png"), HasMessage("opening "));
  auto png = image::encode_png_grey16({64, 64, std::vector<uint16_t>(64 * 64, 9)});
  ASSERT_THAT(png, IsOk());
  Bytes truncated(png->begin(), png->begin() + png->size() / 2);
  ASSERT_THAT(core::write_file_atomic(dir / "cut.png", truncated), IsOk());
  EXPECT_THAT(decode_heightmap_png(dir / "cut.png"), HasMessage("decoding "));
  // The header claims 100000 × 100000 pixels: refused before any pixel is allocated.
  Bytes huge = *png;
  for (int i = 0; i < 2; ++i) {
    const uint32_t side = 100000;
    // The width follows the 8-byte signature, the 4-byte chunk length and the 4-byte chunk type,
    // hence offset 16; the height is at 20. Both are stored with the highest byte first.
    const size_t at = 16 + 4 * i;
    huge[at] = uint8_t(side >> 24), huge[at + 1] = uint8_t(side >> 16), huge[at + 2] = uint8_t(side >> 8),
    huge[at + 3] = uint8_t(side);
  }
  ASSERT_THAT(core::write_file_atomic(dir / "huge.png", huge), IsOk());
  EXPECT_THAT(decode_heightmap_png(dir / "huge.png"), HasMessage("decoding "));
}

}  // namespace
}  // namespace quarrend::io::heightmap
