#include "app/kit/widgets/widgets.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/kit/theme/fonts.hpp"
#include "app/kit/theme/theme.hpp"
#include "kit_frame.hpp"

namespace quarrend::app::widgets {
namespace {

using test_kit::centre;
using test_kit::KitFrame;
using test_kit::painted;

enum class Mode : uint8_t { Fast, Fine, Exact };

TEST(ToggleValue, AClickWritesTheValueOnlyWhenItDiffers) {
  struct Case {
    Mode current;
    Mode button;
    Mode after;
    bool changed;
  };
  for (const Case& c : {Case{Mode::Fast, Mode::Fine, Mode::Fine, true},
                        Case{Mode::Fine, Mode::Fine, Mode::Fine, false},
                        Case{Mode::Exact, Mode::Fast, Mode::Fast, true}}) {
    KitFrame k;
    Mode current = c.current;
    Response last;
    bool ever_changed = false;
    bool ever_clicked = false;
    const auto body = [&] {
      last = toggle_value(current, c.button, "Choice");
      ever_changed |= last.changed;
      ever_clicked |= last.clicked;
    };
    k.frame(body);
    k.click(body, centre(last.min, last.max));
    EXPECT_TRUE(ever_clicked);
    EXPECT_EQ(current, c.after) << static_cast<int>(c.current) << " clicked on " << static_cast<int>(c.button);
    EXPECT_EQ(ever_changed, c.changed) << static_cast<int>(c.current) << " clicked on " << static_cast<int>(c.button);
  }
}

TEST(ToggleValue, NoClickChangesNothingAndTheButtonIsNamed) {
  KitFrame k;
  int current = 3;
  Response r;
  k.frame([&] { r = toggle_value(current, 4, "Four"); });
  EXPECT_FALSE(r.clicked);
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(current, 3);
  k.frame([&] { r = toggle_value(current, 4, "Four"); });
  const std::optional<NamedControl> named = find_named("Four");
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->min.x, r.min.x);
}

TEST(ToggleLabel, ASelectedButtonShowsTheSelectionColoursEvenWhenHovered) {
  KitFrame k;
  const ImU32 accent = theme::tk().accent.u32();
  Response r;
  const auto draw = [&](bool selected) {
    return [&r, selected] {
      toggle_label(selected, "Pick");
      r = last_item();
    };
  };
  k.frame(draw(true));
  EXPECT_TRUE(painted(accent)) << "selected at rest";
  k.frame(draw(true), centre(r.min, r.max));
  EXPECT_TRUE(painted(accent)) << "selected and hovered";
  k.frame(draw(false));
  EXPECT_FALSE(painted(accent)) << "not selected, not hovered: no frame";
}

TEST(SliderLabel, TheValueStandsSixPointsAfterTheNameInTheSmallStyle) {
  for (float scale : {1.0f, 2.0f}) {
    KitFrame k(scale);
    k.frame([&] {
      const SliderLabel label = slider_label("Radius", "12 m");
      const ImFont* body = theme::font_of(theme::TextStyleId::Body);
      const ImFont* small = theme::font_of(theme::TextStyleId::Small);
      const float name = body->CalcTextSizeA(body->FontSize, FLT_MAX, 0.0f, "Radius").x;
      const float value = small->CalcTextSizeA(small->FontSize, FLT_MAX, 0.0f, "12 m").x;
      EXPECT_FLOAT_EQ(label.size().x, name + 6.0f * scale + value) << "scale " << scale;
      EXPECT_FLOAT_EQ(label.size().y, body->FontSize) << "scale " << scale;
      EXPECT_FLOAT_EQ(px_per_point(), scale);
      label.draw(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos());
    });
    EXPECT_TRUE(painted(theme::style_for(theme::Variant::Dark).weak_text.u32())) << "the value in the weak colour";
  }
}

TEST(ProgressBar, FillsInTheAccentBackgroundOnlyForAFractionAboveZero) {
  struct Case {
    float fraction;
    bool filled;
  };
  for (const Case& c : {Case{0.5f, true}, Case{7.0f, true}, Case{0.0f, false}, Case{-1.0f, false},
                        Case{std::numeric_limits<float>::quiet_NaN(), false}}) {
    KitFrame k;
    k.frame([&] { (void)progress_bar(c.fraction, "Working"); });
    EXPECT_EQ(painted(theme::tk().accent_bg.u32()), c.filled) << c.fraction;
  }
}

}  // namespace
}  // namespace quarrend::app::widgets
