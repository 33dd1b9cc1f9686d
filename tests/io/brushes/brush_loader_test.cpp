// Loading the brush groups from a fresh data folder, with hostile files among the pictures.
#include "io/brushes/brush_loader.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <zlib.h>

#include "io/brushes/builtin_brushes.hpp"
#include "io/image/decode.hpp"
#include "io/image/png.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::brushes {
namespace {

namespace fs = std::filesystem;
using core::brush::BrushGroup;

// Keeps the order the loader returned, so tests can compare it directly, or copy it into a set
// where order does not matter.
std::vector<std::string> names(const BrushGroup& g) {
  std::vector<std::string> out;
  for (const auto& b : g.brushes) out.push_back(b.name);
  return out;
}

std::vector<std::string> group_names(const std::vector<BrushGroup>& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) out.push_back(g.name);
  return out;
}

// Creates no folders, and a stream that fails to open stays silent, so the parent folder must
// exist before the call.
void write(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// The size is widened to `size_t` before multiplying, so it can't wrap at 32 bits. A failed
// assertion ends only this helper, not the test that called it.
void write_grey(const fs::path& p, uint32_t w, uint32_t h, uint16_t v) {
  ASSERT_TRUE(image::write_png_grey16(p, core::image::Grey16Image{w, h, std::vector<uint16_t>(size_t{w} * h, v)}));
}

// `tmp` is declared first because `xdg` is initialized from its path; the environment guard is
// also destroyed before the folder.
struct DataFolder {
  test::TempDir tmp;
  test::ScopedEnv xdg{"XDG_DATA_HOME", tmp.path().string()};
  fs::path brushes() const { return tmp.path() / "Quarrend" / "brushes"; }
};

// These are file names without the extension, with underscores. The procedural fallback uses
// spaces and has only four brushes, so the names tell which set was loaded.
const std::set<std::string> kBuiltinNames = {"Soft_circle", "Hard_circle", "Soft_square",
                                             "Hard_square", "Noisy_circle", "Eroded_circle"};

TEST(BrushGroups, SeedingAheadWritesTheSixPicturesTheLoadThenReads) {
  DataFolder data;
  seed_builtin_brushes();
  std::set<std::string> written;
  for (const fs::directory_entry& e : fs::directory_iterator(data.brushes() / "Built-in")) {
    written.insert(e.path().stem().string());
  }
  EXPECT_EQ(written, kBuiltinNames);
  const std::vector<BrushGroup> groups = load_brush_groups();
  // Exactly one group: with no loose pictures in the brushes folder there is no "Custom" group.
  ASSERT_EQ(groups.size(), 1u);
  const std::vector<std::string> got = names(groups[0]);
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), kBuiltinNames);
}

TEST(BrushGroups, FreshFolderGetsTheSixPictures) {
  DataFolder data;
  const std::vector<BrushGroup> groups = load_brush_groups();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].name, "Built-in");
  const std::vector<std::string> got = names(groups[0]);
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), kBuiltinNames);
  for (const std::string& n : kBuiltinNames) EXPECT_TRUE(fs::is_regular_file(data.brushes() / "Built-in" / (n + ".png")));
  // The first four pictures follow their formulas: the hard square is full everywhere.
  for (const auto& b : groups[0].brushes) {
    if (b.name == "Hard_square") {
      EXPECT_EQ(b.weight(1.0f, -1.0f), 1.0f);
    } else if (b.name == "Hard_circle") {
      // The corner (1, 1) lies about 1.41 from the centre, outside a circle of radius 1, so its
      // weight is 0, whereas the hard square still has 1 at its corner.
      EXPECT_EQ(b.weight(1.0f, 1.0f), 0.0f);
    }
  }
  // A reload gives new ids for the same files.
  EXPECT_NE(load_brush_groups()[0].brushes[0].id, groups[0].brushes[0].id);
}

