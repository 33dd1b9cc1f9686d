// The tool palettes, the tools' icons and the tools' part of picking a tool.
//
// Sections: tables · texts and icons · buttons · the Tools tab · the floating palette · picking.
#include "app/map_tools/tools/tools_panel.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/kit/keymap/labels.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/map_tools/tools/tool_options.hpp"
#include "app/kit/view_kit/view_bar.hpp"
#include "app/kit/widgets/kit_icons.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::tools_panel {
namespace {

// The side the view bar rasterizes its icons at (19 points, doubled), so the drawings both use
// (center.svg, overlay.svg) are made once and every size is drawn from the same texture.
constexpr float kRasterPoints = 19.0f * 2.0f;
constexpr size_t kTabRowLength = 5;

}  // namespace

// ---- tables -----------------------------------------------------------------------------------

float tab_button_width(float available) {
  return std::max((available - 4.0f * kTabSpacing) / static_cast<float>(kTabRowLength), kTabButtonMinWidth);
}

std::vector<std::vector<Tool>> tab_rows() {
  std::vector<std::vector<Tool>> rows;
  for (const ToolDef& def : tool_defs()) {
    if (!def.tool) continue;
    if (rows.empty() || rows.back().size() == kTabRowLength) rows.emplace_back();
    rows.back().push_back(tool_of(*def.tool));
  }
  return rows;
}

// Each group's label is a translation key.
const std::vector<ToolGroup>& overlay_groups() {
  static const std::vector<ToolGroup> groups = {
      {"tool.group_general", {Tool::Hand, Tool::Eyedropper, Tool::SpawnPoint, Tool::GlobalPainter, Tool::Overlay}},
      {"tool.group_sculpt", {Tool::Raise, Tool::Smooth, Tool::Flatten, Tool::Erosion}},
      {"tool.group_paint", {Tool::Paint, Tool::SprayCan, Tool::Curve, Tool::Eraser, Tool::Annotation}},
      {"tool.group_schematics", {Tool::PlaceObject}},
      {"tool.group_fluids", {Tool::FloodFill, Tool::Sponge, Tool::River}},
      {"tool.group_measure", {Tool::Ruler, Tool::Symmetry, Tool::Select}},
  };
  return groups;
}

std::string overlay_id(ViewKind kind) { return "##tools_overlay_" + std::string(view_kind_text(kind)); }

// ---- texts and icons --------------------------------------------------------------------------

std::string tooltip(const AppContext& ctx, Tool tool) {
  if (tool == Tool::None) return {};
  const core::localization::LocText text = ctx.locale.get(tool_def(tool_number(tool)).label_key);
  return with_shortcuts(text.view(), ctx.keymap, ctx.locale);
}

std::string description(const AppContext& ctx, Tool tool) {
  if (tool == Tool::None) return {};
  const core::localization::LocText text = ctx.locale.get(tool_def(tool_number(tool)).desc_key);
  return with_shortcuts(text.view(), ctx.keymap, ctx.locale);
}

std::optional<ImTextureID> tool_icon(render::UiTextureStore* store, Tool tool) {
  if (store == nullptr || tool == Tool::None) return std::nullopt;
  const ToolDef& def = tool_def(tool_number(tool));
  std::string_view svg;
  for (const auto& files : {TOOL_ICON_FILES, view_icons::ICON_FILES}) {
    for (const view_icons::IconFile& f : files) {
      if (f.name == def.icon) svg = f.text;
    }
  }
  if (svg.empty()) return std::nullopt;
  const auto side = static_cast<uint32_t>(std::ceil(kRasterPoints * view_bar::pt()));
  const std::optional<render::UiTexture> tex = widgets::icon_texture(*store, def.icon_uri(), svg, side);
  if (!tex) return std::nullopt;
  return reinterpret_cast<ImTextureID>(tex->id);
}

// ---- buttons ---------------------------------------------------------------------------------------

