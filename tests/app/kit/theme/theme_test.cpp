#include "app/kit/theme/theme.hpp"

#include <gtest/gtest.h>

#include "support/gui_harness.hpp"

namespace quarrend::app::theme {
namespace {

// The tables as written out in the design, one row per token: dark, light (opaque unless an
// alpha follows).
struct Row {
  Color32 ThemeTokens::*field;
  Color32 dark;
  Color32 light;
};

constexpr Color32 hex(uint32_t v, uint8_t a = 255) {
  return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), a};
}

const Row kRows[] = {
    {&ThemeTokens::hue_slate, hex(0x5C6470), hex(0x5C6470)},
    {&ThemeTokens::hue_blue, hex(0x3070A8), hex(0x3070A8)},
    {&ThemeTokens::hue_purple, hex(0x765CA0), hex(0x765CA0)},
    {&ThemeTokens::hue_green, hex(0x3E8254), hex(0x3E8254)},
    {&ThemeTokens::bg_inset, hex(0x0E1218), hex(0xFFFFFF)},
    {&ThemeTokens::bg_base, hex(0x141920), hex(0xE8EBF0)},
    {&ThemeTokens::bg_panel, hex(0x1A2028), hex(0xEEF0F4)},
    {&ThemeTokens::bg_raised, hex(0x252C36), hex(0xFFFFFF)},
    {&ThemeTokens::bg_hover, hex(0x313943), hex(0xDCE0E7)},
    {&ThemeTokens::border, hex(0x293037), hex(0xCBD1D9)},
    {&ThemeTokens::border_strong, hex(0x444C58), hex(0x9AA1AD)},
    {&ThemeTokens::text, hex(0xD6DAE0), hex(0x1F2328)},
    {&ThemeTokens::text_muted, hex(0x8B939E), hex(0x616A75)},
    {&ThemeTokens::text_strong, hex(0xFFFFFF), hex(0x000000)},
    {&ThemeTokens::accent, hex(0x06BEFA), hex(0x026F97)},
    {&ThemeTokens::accent_hover, hex(0x3FCEFB), hex(0x0284B2)},
    {&ThemeTokens::accent_pressed, hex(0x049DD1), hex(0x01597A)},
    {&ThemeTokens::on_accent, hex(0x0A1014), hex(0xFFFFFF)},
    {&ThemeTokens::accent_bg, hex(0x0B4B63), hex(0xC7DFF0)},
    {&ThemeTokens::accent_tint, Color32{6, 190, 250, 36}, Color32{2, 134, 180, 30}},
    {&ThemeTokens::warning, hex(0xE0A93C), hex(0x9A6A00)},
    {&ThemeTokens::error, hex(0xE8574A), hex(0xB3261E)},
    {&ThemeTokens::success, hex(0x4FBF6B), hex(0x1E7B3C)},
    {&ThemeTokens::neutral, hex(0x3C3C41), hex(0x3C3C41)},
};

TEST(Theme, TokenTablesEqualTheDesignEntryForEntry) {
  static_assert(sizeof(ThemeTokens) == 24 * sizeof(Color32), "24 tokens, nothing else");
  ASSERT_EQ(std::size(kRows), 24u);
  const ThemeTokens dark = tokens_for(Variant::Dark);
  const ThemeTokens light = tokens_for(Variant::Light);
  for (size_t i = 0; i < std::size(kRows); ++i) {
    // The rows follow the field order, so the i-th row is the i-th field.
    EXPECT_EQ(reinterpret_cast<const Color32*>(&dark) + i, &(dark.*kRows[i].field)) << "token " << i;
    EXPECT_EQ(dark.*kRows[i].field, kRows[i].dark) << "dark token " << i;
    EXPECT_EQ(light.*kRows[i].field, kRows[i].light) << "light token " << i;
  }
}

TEST(Theme, ThemeNamesSelectTheVariant) {
  struct Case {
    std::string_view name;
    std::optional<Variant> desktop;
    Variant expected;
  };
  const Case cases[] = {
      {"light", std::nullopt, Variant::Light},    {"light", Variant::Dark, Variant::Light},
      {"dark", Variant::Light, Variant::Dark},    {"Dark", std::nullopt, Variant::Dark},
      {"", Variant::Light, Variant::Dark},        {"Light", std::nullopt, Variant::Dark},
      {"system", Variant::Light, Variant::Light}, {"system", Variant::Dark, Variant::Dark},
      {"system", std::nullopt, Variant::Dark},    {"System", Variant::Light, Variant::Dark},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve(preference_from_name(c.name), c.desktop), c.expected) << '"' << c.name << '"';
  }
}