TEST(BrushGroups, ReplacedPicturesStayAndDeletedOnesReturn) {
  DataFolder data;
  (void)load_brush_groups();
  const fs::path dir = data.brushes() / "Built-in";
  // An all-zero picture stands in for the seeded one, so the weight at the centre shows that the
  // next load kept this file and did not write its own over it.
  write_grey(dir / "Soft_circle.png", 8, 8, 0);
  fs::remove(dir / "Hard_square.png");
  const std::vector<BrushGroup> groups = load_brush_groups();
  EXPECT_TRUE(fs::exists(dir / "Hard_square.png"));
  for (const auto& b : groups[0].brushes) {
    if (b.name == "Soft_circle") {
      EXPECT_EQ(b.weight(0.0f, 0.0f), 0.0f);
    }
  }
}

TEST(BrushGroups, AllBuiltinPicturesBrokenGivesTheProceduralSet) {
  DataFolder data;
  const fs::path dir = data.brushes() / "Built-in";
  fs::create_directories(dir);
  // Seeding fills in missing files only, so these six stay as they are although none decodes. With
  // no usable picture left, the group falls back to the procedural brushes.
  for (const std::string& n : kBuiltinNames) write(dir / (n + ".png"), "not a picture");
  const std::vector<BrushGroup> groups = load_brush_groups();
  EXPECT_EQ(names(groups[0]), (std::vector<std::string>{"Soft circle", "Hard circle", "Soft square", "Hard square"}));
}

TEST(BrushGroups, CustomAndFolderGroupsInByteOrder) {
  DataFolder data;
  fs::create_directories(data.brushes());
  write_grey(data.brushes() / "a.png", 4, 4, 100);
  write_grey(data.brushes() / "B.PNG", 4, 4, 100);
  write(data.brushes() / "notes.txt", "x");
  for (const char* g : {"zeta", "Alpha", "empty"}) fs::create_directories(data.brushes() / g);
  write_grey(data.brushes() / "zeta" / "z.png", 4, 4, 1);
  write_grey(data.brushes() / "Alpha" / "ab.png", 4, 4, 1);
  write_grey(data.brushes() / "Alpha" / "a.png", 4, 4, 1);
  write(data.brushes() / "empty" / "readme.txt", "x");
  fs::create_directories(data.brushes() / "Alpha" / "nested.png");  // one level only: skipped
  const std::vector<BrushGroup> groups = load_brush_groups();
  // The built-in and custom groups come first, then the folders by name. "empty" is left out
  // because it holds no picture.
  EXPECT_EQ(group_names(groups), (std::vector<std::string>{"Built-in", "Custom", "Alpha", "zeta"}));
  // Capitals sort before small letters in byte order: B is 0x42 and a is 0x61. "B.PNG" is also
  // found despite its capital extension.
  EXPECT_EQ(names(groups[1]), (std::vector<std::string>{"B", "a"}));
  EXPECT_EQ(names(groups[2]), (std::vector<std::string>{"a", "ab"}));
}

