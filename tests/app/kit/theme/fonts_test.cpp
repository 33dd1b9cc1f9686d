#include "app/kit/theme/fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "app/kit/theme/theme.hpp"
#include "core/platform/localization.hpp"
#include "support/gui_harness.hpp"

namespace quarrend::app::theme {
namespace {

TEST(Fonts, EveryBakedFontDrawsUmlautsAndSharpSWithoutReplacementAtScaleOneAndTwo) {
  const ImWchar text[] = {'G', 'r', 0x00F6, 0x00DF, 'e'};  // "Größe"
  for (float scale : {1.0f, 2.0f}) {
    test::HeadlessGui gui(scale);
    const Fonts& fonts = gui.theme().fonts;
    ASSERT_EQ(fonts.all().size(), 5u) << "one font per distinct family and size";
    for (ImFont* font : fonts.all()) {
      for (ImWchar c : text) {
        const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
        ASSERT_NE(glyph, nullptr) << "U+" << std::hex << c << " at scale " << scale;
        EXPECT_TRUE(glyph->Visible) << "U+" << std::hex << c << " at scale " << scale;
      }
    }
    for (size_t i = 0; i < kTextStyleCount; ++i) {
      const ImFont* font = fonts.get(static_cast<TextStyleId>(i));
      ASSERT_NE(font, nullptr);
      EXPECT_FLOAT_EQ(font->FontSize, kTextStyles[i].size * scale) << "style " << i;
    }
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], fonts.get(TextStyleId::Body)) << "body text is the default";
    // Symbols Inter lacks come from DejaVu Sans.
    EXPECT_NE(fonts.get(TextStyleId::Body)->FindGlyphNoFallback(0x2192), nullptr);  // →
  }
}

// The code points of UTF-8 text (the tables are well-formed UTF-8).
std::vector<uint32_t> code_points(std::string_view text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += n;
  }
  return out;
}

