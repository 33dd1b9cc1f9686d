/*
 * Checks how block pictures become 16 × 16 RGBA cells and how a cache serves those cells from a
 * stack of texture sources. The first tests call pure functions on cells built in memory, with
 * ramp and pixel as helpers. The BlockCache tests write PNG files through TwoSources into a fresh
 * data folder and ask for them by name. The stack, the cache and the read hook belong to the
 * process rather than to a test, so TwoSources sets the stack on entry and clears both stack and
 * hook on exit.
 */
#include "render/block_textures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <mutex>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "io/block_sources/block_sources.hpp"
#include "io/image/png.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::render::block_textures {
namespace {

using Item = std::pair<std::span<const uint8_t>, float>;

TEST(BlockTextures, SolidCellIsOneOpaqueColour) {
  const Cell c = solid_cell({10, 20, 30});
  ASSERT_EQ(c.size(), kCellBytes);
  // The first and last pixels stand for the whole fill. The input has three channels, so the
  // fourth byte, 255, is the opaque alpha that solid_cell adds.
  EXPECT_EQ(std::vector<uint8_t>(c.begin(), c.begin() + 4), (std::vector<uint8_t>{10, 20, 30, 255}));
  EXPECT_EQ(std::vector<uint8_t>(c.end() - 4, c.end()), (std::vector<uint8_t>{10, 20, 30, 255}));
}

TEST(BlockTextures, MissingCellIsMagentaAndBlackQuarters) {
  const Cell c = missing_cell();
  ASSERT_EQ(c.size(), kCellBytes);
  // Four bytes per pixel, rows from the top: (7, 8) starts at byte (8 × 16 + 7) × 4 = 540.
  auto px = [&](size_t x, size_t y) { return std::vector<uint8_t>(c.begin() + (y * 16 + x) * 4, c.begin() + (y * 16 + x) * 4 + 4); };
  const std::vector<uint8_t> magenta{248, 0, 248, 255}, black{0, 0, 0, 255};
  EXPECT_EQ(px(0, 0), magenta);
  EXPECT_EQ(px(15, 15), magenta);
  // (7, 8) pins the border between quarters: column 7 is the last of the left half and row 8 the
  // first of the lower half, so a split one pixel off turns it magenta.
  EXPECT_EQ(px(7, 8), black);
  EXPECT_EQ(px(15, 0), black);
  EXPECT_EQ(px(0, 15), black);
}

TEST(BlockTextures, PaletteSignatureFollowsNamesAndOrder) {
  const std::vector<std::string> ab{"a", "b"}, ba{"b", "a"}, empty{}, one_empty{""};
  EXPECT_NE(palette_signature(ab), palette_signature(ba));
  // A palette without names must differ from a palette of one name, so the number of names has to
  // show in the signature as well as their text.
  EXPECT_NE(palette_signature(empty), palette_signature(one_empty));
  EXPECT_EQ(palette_signature(ab), palette_signature(std::vector<std::string>{"a", "b"}));
}

TEST(BlockTextures, BlendCases) {
  const Cell white = solid_cell({255, 255, 255}), black = solid_cell({0, 0, 0});
  const Cell zeros(kCellBytes, 0), ones(kCellBytes, 1);
  // Four bytes instead of kCellBytes, used below to show that one item of the wrong length makes
  // the whole blend fail.
  const std::vector<uint8_t> short_item(4, 9);
  std::vector<Item> items{{white, 3.0f}, {black, 1.0f}};
  std::optional<Cell> b = blend_cells(items);
  ASSERT_TRUE(b);
  // (255 × 3 + 0 × 1) / 4 = 191.25, which gives 191. Both alphas are 255, so the weighted mean of
  // byte 3 stays 255.
  EXPECT_EQ((*b)[0], 191);
  EXPECT_EQ((*b)[3], 255);
  items = {{zeros, 1.0f}, {ones, 1.0f}};
  // (0 + 1) / 2 = 0.5 becomes 1.
  EXPECT_EQ((*blend_cells(items))[7], 1) << "halves round up";
  items = {{white, -1.0f}, {black, 0.0f}};
  // Neither a negative nor a zero weight contributes, so there is no total to divide by and no
  // cell comes back.
  EXPECT_FALSE(blend_cells(items));
  items = {{white, std::nanf("")}, {black, 2.0f}};
  // With the NaN dropped, black is alone with weight 2. Left in the sums, the NaN would spread to
  // each channel.
  EXPECT_EQ((*blend_cells(items))[0], 0) << "a NaN weight counts 0";
  items = {{white, 1.0f}, {short_item, 1.0f}};
  EXPECT_FALSE(blend_cells(items));
  EXPECT_FALSE(blend_cells({}));
}


// ---- reduction and tint ------------------------------------------------------------------

// A picture whose pixel (x, y) is (x, y, x + y, 255 - x).
std::vector<uint8_t> ramp(uint32_t w, uint32_t h) {
  // The braces widen w before the multiplication, so the product is computed in size_t and not in
  // 32 bits.
  std::vector<uint8_t> px(size_t{w} * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t{y} * w + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x + y);
      p[3] = static_cast<uint8_t>(255 - x);
    }
  }
  return px;
}

