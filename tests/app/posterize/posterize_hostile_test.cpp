// A hostile picture in the posterize window: refused by its declared size before any pixel is
// allocated. Alone in its file because it measures the heap.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "app/posterize/posterize_window.hpp"
#include "support/peak_alloc.hpp"  // the one source of app_tests that includes it
#include "support/temp_dir.hpp"

namespace quarrend::app::posterize {
namespace {

namespace fs = std::filesystem;

uint32_t crc32(const uint8_t* data, size_t n) {
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < n; ++i) {
    c ^= data[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

void put32be(std::vector<uint8_t>& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

TEST(PosterizeWindow, AHostilePictureFailsWithAnImageErrorWithoutALargeAllocation) {
  test::TempDir dir;
  AppContext ctx;
  ctx.locale = core::localization::Locale::from_lang("en");
  std::optional<PosterizeDialog> slot = PosterizeDialog::make({}, 6);
  // PNGs whose header declares many pixels (past the decoders' limit, and just within it), with a
  // valid checksum and no pixel data.
  for (const uint32_t side : {100000u, 16384u}) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr = {'I', 'H', 'D', 'R'};
    put32be(ihdr, side);
    put32be(ihdr, side);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    put32be(png, 13);
    png.insert(png.end(), ihdr.begin(), ihdr.end());
    put32be(png, crc32(ihdr.data(), ihdr.size()));
    const fs::path path = dir / "hostile.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    peak_alloc::Scope scope;
    open_picture(ctx, slot, path);
    EXPECT_LT(scope.peak(), uint64_t{1} << 20);
    EXPECT_EQ(ctx.status.rfind("Image error: ", 0), 0u) << ctx.status;
    ASSERT_TRUE(slot);  // the open dialog stays
    EXPECT_EQ(slot->color_count, 6u);
  }
}

}  // namespace
}  // namespace quarrend::app::posterize
