// Overlays kept across runs: written to the options by the frame, read back by a second application
// under the same data folder from pictures of every format the dialog offers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "app/map_tools/overlays/overlay_tool.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/platform/file.hpp"
#include "io/image/encode.hpp"
#include "app/kit/settings/settings_file.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

Bytes bytes_of(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}
void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A 3 × 2 24-bit BMP, rows bottom up, each padded to 4 bytes.
Bytes bmp_3x2() {
  Bytes b = bytes_of({'B', 'M'});
  put32(b, 54 + 24);
  put32(b, 0);
  put32(b, 54);     // pixel data offset
  put32(b, 40);     // info header size
  put32(b, 3);      // width
  put32(b, 2);      // height (bottom up)
  put16(b, 1);      // planes
  put16(b, 24);     // bits per pixel
  put32(b, 0);      // no compression
  put32(b, 24);     // image size
  put32(b, 2835);   // pixels per metre, x and y
  put32(b, 2835);
  put32(b, 0);      // palette colours
  put32(b, 0);
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 9; ++i) b.push_back(static_cast<uint8_t>(40 * row + i));
    for (int i = 0; i < 3; ++i) b.push_back(0);
  }
  return b;
}

// A 2 × 3 uncompressed true-colour TGA, rows top down.
Bytes tga_2x3() {
  Bytes b = bytes_of({0, 0, 2, 0, 0, 0, 0, 0});
  put16(b, 0);   // x origin
  put16(b, 0);   // y origin
  put16(b, 2);   // width
  put16(b, 3);   // height
  b.push_back(24);
  b.push_back(0x20);  // top-left origin
  for (int i = 0; i < 18; ++i) b.push_back(static_cast<uint8_t>(10 * i));
  return b;
}

// The smallest GIF89a: one pixel of a two-colour palette.
Bytes gif_1x1() {
  return bytes_of({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x21, 0xF9, 4, 1, 0,
                   0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3B});
}

struct Picture {
  const char* file;
  uint32_t w, h;
};

// Writes the pictures into `dir`; the codecs' own encoders where the project has one.
void write_pictures(const fs::path& dir, const std::vector<Picture>& pictures) {
  fs::create_directories(dir);
  for (const Picture& p : pictures) {
    const fs::path path = dir / p.file;
    const std::string ext = path.extension().string();
    if (ext == ".bmp") {
      ASSERT_TRUE(core::write_file_atomic(path, bmp_3x2()).has_value());
    } else if (ext == ".tga") {
      ASSERT_TRUE(core::write_file_atomic(path, tga_2x3()).has_value());
    } else if (ext == ".gif") {
      ASSERT_TRUE(core::write_file_atomic(path, gif_1x1()).has_value());
    } else {
      const Bytes rgb(size_t{p.w} * p.h * 3, 120);
      ASSERT_TRUE(io::image::write_rgb8(path, p.w, p.h, rgb).has_value()) << p.file;
    }
  }
}

const std::vector<Picture> kPictures = {{"a.png", 5, 3},  {"b.jpg", 6, 4}, {"c.bmp", 3, 2}, {"d.tga", 2, 3},
                                        {"e.tiff", 7, 2}, {"f.gif", 1, 1}, {"g.webp", 3, 5}, {"gone.png", 4, 4}};

bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

