#include "app/kit/widgets/icon_buttons.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/kit/theme/theme.hpp"
#include "kit_frame.hpp"

namespace quarrend::app::widgets {
namespace {

using test_kit::centre;
using test_kit::image_box;
using test_kit::KitFrame;

// A texture id no store hands out, so its quads are found in the draw data.
const ImTextureID kPicture = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(0x5eed));

TEST(IconSides, FollowTheRowHeightWithALowerBoundOfSix) {
  struct Case {
    float (*side)(float);
    float h;
    float points;
  };
  for (const Case& c : {Case{inline_icon_side, 16.0f, 12.0f}, Case{inline_icon_side, 5.0f, 6.0f},
                        Case{inline_icon_side, 12.5f, 10.0f}, Case{menu_icon_side, 12.5f, 9.0f},
                        Case{menu_icon_side, 7.0f, 6.0f}, Case{action_icon_side, 12.5f, 10.0f},
                        Case{action_icon_side, 20.0f, 16.0f}}) {
    EXPECT_EQ(c.side(c.h), c.points) << "h " << c.h;
  }
  EXPECT_FLOAT_EQ(inline_padding(16.0f), 0.18f * 16.0f);
  EXPECT_FLOAT_EQ(inline_padding(5.0f), 1.0f);
}

TEST(IconButtons, DrawTheIconAtItsSideTintedAndKeepTheirSize) {
  struct Case {
    const char* name;
    float scale;
    Response (*draw)();
    float icon;        // points
    float min_side;    // points (0: no minimum)
  };
  const Case cases[] = {
      {"icon", 1.0f, [] { return icon_button(kPicture, "##a"); }, 12.0f, 20.0f},
      {"icon", 2.0f, [] { return icon_button(kPicture, "##a"); }, 12.0f, 20.0f},
      {"inline", 1.0f, [] { return inline_icon_button(kPicture, "##b"); }, 10.0f, 0.0f},
      {"inline", 2.0f, [] { return inline_icon_button(kPicture, "##b"); }, 10.0f, 0.0f},
      {"menu", 1.0f, [] { return menu_button(kPicture, "Rename"); }, 9.0f, 0.0f},
      {"action", 1.0f, [] { return action_button(kPicture, "Apply", 150.0f); }, 10.0f, 0.0f},
  };
  for (const Case& c : cases) {
    KitFrame k(c.scale);
    Response r;
    k.frame([&] { r = c.draw(); });
    const std::optional<ImRect> box = image_box(kPicture);
    ASSERT_TRUE(box.has_value()) << c.name;
    EXPECT_FLOAT_EQ(box->GetWidth(), c.icon * c.scale) << c.name << " at " << c.scale;
    EXPECT_FLOAT_EQ(box->GetHeight(), c.icon * c.scale) << c.name << " at " << c.scale;
    EXPECT_TRUE(test_kit::painted(theme::tk().text.u32())) << c.name << ": the icon tinted in text";
    const float w = r.max.x - r.min.x;
    const float h = r.max.y - r.min.y;
    EXPECT_GE(w, c.min_side * c.scale) << c.name;
    EXPECT_GE(h, c.min_side * c.scale) << c.name;
    if (std::string(c.name) == "inline") {
      EXPECT_FLOAT_EQ(h, box->GetHeight()) << "compact: no vertical padding";
    }
    if (std::string(c.name) == "menu") {
      EXPECT_FLOAT_EQ(h, ImGui::GetTextLineHeight()) << "compact: as high as its text";
    }
  }
}

TEST(IconButtons, TheActionButtonIsExactlyTheWidthByTheInteractionHeight) {
  for (float scale : {1.0f, 1.5f}) {
    KitFrame k(scale);
    Response r;
    k.frame([&] { r = action_button(kPicture, "Apply to the whole map", 90.0f); });
    EXPECT_FLOAT_EQ(r.max.x - r.min.x, 90.0f);
    EXPECT_FLOAT_EQ(r.max.y - r.min.y, 22.0f * scale);
  }
}

TEST(IconButtons, AClickIsReportedAndAMissingIconLeavesTheButtonWorking) {
  KitFrame k;
  Response r;
  bool clicked = false;
  const auto body = [&] {
    r = icon_button(std::nullopt, "##nothing");
    clicked |= r.clicked;
  };
  k.frame(body);
  EXPECT_FLOAT_EQ(r.max.x - r.min.x, 20.0f);
  k.click(body, centre(r.min, r.max));
  EXPECT_TRUE(clicked);
}

TEST(PropsButton, ShowsTheSettingsIconAndTheCountOnlyWhenNotZero) {
  KitFrame k;
  Response none, twelve;
  k.frame([&] { none = props_button(&k.gui.textures(), 0); });
  const std::optional<render::UiTexture> settings = k.gui.textures().find(kit_icon_uri(KitIcon::Settings));
  ASSERT_TRUE(settings.has_value()) << "the gear drawing rasterizes";
  const std::optional<ImRect> icon = image_box(reinterpret_cast<ImTextureID>(settings->id));
  ASSERT_TRUE(icon.has_value());
  EXPECT_FLOAT_EQ(icon->GetWidth(), 12.0f);
  EXPECT_FLOAT_EQ(icon->GetHeight(), 12.0f);
  EXPECT_FLOAT_EQ(none.max.x - none.min.x, 20.0f) << "the icon alone";
  k.frame([&] { twelve = props_button(&k.gui.textures(), 12); });
  const float text = ImGui::CalcTextSize("12").x;
  EXPECT_FLOAT_EQ(twelve.max.x - twelve.min.x, 2.0f + 12.0f + ImGui::GetStyle().ItemInnerSpacing.x + text + 2.0f);
}

TEST(KitIcons, EveryDrawingIsBuiltInAndRasterizes) {
  KitFrame k;
  for (KitIcon icon : {KitIcon::Paint, KitIcon::Convert, KitIcon::Settings}) {
    EXPECT_FALSE(kit_icon_svg(icon).empty()) << kit_icon_file(icon);
    EXPECT_TRUE(kit_icon(&k.gui.textures(), icon).has_value()) << kit_icon_file(icon);
    EXPECT_EQ(kit_icon_uri(icon), "bytes://../../assets/icons/" + std::string(kit_icon_file(icon)));
  }
  EXPECT_FALSE(kit_icon(nullptr, KitIcon::Paint).has_value());
}

TEST(KitIcons, RasterizeAtThePowerOfTwoNearestTheAskedSide) {
  struct Case {
    uint32_t asked, side;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{12, 16}, Case{22, 16}, Case{23, 32}, Case{24, 32},
                       Case{32, 32}, Case{38, 32}, Case{48, 64}, Case{64, 64}}) {
    EXPECT_EQ(raster_side(c.asked), c.side) << "asked " << c.asked;
  }
  // The texture has that side, and asking again at a side that rounds to it keeps it.
  KitFrame k;
  const std::string svg(kit_icon_svg(KitIcon::Settings));
  const std::optional<render::UiTexture> made = icon_texture(k.gui.textures(), "settings", svg, 24);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->width, 32u);
  EXPECT_EQ(made->height, 32u);
  EXPECT_EQ(icon_texture(k.gui.textures(), "settings", svg, 30), made);
  EXPECT_EQ(icon_texture(k.gui.textures(), "settings", svg, 48)->width, 64u);
}

