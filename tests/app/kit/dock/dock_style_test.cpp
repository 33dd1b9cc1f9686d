// The dock's style from the theme: sizes shared by both variants, colours from each variant's
// tokens.
#include "app/kit/dock/dock_style.hpp"

#include <gtest/gtest.h>

namespace quarrend::app::theme {
namespace {

TEST(DockStyle, SizesAreTheSameInBothVariants) {
  for (const Variant v : {Variant::Dark, Variant::Light}) {
    const dock::DockStyle s = dock::dock_style(v);
    EXPECT_EQ(s.tab_bar_height, 26.0f);
    EXPECT_EQ(s.separator_width, 1.0f);
    EXPECT_EQ(s.separator_extra, 9.0f);
    EXPECT_EQ(s.separator_limit, 175.0f);
    EXPECT_EQ(s.tab_rounding, 0.0f);
    EXPECT_EQ(s.tab_bar_rounding, 0.0f);
    EXPECT_EQ(s.body_margin.x, 8.0f);
    EXPECT_EQ(s.body_margin.y, 6.0f);
    EXPECT_EQ(s.tab_bar_line >> IM_COL32_A_SHIFT, 0u) << "no line under the tab bar";
    EXPECT_FALSE(s.main_border);
  }
}

TEST(DockStyle, ColoursComeFromTheVariantsTokens) {
  for (const Variant v : {Variant::Dark, Variant::Light}) {
    const ThemeTokens t = tokens_for(v);
    const dock::DockStyle s = dock::dock_style(v);
    EXPECT_EQ(s.tab_active.fill, t.bg_panel.u32());
    EXPECT_EQ(s.tab_active.text, t.text_strong.u32());
    EXPECT_EQ(s.tab_inactive.fill, t.bg_inset.u32());
    EXPECT_EQ(s.tab_inactive.text, t.text_muted.u32());
    EXPECT_EQ(s.tab_hovered.fill, t.bg_base.u32());
    EXPECT_EQ(s.tab_bar_fill, t.bg_inset.u32());
    EXPECT_EQ(s.body_fill, t.bg_panel.u32());
    EXPECT_EQ(s.separator_idle, t.border.u32());
    EXPECT_EQ(s.separator_hovered, t.accent.u32());
    EXPECT_EQ(s.separator_dragged, t.accent.u32());
  }
  EXPECT_NE(dock::dock_style(Variant::Dark).body_fill, dock::dock_style(Variant::Light).body_fill);
}

}  // namespace
}  // namespace quarrend::app::theme
