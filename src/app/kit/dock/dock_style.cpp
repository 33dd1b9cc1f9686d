// The dock's colours and sizes from the theme's tokens.
#include "app/kit/dock/dock_style.hpp"

namespace quarrend::app::dock {

dock::DockStyle dock_style(theme::Variant variant) {
  const theme::ThemeTokens t = theme::tokens_for(variant);
  const theme::Style base = theme::style_for(variant);
  dock::DockStyle s;
  const dock::TabColors panel{t.bg_panel.u32(), t.text_strong.u32()};
  const dock::TabColors inset{t.bg_inset.u32(), t.text_muted.u32()};
  s.tab_active = panel;
  s.tab_inactive = inset;
  s.tab_focused = panel;
  s.tab_hovered = {t.bg_base.u32(), t.text.u32()};
  s.tab_inactive_keyboard = inset;
  s.tab_active_keyboard = panel;
  s.tab_focused_keyboard = panel;
  s.tab_outline = IM_COL32(0, 0, 0, 0);
  s.tab_rounding = 0.0f;
  s.tab_spacing = 2.0f;
  s.tab_padding = base.imgui.FramePadding.x;
  s.active_tab_underline = false;
  s.body_fill = t.bg_panel.u32();
  s.body_stroke = 0.0f;
  s.body_margin = ImVec2(8.0f, 6.0f);
  s.tab_bar_fill = t.bg_inset.u32();
  s.tab_bar_height = 26.0f;
  s.tab_bar_rounding = 0.0f;
  s.tab_bar_line = IM_COL32(0, 0, 0, 0);
  s.separator_width = 1.0f;
  s.separator_extra = 9.0f;
  s.separator_limit = dock::DockStyle{}.separator_limit;
  s.separator_idle = t.border.u32();
  s.separator_hovered = t.accent.u32();
  s.separator_dragged = t.accent.u32();
  s.drop_preview = t.accent_tint.u32();
  s.main_border = false;
  return s;
}

dock::DockStyle dock_style() { return dock_style(theme::variant_of(ImGui::GetStyle())); }

}  // namespace quarrend::app::dock