namespace {

struct ButtonStyle {
  ImVec2 size;
  float icon = 0.0f;
  bool idle_fill = true;  // the Tools tab fills idle buttons; the floating palette leaves them bare
};

// One tool button: painted from the current tool, named by its tooltip; its click goes to the
// palette click rule.
void tool_button(ToolsState& tools, const AppContext& ctx, render::UiTextureStore* store, Tool tool,
                 const ButtonStyle& look) {
  ImGui::PushID(tool_number(tool));
  const bool clicked = ImGui::InvisibleButton("##tool", look.size, ImGuiButtonFlags_MouseButtonLeft);
  widgets::Response r = widgets::last_item();
  const bool secondary = r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
  ImGui::PopID();

  const bool selected = tools.tool == tool;
  const theme::Style style = theme::style_for(theme::variant_of(ImGui::GetStyle()));
  const theme::ThemeTokens t = theme::tk();
  std::optional<theme::Color32> fill;
  if (selected) {
    fill = style.selection_fill;
  } else if (r.hovered) {
    fill = style.hovered.fill;
  } else if (look.idle_fill) {
    fill = style.inactive.fill;
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (fill) dl->AddRectFilled(r.min, r.max, fill->u32(), ImGui::GetStyle().FrameRounding);
  if (const std::optional<ImTextureID> icon = tool_icon(store, tool)) {
    const ImVec2 c((r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f);
    const float h = look.icon * 0.5f;
    dl->AddImage(*icon, ImVec2(c.x - h, c.y - h), ImVec2(c.x + h, c.y + h), ImVec2(0, 0), ImVec2(1, 1),
                 (selected ? t.on_accent : t.text).u32());
  }
  const std::string tip = tooltip(ctx, tool);
  if (r.hovered) ImGui::SetTooltip("%s", tip.c_str());
  widgets::named(r, tip);

  if (!clicked && !secondary) return;
  const PaletteClick click{tool, !clicked};
  if (tools.palette_click) {
    tools.palette_click(click);
  } else if (!click.secondary) {
    tools::select_tool(tools, ctx, tool);
  } else if (tools::drops_tool(tools, tool)) {
    tools.tool = Tool::None;
  }
}

}  // namespace

// ---- the Tools tab -------------------------------------------------------------------------------------

void draw_tools_panel(ToolsState& tools, AppContext& ctx, render::UiTextureStore* store) {
  const float s = view_bar::pt();
  if (ImGui::BeginChild("##tools_tab", ImVec2(0.0f, 0.0f), false)) {
    const float width = tab_button_width(ImGui::GetContentRegionAvail().x / s) * s;
    const ButtonStyle look{ImVec2(width, kTabButtonHeight * s), kTabIcon * s, true};
    const float row_gap = ImGui::GetStyle().ItemSpacing.y;
    for (const std::vector<Tool>& row : tab_rows()) {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kTabSpacing * s, row_gap));
      for (size_t i = 0; i < row.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        tool_button(tools, ctx, store, row[i], look);
      }
      ImGui::PopStyleVar();
    }
    if (tools.tool != Tool::None) {
      ImGui::Dummy(ImVec2(0.0f, 6.0f * s));
      const std::string text = description(ctx, tools.tool);
      ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
      ImGui::PushTextWrapPos(0.0f);
      ImGui::TextUnformatted(text.c_str());
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
    }
    tool_options::draw_tool_options(tools, ctx, true);
  }
  ImGui::EndChild();
}

// ---- the floating palette ------------------------------------------------------------------------------