// Every character of the translations and the status signs, each once.
std::vector<uint32_t> interface_characters() {
  std::vector<uint32_t> wanted = {0x26A0, 0x27F2};  // ⚠ before warnings and GPU trouble, ⟲ reset
  for (const core::localization::BuiltinTable& table : core::localization::builtin_tables()) {
    for (uint32_t c : code_points(table.toml)) wanted.push_back(c);
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  return wanted;
}

void expect_interface_glyphs(const Fonts& fonts) {
  const std::vector<uint32_t> wanted = interface_characters();
  for (ImFont* font : fonts.all()) {
    for (uint32_t c : wanted) {
      if (c < 0x20) continue;  // line breaks and tabs are laid out, not drawn
      EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
          << "U+" << std::hex << c << " in " << font->GetDebugName();
    }
  }
}

TEST(Fonts, EveryCharacterOfTheTranslationsAndTheStatusSignsHasAGlyph) {
  test::HeadlessGui gui(1.0f);
  expect_interface_glyphs(gui.theme().fonts);
}

TEST(Fonts, AStartBakesTheInterfaceCharactersFirstAndEveryRangeOnceAFrameIsShown) {
  test::HeadlessGui gui(1.0f);
  Fonts& fonts = gui.theme().fonts;
  constexpr ImWchar kBoxCorner = 0x250C;  // a symbol block only the full atlas holds
  fonts.start_small();
  fonts.build(*ImGui::GetIO().Fonts, 1.0f);
  ASSERT_TRUE(fonts.small());
  ASSERT_EQ(fonts.all().size(), 5u);
  expect_interface_glyphs(fonts);
  EXPECT_EQ(fonts.get(TextStyleId::Body)->FindGlyphNoFallback(kBoxCorner), nullptr);
  EXPECT_FALSE(fonts.wants_build()) << "the first frame draws with the small atlas";
  gui.new_frame();
  EXPECT_TRUE(fonts.small());
  gui.end_frame();
  fonts.frame_shown();
  EXPECT_TRUE(fonts.wants_build());
  const uint64_t before = fonts.generation();
  gui.new_frame();
  EXPECT_EQ(fonts.generation(), before + 1);
  EXPECT_FALSE(fonts.small());
  EXPECT_FALSE(fonts.wants_build());
  EXPECT_NE(fonts.get(TextStyleId::Body)->FindGlyphNoFallback(kBoxCorner), nullptr);
  gui.end_frame();
  fonts.frame_shown();
  EXPECT_FALSE(fonts.wants_build()) << "the full atlas is baked once";
}

TEST(Fonts, AHeldStartKeepsTheSmallAtlasThroughItsFramesAndBakesEverythingOnceReleased) {
  test::HeadlessGui gui(1.0f);
  Fonts& fonts = gui.theme().fonts;
  constexpr ImWchar kBoxCorner = 0x250C;
  fonts.start_small();
  fonts.hold_full();
  fonts.build(*ImGui::GetIO().Fonts, 1.0f);
  const uint64_t small_generation = fonts.generation();
  for (int frame = 0; frame < 3; ++frame) {
    gui.new_frame();
    // The node canvas asks for its size in every frame; it draws with a baked one meanwhile.
    EXPECT_EQ(fonts.sized(FontFamily::Proportional, 19.0f), nullptr);
    gui.end_frame();
    fonts.frame_shown();
    EXPECT_FALSE(fonts.wants_build()) << "frame " << frame << ": the map's frames draw with the small atlas";
  }
  EXPECT_EQ(fonts.generation(), small_generation);
  // A new scale meanwhile bakes the small atlas again, not every range.
  gui.set_scale(2.0f);
  gui.new_frame();
  EXPECT_TRUE(fonts.small());
  expect_interface_glyphs(fonts);
  gui.end_frame();
  fonts.release_full();
  EXPECT_FALSE(fonts.wants_build()) << "the atlas is baked after a frame is shown, not inside one";
  fonts.frame_shown();
  ASSERT_TRUE(fonts.wants_build());
  gui.new_frame();
  EXPECT_FALSE(fonts.small());
  EXPECT_NE(fonts.get(TextStyleId::Body)->FindGlyphNoFallback(kBoxCorner), nullptr);
  ImFont* sized = fonts.sized(FontFamily::Proportional, 19.0f);
  ASSERT_NE(sized, nullptr) << "the size asked for while held is baked with the rest";
  EXPECT_NE(sized->FindGlyphNoFallback(kBoxCorner), nullptr);
  gui.end_frame();
  fonts.frame_shown();
  EXPECT_FALSE(fonts.wants_build()) << "the full atlas is baked once";
}

TEST(Fonts, AnAtlasBakedAheadHoldsTheFirstFrameGlyphsAndIsKeptOnlyWhereABuildWouldBakeTheSame) {
  ASSERT_EQ(ImGui::GetCurrentContext(), nullptr) << "the worker runs without a GUI context";
  FontBakeAhead ahead(1.0f);
  Fonts fonts;
  AtlasPtr atlas = ahead.take(fonts);
  ASSERT_NE(atlas, nullptr);
  ASSERT_TRUE(fonts.small());
  ASSERT_EQ(fonts.all().size(), 5u);
  expect_interface_glyphs(fonts);
  const uint64_t generation = fonts.generation();
  EXPECT_FALSE(fonts.keep(*atlas, 2.0f)) << "another scale bakes again";
  ImFontAtlas other;
  EXPECT_FALSE(fonts.keep(other, 1.0f)) << "an atlas without these fonts";
  fonts.start_small();
  EXPECT_TRUE(fonts.keep(*atlas, 1.0f));
  EXPECT_FALSE(fonts.keep(*atlas, 1.0f)) << "the start_small is used up: a build now bakes every range";
  fonts.start_small();
  fonts.frame_shown();
  EXPECT_FALSE(fonts.keep(*atlas, 1.0f)) << "a frame was shown: every range is to be baked";
  EXPECT_EQ(fonts.generation(), generation);
}

// Started before the scale is known, the worker bakes once it comes: the atlas is the one a known
// scale bakes; nothing when the scale is none or its promise is dropped unkept.
TEST(Fonts, AnAtlasStartedBeforeItsScaleBakesOnceTheScaleComes) {
  ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
  struct Case {
    const char* what;
    std::optional<std::optional<float>> scale;  // none: the promise is dropped
    bool baked;
  };
  const Case cases[] = {
      {"a scale", std::optional<float>(2.0f), true},
      {"no scale", std::optional<float>(), false},
      {"a dropped promise", std::nullopt, false},
  };
  for (const Case& c : cases) {
    auto promise = std::make_unique<std::promise<std::optional<float>>>();
    FontBakeAhead ahead(promise->get_future().share());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the worker waits meanwhile
    if (c.scale) {
      promise->set_value(*c.scale);
    } else {
      promise.reset();
    }
    Fonts fonts;
    AtlasPtr atlas = ahead.take(fonts);
    EXPECT_EQ(atlas != nullptr, c.baked) << c.what;
    if (!c.baked) {
      EXPECT_EQ(fonts.generation(), 0u) << c.what;
      continue;
    }
    EXPECT_TRUE(fonts.small()) << c.what;
    expect_interface_glyphs(fonts);
    fonts.start_small();
    EXPECT_TRUE(fonts.keep(*atlas, 2.0f)) << "baked at the scale that came";
  }
}

TEST(Fonts, NothingIsBakedAheadWithoutAScale) {
  FontBakeAhead ahead(std::nullopt);
  Fonts fonts;
  EXPECT_EQ(ahead.take(fonts), nullptr);
  EXPECT_EQ(fonts.generation(), 0u);
}

TEST(Fonts, TheThemeKeepsAnAtlasBakedAheadAtItsScaleAndBakesAgainAtAnother) {
  ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
  FontBakeAhead ahead(1.0f);
  ThemeState state;
  AtlasPtr atlas = ahead.take(state.fonts);
  ImGuiContext* context = ImGui::CreateContext(atlas.get());
  ImGui::SetCurrentContext(context);
  const uint64_t generation = state.fonts.generation();
  state.fonts.start_small();
  apply(state, "dark", 1.0f, std::nullopt);
  EXPECT_EQ(state.fonts.generation(), generation);
  EXPECT_TRUE(state.fonts.small());
  EXPECT_EQ(ImGui::GetIO().Fonts, atlas.get()) << "the context shares the atlas";
  apply(state, "light", 2.0f, std::nullopt);
  EXPECT_EQ(state.fonts.generation(), generation + 1);
  EXPECT_FLOAT_EQ(state.fonts.get(TextStyleId::Heading)->FontSize, 30.0f);
  ImGui::DestroyContext(context);
}

TEST(Fonts, AtlasIsBakedAgainWhenTheScaleChanges) {
  test::HeadlessGui gui(1.0f);
  const uint64_t before = gui.theme().fonts.generation();
  gui.new_frame();
  gui.end_frame();
  EXPECT_EQ(gui.theme().fonts.generation(), before);
  gui.set_scale(2.0f);
  gui.new_frame();
  EXPECT_EQ(gui.theme().fonts.generation(), before + 1);
  EXPECT_FLOAT_EQ(gui.theme().fonts.get(TextStyleId::Heading)->FontSize, 30.0f);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.x, 12.0f) << "spacing scales with the fonts";
  ImGui::Text("Größe");
  gui.end_frame();
  EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
}

}  // namespace
}  // namespace quarrend::app::theme
