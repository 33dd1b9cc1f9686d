// A hostile picture in the posterize window: refused by its declared size before any pixel is
// allocated. Alone in its file because it measures the heap.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "app/windows/posterize/posterize_window.hpp"
#include "support/peak_alloc.hpp"  // the one source of app_tests that includes it
#include "support/hostile_png.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::posterize {
namespace {

namespace fs = std::filesystem;

TEST(PosterizeWindow, AHostilePictureFailsWithAnImageErrorWithoutALargeAllocation) {
  test::TempDir dir;
  AppContext ctx;
  ctx.locale = core::localization::Locale::from_lang("en");
  std::optional<PosterizeDialog> slot = PosterizeDialog::make({}, 6);
  // PNGs whose header declares many pixels (past the decoders' limit, and just within it), with a
  // valid checksum and no pixel data.
  for (const uint32_t side : {100000u, 16384u}) {
    const std::vector<uint8_t> png = test::header_only_png(side);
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