namespace {

// The width of the labels' column: the design's width, or the widest label of the language.
float label_column(const AppContext& ctx, float s) {
  float widest = 0.0f;
  for (const ToolGroup& g : overlay_groups()) {
    widest = std::max(widest, ImGui::CalcTextSize(ctx.locale.get(g.label).str().c_str()).x);
  }
  return std::max(kOverlayLabelWidth * s, std::ceil(widest) + 2.0f * s);
}

// The group's label centred in its cell, cut with an ellipsis when it does not fit.
void group_label(std::string_view label, float width, float s) {
  ImGui::Dummy(ImVec2(width, kOverlayButton * s));
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  const char* begin = label.data();
  const char* end = begin + label.size();
  const ImVec2 size = ImGui::CalcTextSize(begin, end);
  const float x = size.x < max.x - min.x ? min.x + (max.x - min.x - size.x) * 0.5f : min.x;
  const float y = min.y + (max.y - min.y - size.y) * 0.5f;
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), ImVec2(x, y), ImVec2(max.x, max.y), max.x, max.x, begin, end,
                            &size);
  ImGui::PopStyleColor();
}

}  // namespace

std::optional<tool_options::OverlayBox> draw_tools_overlay(ToolsState& tools, const AppContext& ctx,
                                                           render::UiTextureStore* store, ImVec2 view_min,
                                                           ImVec2 view_max, ViewKind kind) {
  const float s = view_bar::pt();
  const theme::ThemeTokens t = theme::tk();
  size_t widest = 0;
  for (const ToolGroup& g : overlay_groups()) widest = std::max(widest, g.tools.size());
  const auto rows = static_cast<float>(overlay_groups().size());
  const ImVec2 pos(view_min.x + kOverlayInset * s, view_min.y + kOverlayInset * s);
  const float labels = label_column(ctx, s);
  const ImVec2 content(labels + static_cast<float>(widest) * (kOverlaySpacing + kOverlayButton) * s,
                       (rows * kOverlayButton + (rows - 1.0f) * kOverlaySpacing) * s);
  // Kept inside the view: a view too small for it shows what fits.
  const ImVec2 size(std::min(content.x + 2.0f * kOverlayMargin * s, std::max(view_max.x - pos.x, 0.0f)),
                    std::min(content.y + 2.0f * kOverlayMargin * s, std::max(view_max.y - pos.y, 0.0f)));
  if (size.x <= 0.0f || size.y <= 0.0f) return std::nullopt;

  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(pos);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, view_bar::faded(t.bg_panel, 0.75f).vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, view_bar::faded(t.border, 0.75f).vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6.0f * s);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kOverlayMargin * s, kOverlayMargin * s));
  const bool open = ImGui::BeginChild(overlay_id(kind).c_str(), size, true,
                                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                          ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  if (open) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kOverlaySpacing * s, kOverlaySpacing * s));
    const ButtonStyle look{ImVec2(kOverlayButton * s, kOverlayButton * s), kOverlayIcon * s, false};
    for (const ToolGroup& g : overlay_groups()) {
      group_label(ctx.locale.get(g.label).str(), labels, s);
      for (Tool tool : g.tools) {
        ImGui::SameLine();
        tool_button(tools, ctx, store, tool, look);
      }
    }
    ImGui::PopStyleVar();
  }
  ImGui::EndChild();
  ImGui::SetCursorScreenPos(cursor);
  return tool_options::OverlayBox{pos, ImVec2(pos.x + size.x, pos.y + size.y)};
}

}  // namespace quarrend::app::tools_panel

// ---- picking -----------------------------------------------------------------------------------------

namespace quarrend::app::tools {

Selected select_tool(ToolsState& tools, const AppContext& ctx, Tool tool) {
  if (tool == Tool::GlobalPainter) return Selected::AskGlobalPainter;
  tools.tool = tool;
  if (tool == Tool::Annotation) {
    // Annotation layers 1..16 are the 16 colours; the option counts from 0.
    tools.active_layer = active::Stack{core::LayerKind::Annotation, ctx.options.annotation_color + 1};
  }
  if (tool != Tool::PlaceObject || tools.place_schematic) return Selected::Done;
  tools.library_for_placing = true;
  return Selected::OpenLibrary;
}

bool drops_tool(const ToolsState& tools, Tool clicked) { return clicked == tools.tool && clicked != Tool::None; }

}  // namespace quarrend::app::tools