TEST(BrushGroups, HostileFilesAreSkipped) {
  DataFolder data;
  fs::create_directories(data.brushes());
  const Bytes good = image::encode_png_grey16(core::image::Grey16Image{4, 4, std::vector<uint16_t>(16, 7)}).value();
  const std::string png(good.begin(), good.end());
  write(data.brushes() / "truncated.png", png.substr(0, png.size() / 2));
  // A header declaring 100000 × 100000 pixels over the data of a 4 × 4 picture.
  std::string huge = png;
  // 100000 is 0x000186A0, stored with the highest byte first as PNG requires. Width sits at offset
  // 16 and height at 20, after the 8-byte signature and the chunk's length and type.
  const uint8_t side[4] = {0x00, 0x01, 0x86, 0xA0};
  huge.replace(16, 4, reinterpret_cast<const char*>(side), 4);
  huge.replace(20, 4, reinterpret_cast<const char*>(side), 4);
  // A chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes from offset
  // 12. It is recomputed so that the picture is refused for its size and not for a bad checksum.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17);
  // Stores the checksum at offsets 29 to 32, highest byte first, with shifts of 24, 16, 8 and 0.
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  write(data.brushes() / "huge.png", huge);
  fs::create_directories(data.brushes() / "x.png");
  write(data.brushes() / "empty.png", "");
  write(data.brushes() / "fine.png", png);
  const std::vector<BrushGroup> groups = load_brush_groups();
  ASSERT_EQ(group_names(groups), (std::vector<std::string>{"Built-in", "Custom"}));
  EXPECT_EQ(names(groups[1]), (std::vector<std::string>{"fine"}));
  // The group load skips bad files without giving a reason, so the file is loaded directly to see
  // why it was refused.
  auto refused = load_brush_png(data.brushes() / "huge.png");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().root_message().find("exceed the limit"), std::string::npos) << refused.error().to_string();
}

// A BMP of 16,777,216 × 1 pixels (within the pixel count, 58 bytes long) is refused by its side:
// resizing it to the mask's square took minutes.
TEST(BrushGroups, APictureLongerThanTheSideLimitIsRefused) {
  // BMP numbers have the lowest byte first: 0x3a is the file size of 58, 0x36 the pixel offset of
  // 54, and the width bytes 0, 0, 0, 1 make 0x01000000, or 16,777,216. The height is 1, at 24 bits
  // a pixel.
  std::vector<uint8_t> bmp = {'B', 'M', 0x3a, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0,
                              0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0x18, 0, 0, 0, 0, 0};
  // The list holds 34 bytes. The 24 added ones fill the remaining header fields and leave 4 bytes
  // of pixel data, far less than the declared row needs.
  bmp.resize(58, 0xda);
  const auto grey = image::decode_grey16(ByteSpan(bmp.data(), bmp.size()), brush_decode_limits());
  ASSERT_FALSE(grey);
  EXPECT_NE(grey.error().to_string().find("a side exceeds the limit of 4096 pixels"), std::string::npos)
      << grey.error().to_string();
}

TEST(BrushGroups, ColourPictureWithAlphaBecomesItsLuminance) {
  DataFolder data;
  fs::create_directories(data.brushes());
  core::image::Rgba8Image white{256, 64, std::vector<uint8_t>(256 * 64 * 4, 255)};
  // Alpha is the fourth byte of each pixel. With white left under zero alpha, a loader that
  // multiplied by alpha would give weights of 0 where the test expects 1.
  for (size_t i = 3; i < white.pixels.size(); i += 4) white.pixels[i] = 0;  // fully transparent
  ASSERT_TRUE(image::write_png_rgba8(data.brushes() / "white.png", white));
  auto b = load_brush_png(data.brushes() / "white.png");
  ASSERT_TRUE(b);
  // The mask is a square whatever the picture's shape: 256 × 64 pixels become 128 × 128.
  EXPECT_EQ(b->size, 128u);
  for (float w : b->mask) ASSERT_EQ(w, 1.0f);
}

TEST(BrushGroups, WithoutAnyDataFolderTheStoredPicturesDecodeFromMemory) {
  test::ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  test::ScopedEnv home("HOME", std::nullopt);
  const std::vector<BrushGroup> groups = load_brush_groups();
  ASSERT_EQ(groups.size(), 1u);
  // Compared as a list, not a set, so the order of the pictures held in memory is checked too; a
  // folder load sorts by name.
  EXPECT_EQ(names(groups[0]), (std::vector<std::string>{"Soft_circle", "Hard_circle", "Soft_square", "Hard_square",
                                                        "Noisy_circle", "Eroded_circle"}));
  EXPECT_EQ(kBuiltinBrushImages.size(), 6u);
}

}  // namespace
}  // namespace quarrend::io::brushes