// Reads without a bounds check: x and y must be below kCellSide and the cell must be full.
std::array<uint8_t, 4> pixel(const Cell& c, size_t x, size_t y) {
  const uint8_t* p = &c[(y * kCellSide + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(BlockTextures, ReductionKeepsTheTopLeftSquareSampledByNearestNeighbour) {
  struct Case {
    uint32_t w, h;
    // The source pixel that output pixel (x, y) takes.
    std::function<std::pair<uint32_t, uint32_t>(uint32_t, uint32_t)> from;
  };
  // With s the shorter side, output x takes source column (2x + 1) × s / 32 in whole numbers, the
  // middle of its share of the square. For s = 16 that is x, for 32 it is 2x + 1 and for 8 it is x
  // / 2. For the 20 × 10 picture x = 15 takes 310 / 32 = 9, so columns 10 to 19 are not used.
  const Case cases[] = {
      {16, 16, [](uint32_t x, uint32_t y) { return std::pair(x, y); }},
      {16, 64, [](uint32_t x, uint32_t y) { return std::pair(x, y); }},  // the first frame of a strip
      {32, 32, [](uint32_t x, uint32_t y) { return std::pair(2 * x + 1, 2 * y + 1); }},
      {8, 8, [](uint32_t x, uint32_t y) { return std::pair(x / 2, y / 2); }},
      {20, 10, [](uint32_t x, uint32_t y) { return std::pair((2 * x + 1) * 10 / 32, (2 * y + 1) * 10 / 32); }},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> px = ramp(c.w, c.h);
    const Cell cell = reduce_to_cell(c.w, c.h, px);
    ASSERT_EQ(cell.size(), kCellBytes);
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        const auto [sx, sy] = c.from(x, y);
        // The ramp writes a pixel's position into its channels, so a mismatch shows which source
        // pixel was taken instead.
        ASSERT_EQ(pixel(cell, x, y), (std::array<uint8_t, 4>{static_cast<uint8_t>(sx), static_cast<uint8_t>(sy),
                                                             static_cast<uint8_t>(sx + sy), static_cast<uint8_t>(255 - sx)}))
            << c.w << "x" << c.h << " at " << x << "," << y;
      }
    }
  }
}

TEST(BlockTextures, TintMultipliesByTheGrassColourAndKeepsAlpha) {
  Cell c = solid_cell({255, 255, 255});
  // A second pixel that is neither white nor opaque, to see the rounding and the untouched alpha.
  c[4] = c[5] = c[6] = 100;
  c[7] = 10;
  tint_cell(c);
  EXPECT_EQ(pixel(c, 0, 0), (std::array<uint8_t, 4>{145, 189, 89, 255}));
  // 100 × 145 / 255 = 56.9 gives 56 and 100 × 89 / 255 = 34.9 gives 34: the product is cut, not
  // rounded.
  EXPECT_EQ(pixel(c, 1, 0), (std::array<uint8_t, 4>{56, 74, 34, 10}));
}

TEST(BlockTextures, TheShadersTintWithTheSameColour) {
  std::ifstream in(std::string(QUARREND_SOURCE_DATA) + "/shaders/block_model.glsl");
  std::stringstream text;
  text << in.rdbuf();
  std::smatch m;
  // The match results point into this string, so it needs a name and must outlive m.
  const std::string source = text.str();
  // A file that can't be opened leaves the text empty, and the test stops here.
  ASSERT_TRUE(std::regex_search(source, m, std::regex(R"(STANDARD_TINT = vec3\(([0-9.]+), ([0-9.]+), ([0-9.]+)\))")));
  // The tolerance admits a shader constant rounded to four decimals: 145 / 255 = 0.568627 against
  // 0.5686 differs by 0.000027.
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(std::stod(m[i + 1].str()), STANDARD_TINT[i] / 255.0, 0.00005) << i;
}

// ---- the cache over sources on disk ---------------------------------------------------------

namespace bs = io::block_sources;

std::string png(uint32_t w, uint32_t h, std::array<uint8_t, 4> colour) {
  core::image::Rgba8Image img{w, h, {}};
  for (size_t i = 0; i < size_t{w} * h; ++i) img.pixels.insert(img.pixels.end(), colour.begin(), colour.end());
  Result<Bytes> bytes = io::image::encode_png_rgba8(img);
  return std::string(bytes->begin(), bytes->end());
}

// Two enabled sources under a fresh data folder, "upper" above "lower".
struct TwoSources {
  // The order of the members matters: xdg reads dir.path() when it is built, and it is destroyed
  // first, before the folder object it points at.
  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  TwoSources() { bs::set_stack({{"upper", true}, {"lower", true}}); }
  // Runs before the members are destroyed, so the stack is reset while the test's data folder is
  // still set. Without the first call count_read would go on counting in later tests.
  ~TwoSources() {
    set_texture_read_hook(nullptr);
    bs::set_stack({});
  }
  // The assertion returns from this helper only. The calling test goes on after a failed write,
  // though it is marked as failed.
  static void texture(std::string_view source, std::string_view name, const std::string& bytes) {
    ASSERT_TRUE(bs::write_source_texture_bytes(source, "minecraft", name, as_bytes(bytes)));
  }
};

// Texture reads seen by the hook: (generation, source, name) → count.
std::map<std::tuple<uint64_t, std::string, std::string>, int> reads;
// Held by count_read around each update of the map, so the hook may be entered from several
// threads.
std::mutex reads_lock;
// The views are copied into strings because the map keeps its keys after the call. The third
// argument is not part of the key.
void count_read(uint64_t generation, std::string_view source, std::string_view, std::string_view name) {
  std::lock_guard lock(reads_lock);
  ++reads[{generation, std::string(source), std::string(name)}];
}

TEST(BlockCache, TintSuffixCases) {
  TwoSources s;
  s.texture("lower", "leaf", png(16, 16, {255, 255, 255, 255}));
  s.texture("lower", "only-tint", png(16, 16, {255, 255, 255, 255}));
  // Neither source has a file called leaf-tint, so the lookup takes leaf and tints it. White times
  // the tint is the tint colour itself.
  EXPECT_EQ(pixel(*cached_cell("minecraft", "leaf-tint"), 3, 3), (std::array<uint8_t, 4>{145, 189, 89, 255}));
  EXPECT_EQ(pixel(*cached_cell("minecraft", "only-tint"), 3, 3), (std::array<uint8_t, 4>{255, 255, 255, 255}))
      << "the suffixed file itself is not tinted";
  EXPECT_FALSE(cached_cell("minecraft", "absent-tint"));
  EXPECT_EQ(pixel(*cached_cell("minecraft", "leaf"), 3, 3), (std::array<uint8_t, 4>{255, 255, 255, 255}))
      << "the same texture without the suffix is its own key";
  EXPECT_FALSE(cached_cell("minecraft", "-tint"));
}

TEST(BlockCache, TheTopMostSourceWithTheFileWinsAndAMissIsLookedForOnce) {
  TwoSources s;
  s.texture("upper", "stone", png(16, 16, {1, 2, 3, 255}));
  s.texture("lower", "stone", png(16, 16, {9, 9, 9, 255}));
  s.texture("lower", "dirt", png(16, 16, {7, 7, 7, 255}));
  // The map outlives a test, so counts from earlier reads are cleared before the hook is set.
  reads.clear();
  set_texture_read_hook(count_read);
  EXPECT_EQ(pixel(*cached_cell("minecraft", "stone"), 0, 0), (std::array<uint8_t, 4>{1, 2, 3, 255}));
  EXPECT_EQ(pixel(*cached_cell("minecraft", "dirt"), 0, 0), (std::array<uint8_t, 4>{7, 7, 7, 255}));
  EXPECT_FALSE(cached_cell("minecraft", "nowhere"));
  // This is the number of different keys, not of reads. A repeated read of the same file leaves it
  // unchanged, which is why the loop below also checks that each count is 1.
  const size_t after_first = reads.size();
  EXPECT_FALSE(cached_cell("minecraft", "nowhere"));
  EXPECT_TRUE(cached_cell("minecraft", "stone"));
  EXPECT_EQ(reads.size(), after_first) << "a stored cell or miss reads no file";
  for (const auto& [key, count] : reads) EXPECT_EQ(count, 1) << std::get<1>(key) << "/" << std::get<2>(key);
  // A file added later is found once the cache is emptied.
  s.texture("upper", "nowhere", png(4, 4, {5, 5, 5, 255}));
  // The earlier miss is stored, so the new file stays unseen until the cache is emptied.
  EXPECT_FALSE(cached_cell("minecraft", "nowhere"));
  empty_block_cache();
  // The 4 × 4 picture is enlarged: output 15 takes source (2 × 15 + 1) × 4 / 32 = 3, the last
  // pixel.
  EXPECT_EQ(pixel(*cached_cell("minecraft", "nowhere"), 15, 15), (std::array<uint8_t, 4>{5, 5, 5, 255}));
  // So is the order: the lower source on top now.
  bs::set_stack({{"lower", true}, {"upper", true}});
  // The stone cell went when the cache was emptied and was not asked for since, so this call
  // searches the sources in their new order.
  EXPECT_EQ(pixel(*cached_cell("minecraft", "stone"), 0, 0), (std::array<uint8_t, 4>{9, 9, 9, 255}));
}

TEST(BlockCache, PicturesClaimingHugeSizesAreMisses) {
  TwoSources s;
  // A PNG whose header claims a size: the decoder refuses it before reading any pixel.
  auto claiming = [](uint32_t w, uint32_t h) {
    // In a PNG the width is at byte 16 and the height at byte 20, after the signature, the chunk
    // length and the chunk name. Both have the high byte first: 100000 is written as 00 01 86 A0.
    std::string bytes = png(1, 1, {1, 1, 1, 255});
    for (int i = 0; i < 4; ++i) {
      bytes[16 + i] = static_cast<char>(w >> (24 - 8 * i));
      bytes[20 + i] = static_cast<char>(h >> (24 - 8 * i));
    }
    return bytes;
  };
  s.texture("upper", "huge", claiming(100000, 100000));
  s.texture("upper", "big", claiming(16384, 16384));
  s.texture("upper", "junk", "not a picture");
  EXPECT_FALSE(cached_cell("minecraft", "huge"));
  EXPECT_FALSE(cached_cell("minecraft", "big"));
  EXPECT_FALSE(cached_cell("minecraft", "junk"));
}

}  // namespace
}  // namespace quarrend::render::block_textures