TEST(OverlayRestore, ASecondApplicationRestoresEveryFormatAndSkipsADeletedFile) {
  test::AppFixture f;
  const fs::path dir = f.data.path() / "pictures";
  write_pictures(dir, kPictures);
  for (size_t i = 0; i < kPictures.size(); ++i) {
    const fs::path path = dir / kPictures[i].file;
    const Bytes bytes = core::read_whole_file(path, 1 << 20).value();
    ImageOverlay* o = overlay::add_overlay(f.app->tools, *f.app, kPictures[i].file, bytes, path);
    ASSERT_NE(o, nullptr) << kPictures[i].file;
    o->placement.cx = 10.5f + static_cast<float>(i);
    o->placement.cz = -3.25f * static_cast<float>(i);
    o->placement.sx = 0.5f + static_cast<float>(i);
    o->placement.sz = 0.125f;
    o->placement.rot = 0.3f * static_cast<float>(i);
    o->placement.transparency = 10.0f * static_cast<float>(i);
    o->placement.visible = i % 2 == 0;
  }
  // An overlay without a file is never saved.
  (void)overlay::add_overlay(f.app->tools, *f.app, "pasted", core::read_whole_file(dir / "a.png", 1 << 20).value(),
                             std::nullopt);
  f.frame();
  ASSERT_EQ(f.app->options.image_overlays.size(), kPictures.size());
  fs::remove(dir / "gone.png");
  const std::vector<ImageOverlay> first = std::move(f.app->tools.overlays);

  f.app.reset();
  f.app = QuarrendApp::make(CreationContext{f.host, f.services, {"quarrend"}, std::nullopt, nullptr});
  const std::vector<ImageOverlay>& again = f.app->tools.overlays;
  ASSERT_EQ(again.size(), kPictures.size() - 1);
  for (size_t i = 0; i < again.size(); ++i) {
    SCOPED_TRACE(kPictures[i].file);
    EXPECT_EQ(again[i].name, kPictures[i].file);
    EXPECT_EQ(again[i].source, first[i].source);
    EXPECT_EQ(again[i].image_width, kPictures[i].w);
    EXPECT_EQ(again[i].image_height, kPictures[i].h);
    EXPECT_FALSE(again[i].image.pixels.empty());
    for (const auto field : {&SavedOverlay::cx, &SavedOverlay::cz, &SavedOverlay::sx, &SavedOverlay::sz,
                             &SavedOverlay::rot, &SavedOverlay::transparency}) {
      EXPECT_TRUE(same_bits(again[i].placement.*field, first[i].placement.*field));
    }
    EXPECT_EQ(again[i].placement.visible, first[i].placement.visible);
  }
}

TEST(OverlayRestore, AnUnreadableOrUndecodableSavedFileIsSkippedSilently) {
  test::TempDir dir;
  write_pictures(dir.path(), {{"ok.png", 4, 2}});
  ASSERT_TRUE(core::write_file_atomic(dir.path() / "junk.png", Bytes{'n', 'o', 'p', 'e'}).has_value());
  fs::create_directories(dir.path() / "folder.png");
  AppContext ctx;
  ctx.project = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(64, 64).value());
  for (const char* name : {"folder.png", "junk.png", "missing.png", "ok.png"}) {
    SavedOverlay s;
    s.path = (dir.path() / name).string();
    s.cx = 7.0f;
    s.sx = s.sz = 2.0f;
    s.transparency = 20.0f;
    s.visible = true;
    ctx.options.image_overlays.push_back(s);
  }
  OverlayState tools;
  overlay::restore_overlays(tools, ctx);
  ASSERT_EQ(tools.overlays.size(), 1u);
  EXPECT_EQ(tools.overlays[0].name, "ok.png");
  EXPECT_EQ(tools.overlays[0].placement.cx, 7.0f);
  EXPECT_EQ(tools.overlays[0].placement.transparency, 20.0f);
}

TEST(OverlayOptions, APlacementThatIsNotANumberDoesNotRewriteTheOptionsEveryFrame) {
  test::AppFixture f;
  write_pictures(f.data.path(), {{"nan.png", 4, 4}});
  const fs::path picture = f.data.path() / "nan.png";
  ImageOverlay* o = overlay::add_overlay(f.app->tools, *f.app, "nan.png",
                                         core::read_whole_file(picture, 1 << 20).value(), picture);
  ASSERT_NE(o, nullptr);
  o->placement.cx = std::numeric_limits<float>::quiet_NaN();
  f.frame();
  const fs::path options = f.data_folder() / "options.json";
  ASSERT_TRUE(fs::exists(options));
  fs::remove(options);
  f.frame();
  f.frame();
  settings_file::flush();
  EXPECT_FALSE(fs::exists(options)) << "nothing changed, so nothing is written";
  f.app->tools.overlays[0].placement.cz = 5.0f;
  f.frame();
  settings_file::flush();
  EXPECT_TRUE(fs::exists(options)) << "a real change is still written";
}

}  // namespace
}  // namespace quarrend::app
