#include "app/kit/platform/icon.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "app/kit/theme/embedded.hpp"

namespace quarrend::app::platform {
namespace {

std::span<const unsigned char> bytes(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

constexpr const char* kSvgLibrary = "librsvg-2.so.2";

bool svg_loaded() { return dlopen(kSvgLibrary, RTLD_LAZY | RTLD_NOLOAD) != nullptr; }

// Read as the process starts, after the libraries it is linked with are loaded and before any test
// draws an icon.
const bool svg_loaded_at_start = svg_loaded();

// The SVG library, with the text layout and image libraries it brings, is loaded at the first icon,
// not with the program.
TEST(Icon, TheSvgLibraryIsLoadedAtTheFirstIconNotAtTheStart) {
  EXPECT_FALSE(svg_loaded_at_start);
  ASSERT_TRUE(builtin_icon().has_value());
  EXPECT_TRUE(svg_loaded());
}

TEST(Icon, BuiltinDrawingIs256By275WithTransparentCorners) {
  const auto svg = embedded::app_icon_svg();
  EXPECT_EQ(svg.size(), 788u);
  const std::string text(svg.begin(), svg.end());
  EXPECT_NE(text.find("viewBox=\"0 0 1024 1100\""), std::string::npos);

  const auto icon = builtin_icon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 256u);
  EXPECT_EQ(icon->height, 275u);
  ASSERT_EQ(icon->rgba.size(), 256u * 275u * 4u);
  const auto alpha = [&](uint32_t x, uint32_t y) { return icon->rgba[(size_t{y} * icon->width + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0) << "rounded corner";
  EXPECT_EQ(alpha(128, 137), 255) << "the drawing's middle";
  // Straight alpha: an opaque dark background pixel keeps its colour (#141920).
  const uint8_t* p = &icon->rgba[(size_t{20} * icon->width + 128) * 4];
  EXPECT_EQ(p[0], 0x14);
  EXPECT_EQ(p[1], 0x19);
  EXPECT_EQ(p[2], 0x20);
}

TEST(Icon, SizeFollowsTheDocumentShrunkToFit1024AndAtLeastOnePixel) {
  struct Case {
    std::string size;
    uint32_t width, height;
  };
  const Case cases[] = {
      {"width=\"4096\" height=\"2048\"", 1024, 512},
      {"width=\"10\" height=\"3.4\"", 10, 3},
      {"width=\"2000\" height=\"0.2\"", 1024, 1},
  };
  for (const Case& c : cases) {
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" " + c.size +
                            "><rect width=\"100%\" height=\"100%\" fill=\"red\"/></svg>";
    const auto icon = rasterize_icon(bytes(svg));
    ASSERT_TRUE(icon.has_value()) << c.size;
    EXPECT_EQ(icon->width, c.width) << c.size;
    EXPECT_EQ(icon->height, c.height) << c.size;
  }
}

TEST(Icon, DocumentThatDoesNotParseGivesNoIcon) {
  EXPECT_FALSE(rasterize_icon(bytes("<svg xmlns=\"http://www.w3.org/2000/svg\"")).has_value());
  EXPECT_FALSE(rasterize_icon(bytes("not an image")).has_value());
  EXPECT_FALSE(rasterize_icon({}).has_value());
}

}  // namespace
}  // namespace quarrend::app::platform
