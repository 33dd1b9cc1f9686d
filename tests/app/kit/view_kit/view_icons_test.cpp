#include "app/kit/view_kit/view_icons.hpp"

#include <gtest/gtest.h>

#include "app/kit/platform/icon.hpp"

namespace quarrend::app::view_icons {
namespace {

TEST(ViewIcons, EveryIconRasterizesToAWhiteNonEmptyTextureUnderItsUri) {
  auto store = render::make_null_texture_store();
  for (size_t i = 0; i < kIconCount; ++i) {
    const Icon icon = static_cast<Icon>(i);
    const std::string_view text = svg(icon);
    ASSERT_FALSE(text.empty()) << file_name(icon);
    const auto image = platform::rasterize_svg(
        std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()), 38, true);
    ASSERT_TRUE(image) << file_name(icon);
    EXPECT_EQ(image->width, 38u) << file_name(icon);
    size_t covered = 0, coloured = 0;
    for (size_t p = 0; p < image->rgba.size(); p += 4) {
      if (image->rgba[p + 3] == 0) continue;
      ++covered;
      if (image->rgba[p] < 250 || image->rgba[p + 1] < 250 || image->rgba[p + 2] < 250) ++coloured;
    }
    EXPECT_GT(covered, 38u * 38u / 20u) << file_name(icon) << " draws something";
    EXPECT_EQ(coloured, 0u) << file_name(icon) << " is white, tinted when drawn";
    const auto texture = view_icons::texture(*store, icon, 38);
    ASSERT_TRUE(texture) << file_name(icon);
    EXPECT_EQ(store->find(uri(icon)), texture);
  }
  EXPECT_EQ(store->size(), kIconCount);
  EXPECT_EQ(uri(Icon::SteveInv), "bytes://../../assets/icons/steve_inv.svg");
}

TEST(ViewIcons, TheTwoFacesDiffer) {
  EXPECT_NE(svg(Icon::Steve), svg(Icon::SteveInv));
}

}  // namespace
}  // namespace quarrend::app::view_icons