TEST(Theme, StyleCarriesSpacingAndWidgetColours) {
  for (Variant v : {Variant::Dark, Variant::Light}) {
    const ThemeTokens t = tokens_for(v);
    const Style s = style_for(v);
    EXPECT_EQ(s.imgui.ItemSpacing.x, 6);
    EXPECT_EQ(s.imgui.ItemSpacing.y, 4);
    EXPECT_EQ(s.imgui.FramePadding.x, 8);
    EXPECT_EQ(s.imgui.FramePadding.y, 3);
    EXPECT_EQ(s.imgui.WindowPadding.x, 8);
    EXPECT_EQ(s.imgui.IndentSpacing, 16);
    EXPECT_EQ(s.imgui.FrameRounding, 4);
    EXPECT_EQ(s.imgui.WindowRounding, 6);
    EXPECT_EQ(s.imgui.PopupRounding, 6);
    EXPECT_EQ(s.imgui.FrameBorderSize, 1);
    EXPECT_EQ(s.interact_size.y, 22);
    EXPECT_EQ(s.slider_width, 120);
    EXPECT_EQ(s.text_styles[static_cast<size_t>(TextStyleId::Heading)], (TextStyle{15.0f, FontFamily::UiMedium}));
    EXPECT_EQ(s.inactive.weak_fill, t.bg_raised);
    EXPECT_EQ(s.hovered.text, t.text_strong);
    EXPECT_EQ(s.active.fill, t.accent_pressed);
    EXPECT_EQ(s.faint_bg, v == Variant::Dark ? t.bg_panel : t.bg_raised);
    const auto same = [](const ImVec4& a, Color32 b) {
      const ImVec4 e = b.vec4();
      return a.x == e.x && a.y == e.y && a.z == e.z && a.w == e.w;
    };
    EXPECT_TRUE(same(s.imgui.Colors[ImGuiCol_WindowBg], t.bg_panel));
    EXPECT_TRUE(same(s.imgui.Colors[ImGuiCol_Button], t.bg_raised));
    EXPECT_TRUE(same(s.imgui.Colors[ImGuiCol_FrameBg], t.bg_inset));
    EXPECT_TRUE(same(s.imgui.Colors[ImGuiCol_Text], t.text));
    EXPECT_TRUE(same(s.imgui.Colors[ImGuiCol_TextDisabled], t.text_muted));
    EXPECT_EQ(variant_of(s.imgui), v);
  }
}

TEST(Theme, TkFollowsTheStyleBeingDrawn) {
  test::HeadlessGui gui(1.0f, "dark");
  gui.new_frame();
  EXPECT_EQ(tk(), tokens_for(Variant::Dark));
  // A region drawn with the light window fill inside the dark window gets light tokens.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, tokens_for(Variant::Light).bg_panel.vec4());
  EXPECT_EQ(tk(), tokens_for(Variant::Light));
  ImGui::PopStyleColor();
  EXPECT_EQ(tk(), tokens_for(Variant::Dark));
  gui.end_frame();
}

TEST(Theme, SystemPreferenceSwitchesWithTheDesktopWithoutANewApply) {
  test::HeadlessGui gui(1.0f, "system");
  EXPECT_EQ(current_variant(gui.theme()), Variant::Dark);  // no desktop preference known
  const uint64_t fonts = gui.theme().fonts.generation();
  sync(gui.theme(), 1.0f, Variant::Light);
  EXPECT_EQ(current_variant(gui.theme()), Variant::Light);
  EXPECT_EQ(tk(), tokens_for(Variant::Light));
  sync(gui.theme(), 1.0f, Variant::Dark);
  EXPECT_EQ(tk(), tokens_for(Variant::Dark));
  EXPECT_EQ(gui.theme().fonts.generation(), fonts) << "a variant switch needs no new atlas";

  apply(gui.theme(), "light", 1.0f, Variant::Dark);
  sync(gui.theme(), 1.0f, Variant::Dark);
  EXPECT_EQ(current_variant(gui.theme()), Variant::Light);
}

TEST(Theme, ThemeChosenInsideAFrameIsInstalledBeforeTheNextFrame) {
  test::HeadlessGui gui(1.0f, "dark");
  const uint64_t fonts = gui.theme().fonts.generation();
  gui.new_frame();
  // A menu item or a palette command runs between NewFrame and Render, with the atlas locked.
  apply(gui.theme(), "light", 1.0f, std::nullopt);
  EXPECT_EQ(current_variant(gui.theme()), Variant::Dark) << "the frame being drawn keeps its theme";
  EXPECT_EQ(tk(), tokens_for(Variant::Dark));
  gui.end_frame();
  gui.new_frame();
  EXPECT_EQ(current_variant(gui.theme()), Variant::Light);
  EXPECT_EQ(tk(), tokens_for(Variant::Light));
  gui.end_frame();
  EXPECT_EQ(gui.theme().fonts.generation(), fonts) << "the atlas built at start serves both themes";
  EXPECT_FALSE(gui.theme().pending.has_value());
}

}  // namespace
}  // namespace quarrend::app::theme