// The convert entry in a plain window: a button whose click opens the contents as a popup.
TEST(IconMenus, OutsideAMenuAClickOpensTheContentsAsAPopup) {
  KitFrame k;
  int calls = 0;
  MenuResult<int> result;
  Response button;
  const auto body = [&] {
    EXPECT_FALSE(inside_menu());
    result = menu_convert_sub(&k.gui.textures(), "Convert to", [&] {
      ++calls;
      EXPECT_TRUE(inside_menu());
      return 7;
    });
    button = last_item();
  };
  k.frame(body);
  EXPECT_FALSE(result.open);
  EXPECT_EQ(calls, 0);
  const ImVec2 at = centre(button.min, button.max);
  k.click(body, at);
  k.frame(body, at);
  EXPECT_TRUE(result.open);
  EXPECT_EQ(result.inner, std::optional<int>(7));
  EXPECT_GT(calls, 0);
}

// The colour entry inside a popup menu: a submenu entry.
TEST(IconMenus, InsideAMenuTheEntryOpensASubmenu) {
  KitFrame k;
  bool shown = false;
  MenuResult<void> result;
  ImVec2 entry(-1, -1);
  bool first = true;
  const auto body = [&] {
    if (first) ImGui::OpenPopup("frame_menu");
    first = false;
    if (!ImGui::BeginPopup("frame_menu")) return;
    EXPECT_TRUE(inside_menu());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    result = menu_color_sub(&k.gui.textures(), "Colour", [&] { shown = true; });
    entry = ImVec2(at.x + 40.0f, at.y + ImGui::GetTextLineHeight() * 0.5f);
    ImGui::EndPopup();
  };
  k.frame(body);
  EXPECT_FALSE(shown);
  // ImGui opens a submenu on hover; a click opens it too.
  for (int i = 0; i < 4 && !shown; ++i) k.frame(body, entry);
  if (!shown) k.click(body, entry);
  k.frame(body, entry);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(result.open);
  const std::optional<render::UiTexture> paint = k.gui.textures().find(kit_icon_uri(KitIcon::Paint));
  ASSERT_TRUE(paint.has_value());
  EXPECT_TRUE(image_box(reinterpret_cast<ImTextureID>(paint->id)).has_value()) << "the brush drawn beside the entry";
}

}  // namespace
}  // namespace quarrend::app::widgets
