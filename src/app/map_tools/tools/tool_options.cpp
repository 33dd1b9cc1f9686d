// The tool options: which blocks a tool shows, the frame around them, the brush settings, the
// per-tool blocks and the floating overlay.
//
// Sections: tables · small pieces · per-tool blocks · brush settings · the frame · the overlay.
#include "app/map_tools/tools/tool_options.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "app/kit/keymap/labels.hpp"
#include "app/map_tools/select_tool/select_tool.hpp"
#include "app/map_tools/ruler/ruler.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/map_tools/tools/tool_entry.hpp"
#include "app/map_tools/tools/tool_icons.hpp"
#include "app/kit/view_kit/view_bar.hpp"
#include "app/kit/widgets/kit_icons.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/edit/water_ops.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::tool_options {

// ---- tables -----------------------------------------------------------------------------------

std::vector<Block> blocks_for(Tool tool, uint64_t select_shape) {
  std::vector<Block> out;
  switch (tool) {
    case Tool::Ruler: out.push_back(Block::Ruler); break;
    case Tool::Symmetry: out.push_back(Block::Symmetry); break;
    case Tool::Select: out.push_back(Block::Select); break;
    case Tool::FloodFill: out = {Block::FluidChoice, Block::ClearDrained}; break;
    case Tool::Sponge: out.push_back(Block::ClearDrained); break;
    case Tool::River:
    case Tool::Curve: out.push_back(Block::PathOptions); break;
    case Tool::Annotation: out.push_back(Block::AnnotationOptions); break;
    case Tool::Overlay: out.push_back(Block::ImageOverlays); break;
    case Tool::PlaceObject: out.push_back(Block::PlaceObject); break;
    case Tool::Erosion: out.push_back(Block::Erosion); break;
    default: break;
  }
  if (is_brush_tool(tool) || (tool == Tool::Select && select_shape_of(select_shape) == SelectShape::Circle)) {
    out.push_back(Block::BrushSettings);
  }
  return out;
}

bool shows_overlay(Tool tool) {
  if (tool_number(tool) > tool_number(Tool::Symmetry)) return false;
  return tool != Tool::Eyedropper && tool != Tool::GlobalPainter && tool != Tool::SpawnPoint && tool != Tool::Hand;
}

uint64_t corrected_radius(uint64_t radius, uint64_t radius_max) {
  return std::clamp<uint64_t>(radius, 1, std::max<uint64_t>(radius_max, 1));
}

ImU32 overlay_color(ImU32 colour) {
  ImU32 out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const auto c = static_cast<float>((colour >> shift) & 0xffu);
    const auto v = static_cast<ImU32>(std::clamp(std::lround(c * 0.75f), 0L, 255L));
    out |= v << shift;
  }
  return out;
}

// ---- small pieces -----------------------------------------------------------------------------

namespace {

std::string text(const AppContext& ctx, std::string_view key) { return ctx.locale.get(key).str(); }

void weak_text(std::string_view t) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextUnformatted(t.data(), t.data() + t.size());
  ImGui::PopStyleColor();
}

}  // namespace

bool button(std::string_view label, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  const std::string id(label);
  const bool clicked = ImGui::Button(id.c_str());
  ImGui::EndDisabled();
  widgets::Response r = widgets::last_item();
  r.enabled = enabled;
  r.clicked = clicked;
  widgets::named(r, label);
  return clicked && enabled;
}

bool hinted_button(std::string_view name, std::string_view hint, bool enabled, std::string_view id) {
  const widgets::SliderLabel face = widgets::slider_label(name, hint);
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const ImVec2 size = face.size();
  ImGui::BeginDisabled(!enabled);
  const std::string button_id = "##" + std::string(id);
  const bool clicked = ImGui::Button(button_id.c_str(), ImVec2(size.x + 2.0f * pad.x, size.y + 2.0f * pad.y));
  ImGui::EndDisabled();
  widgets::Response r = widgets::last_item();
  face.draw(ImGui::GetWindowDrawList(), ImVec2(r.min.x + pad.x, r.min.y + pad.y));
  r.enabled = enabled;
  r.clicked = clicked;
  widgets::named(r, name);
  return clicked && enabled;
}

void slider_caption(std::string_view name, std::string_view hint) {
  const widgets::SliderLabel face = widgets::slider_label(name, hint);
  const ImVec2 size = face.size();
  ImGui::SameLine();
  // A caption too long for the rest of its slider's line goes under the slider (a narrow panel, a
  // longer language) instead of past the panel's edge.
  if (ImGui::GetContentRegionAvail().x < size.x) ImGui::NewLine();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float y = at.y + (ImGui::GetFrameHeight() - size.y) * 0.5f;
  ImGui::Dummy(ImVec2(size.x, ImGui::GetFrameHeight()));
  face.draw(ImGui::GetWindowDrawList(), ImVec2(at.x, y));
}

std::string slider_format(std::string_view number, std::string_view suffix) {
  std::string f(number);
  for (char c : suffix) {
    f += c;
    if (c == '%') f += '%';
  }
  return f;
}

// ---- per-tool blocks --------------------------------------------------------------------------

void clear_selection(AppContext& ctx, render::TerrainRenderer* renderer) {
  if (!ctx.project) return;
  selection::clear_selection(ctx, renderer);
}

void clear_drained_areas(AppContext& ctx, render::TerrainRenderer* renderer) {
  core::TerrainProject* p = ctx.project_mut();
  if (!p) {
    // A job holds the project: nothing was examined, so "no drained area" would be untrue.
    ctx.set_status(text(ctx, "status.project_busy"));
    return;
  }
  if (!renderer) return;
  const core::WaterResult result = core::water_ops::clear_dry_water_journaled(*p);
  const std::string count = result.journal ? std::to_string(result.journal->cells.size()) : std::string("0");
  const std::string_view args[] = {count};
  tools::commit_water_op(ctx, *renderer, result.journal, "brush_stroke.cleared_dry", "brush_stroke.no_dry_area", args);
  if (result.faulted_cells != 0) ctx.set_status(tools::undo_loss_text(ctx, core::Losses{result.faulted_cells, 0}, 0));
}

void draw_select_shape_picker(ToolsState& tools, AppContext& ctx) {
  static constexpr std::string_view kShapeKeys[] = {"select_shape.rectangle", "select_shape.circle",
                                                    "select_shape.lasso"};
  const float s = view_bar::pt();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text(ctx, "select_shape.label").c_str());
  ImGui::SameLine();
  const uint64_t live = stored_select_shape(select_shape_of(tools.select_shape));
  const std::string face = text(ctx, kShapeKeys[live]);
  ImGui::SetNextItemWidth(kShapeComboWidth * s);
  const bool open = ImGui::BeginCombo("##select_shape_combo", face.c_str());
  widgets::named(widgets::last_item(), "select_shape_combo");
  if (!open) return;
  for (uint64_t i = 0; i < 3; ++i) {
    const std::string entry = text(ctx, kShapeKeys[i]);
    if (widgets::toggle_label(i == live, entry)) {
      // The stored choice is written at once: it must outlive a crash or a killed process.
      tools.select_shape = i;
      ctx.options.select_shape = i;
      ctx.options.save();
      ImGui::CloseCurrentPopup();
    }
    widgets::named(widgets::last_item(), entry);
  }
  ImGui::EndCombo();
}

namespace {

void ruler_block(ToolsState& tools, AppContext& ctx) {
  if (button(text(ctx, "ruler.clear"), ruler::has_complete(tools.ruler))) ruler::clear(tools.ruler);
}

void symmetry_block(ToolsState& tools, AppContext& ctx) {
  SymmetryState& sym = tools.symmetry;
  const std::string label = text(ctx, "symmetry.count");
  const bool mirror = sym.axis.has_value();
  ImGui::BeginDisabled(mirror);
  uint32_t copies = std::clamp<uint32_t>(sym.copies, 2, 16);
  const uint32_t low = 2, high = 16;
  const bool changed =
      ImGui::SliderScalar("##symmetry_count", ImGuiDataType_U32, &copies, &low, &high, "%u", ImGuiSliderFlags_AlwaysClamp);
  ImGui::EndDisabled();
  widgets::Response r = widgets::last_item();
  r.enabled = !mirror;
  widgets::named(r, label);
  if (changed && !mirror) sym.copies = copies;
  ImGui::SameLine();
  ImGui::TextUnformatted(label.c_str());
  if (button(text(ctx, "symmetry.clear"), sym.centre.has_value())) {
    sym.centre.reset();
    sym.axis.reset();
    sym.centre_selected = false;
    sym.axis_selected = false;
    sym.dragged.reset();
  }
}

void select_block(ToolsState& tools, AppContext& ctx) {
  const ToolOptionsHooks& hooks = tools.options_hooks;
  const auto run = [](const std::function<void()>& f) {
    if (f) f();
  };
  draw_select_shape_picker(tools, ctx);
  const bool has_cells = !ctx.selection.empty();
  const std::string transform_hint = first_binding_label(ctx.keymap, Action{InputAction::Transform}, ctx.locale);
  if (hinted_button(text(ctx, "clipboard.transform"), transform_hint, has_cells, "transform")) run(hooks.start_transform);
  if (hinted_button(text(ctx, "clipboard.copy"), "Ctrl+C", has_cells, "copy")) run(hooks.start_copy);
  ImGui::SameLine();
  const bool can_paste = hooks.clipboard_has_content && hooks.clipboard_has_content();
  if (hinted_button(text(ctx, "clipboard.paste"), "Ctrl+V", can_paste, "paste")) run(hooks.start_paste);
  if (button(text(ctx, "select_shape.clear"), has_cells)) clear_selection(ctx, hooks.renderer);
  ImGui::Dummy(ImVec2(0.0f, 2.0f * view_bar::pt()));
  const std::string overlay = text(ctx, "select_shape.show_overlay");
  ctx.options_dirty |= widgets::named_item(ImGui::Checkbox(overlay.c_str(), &ctx.options.show_selection_overlay), overlay);
}

void fluid_block(ToolsState& tools, AppContext& ctx) {
  // Sized to their texts: a selectable without a width would take the whole row.
  const uint8_t values[] = {0, 1};
  const char* keys[] = {"tool.fluid_water", "tool.fluid_lava"};
  for (size_t i = 0; i < 2; ++i) {
    if (i > 0) ImGui::SameLine();
    const std::string label = text(ctx, keys[i]);
    const float width = ImGui::CalcTextSize(label.c_str()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    if (widgets::toggle_label(tools.flood_fluid == values[i], label, width)) tools.flood_fluid = values[i];
    widgets::named(widgets::last_item(), label);
  }
}

void clear_drained_block(ToolsState& tools, AppContext& ctx) {
  const bool clicked = button(text(ctx, "tool.clear_dry"));
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text(ctx, "tool.clear_dry_hint").c_str());
  if (clicked) clear_drained_areas(ctx, tools.options_hooks.renderer);
}

void place_object_block(ToolsState& tools, AppContext& ctx) {
  const core::SchematicEntry* entry = nullptr;
  if (tools.place_schematic && ctx.project && *tools.place_schematic < ctx.project->placed_schematics.size()) {
    entry = &ctx.project->placed_schematics[*tools.place_schematic];
  }
  if (entry) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme::tk().text_strong.vec4());
    ImGui::TextUnformatted(entry->name.c_str());
    ImGui::PopStyleColor();
    widgets::named(widgets::last_item(), entry->name);
  } else {
    const std::string none = text(ctx, "tool.place_object_none");
    weak_text(none);
    widgets::named(widgets::last_item(), none);
  }
  if (button(text(ctx, "tool.place_object_pick"))) {
    if (tools.options_hooks.open_library) tools.options_hooks.open_library();
    tools.library_for_placing = true;
  }
}

// ---- brush settings -------------------------------------------------------------------------

void dice_toggle(ToolsState& tools, AppContext& ctx) {
  const float s = view_bar::pt();
  const std::string tip = text(ctx, "brush_settings.randomize_tooltip");
  const bool on = ctx.options.brush_rotation_random;
  render::UiTextureStore* store = tools.options_hooks.textures ? tools.options_hooks.textures() : nullptr;
  std::optional<render::UiTexture> tex;
  if (store) {
    for (const view_icons::IconFile& f : tools_panel::TOOL_ICON_FILES) {
      if (f.name == "random.svg") {
        tex = widgets::icon_texture(*store, "bytes://../../assets/icons/random.svg", f.text,
                                    static_cast<uint32_t>(std::ceil(kSwatch * 2.0f * s)));
      }
    }
  }
  bool clicked = false;
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  if (tex) {
    clicked = ImGui::InvisibleButton("##dice", ImVec2(kSwatch * s + 2.0f * pad.y, ImGui::GetFrameHeight()));
  } else {
    clicked = ImGui::Button("?##dice");
  }
  widgets::Response r = widgets::last_item();
  const theme::Style style = theme::style_for(theme::variant_of(ImGui::GetStyle()));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (tex) {
    if (on) dl->AddRectFilled(r.min, r.max, style.selection_fill.u32(), ImGui::GetStyle().FrameRounding);
    else if (r.hovered) dl->AddRectFilled(r.min, r.max, style.hovered.weak_fill.u32(), ImGui::GetStyle().FrameRounding);
    const ImVec2 c((r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f);
    const float h = kSwatch * s * 0.5f;
    const theme::Color32 tint = on ? style.active.text : style.inactive.text;
    dl->AddImage(reinterpret_cast<ImTextureID>(tex->id), ImVec2(c.x - h, c.y - h), ImVec2(c.x + h, c.y + h),
                 ImVec2(0, 0), ImVec2(1, 1), tint.u32());
  } else if (on) {
    dl->AddRect(r.min, r.max, style.selection_stroke.u32(), ImGui::GetStyle().FrameRounding);
  }
  if (r.hovered) ImGui::SetTooltip("%s", tip.c_str());
  r.clicked = clicked;
  widgets::named(r, tip);
  if (clicked) {
    ctx.options.brush_rotation_random = !on;
    ctx.options_dirty = true;
  }
}

}  // namespace

void active_layer_row(const ToolsState& tools, const AppContext& ctx) {
  const float s = view_bar::pt();
  weak_text(text(ctx, "tool.active_layer"));
  ImGui::SameLine();
  const ToolOptionsHooks::LayerSwatch swatch =
      tools.options_hooks.active_layer ? tools.options_hooks.active_layer() : ToolOptionsHooks::LayerSwatch{};
  const auto& colour = swatch.colour;
  const std::string& name = swatch.name;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float side = kSwatch * s;
  const float y = at.y + (ImGui::GetTextLineHeight() - side) * 0.5f;
  ImGui::Dummy(ImVec2(side, ImGui::GetTextLineHeight()));
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, y), ImVec2(at.x + side, y + side),
                                            IM_COL32(colour[0], colour[1], colour[2], 255), 2.0f * s);
  ImGui::SameLine();
  ImGui::TextUnformatted(name.c_str());
  widgets::named(widgets::last_item(), name);
}

namespace {

void brush_settings_block(ToolsState& tools, AppContext& ctx) {
  Options& o = ctx.options;
  const Tool tool = tools.tool;
  const bool select = tool == Tool::Select;
  bool changed = false;
  if (tool == Tool::Paint || tool == Tool::SprayCan || tool == Tool::Eraser) active_layer_row(tools, ctx);
  if (!tools.tool_constraints.rows.empty()) {
    const std::string n = std::to_string(tools.tool_constraints.rows.size());
    const std::string line = ctx.locale.getf("tool.active_constraints", {n});
    weak_text(line);
    widgets::named(widgets::last_item(), line);
  }
  if (!select) {
    const std::string name = text(ctx, "brush_settings.rotation");
    const std::string format = slider_format("%.1f", text(ctx, "render.deg"));
    changed |= widgets::named_item(ImGui::SliderFloat("##brush_rotation", &o.brush_rotation, 0.0f, 360.0f,
                                                      format.c_str(), ImGuiSliderFlags_AlwaysClamp),
                                   name);
    ImGui::SameLine();
    const bool random_before = o.brush_rotation_random;
    dice_toggle(tools, ctx);
    changed |= o.brush_rotation_random != random_before;
    slider_caption(name, text(ctx, "brush_settings.wheel_rotation"));
  }
  {
    const std::string name = text(ctx, "brush_settings.radius");
    const uint64_t low = 1, high = std::max<uint64_t>(o.brush_radius_max, 1);
    changed |= widgets::named_item(ImGui::SliderScalar("##brush_radius", ImGuiDataType_U64, &o.brush_radius, &low,
                                                       &high, "%llu", ImGuiSliderFlags_Logarithmic),
                                   name);
    slider_caption(name, text(ctx, "brush_settings.wheel_radius"));
    // Typed values are not clamped by the slider; the radius is kept usable here every frame.
    o.brush_radius = corrected_radius(o.brush_radius, o.brush_radius_max);
  }
  if (!select) {
    const std::string name = text(ctx, "brush_settings.intensity");
    const std::string format = slider_format("%.1f", text(ctx, "brush_settings.pct"));
    changed |= widgets::named_item(
        ImGui::SliderFloat("##brush_intensity", &o.brush_intensity, 0.0f, 100.0f, format.c_str()), name);
    slider_caption(name, text(ctx, "brush_settings.wheel_intensity"));
  }
  if (changed) ctx.options_dirty = true;
}

// Runs a block hook another area provides; false when it is not there.
bool external(const std::function<void()>& hook) {
  if (!hook) return false;
  hook();
  return true;
}

}  // namespace

// ---- the frame --------------------------------------------------------------------------------

std::vector<DrawnBlock> draw_tool_options(ToolsState& tools, AppContext& ctx, bool separator_first) {
  std::vector<DrawnBlock> drawn;
  if (tools.tool == Tool::None) return drawn;
  const float s = view_bar::pt();
  const ToolOptionsHooks& hooks = tools.options_hooks;
  ImGui::PushID("##tool_options");
  for (const Block block : blocks_for(tools.tool, tools.select_shape)) {
    // Blocks whose area is not there yet draw nothing and take no separator.
    if (block == Block::PathOptions && !hooks.path_options) continue;
    if (block == Block::AnnotationOptions && !hooks.annotation_options) continue;
    if (block == Block::ImageOverlays && !hooks.overlay_options) continue;
    if (block == Block::Erosion && !hooks.erosion_options) continue;
    const bool floating = block == Block::Select && hooks.floating_paste && hooks.floating_paste();
    if (floating && !hooks.float_options) break;
    const bool separator = separator_first || !drawn.empty();
    if (separator) {
      ImGui::Dummy(ImVec2(0.0f, (block == Block::BrushSettings ? kGapBeforeBrush : kGapBefore) * s));
      ImGui::Separator();
      ImGui::Dummy(ImVec2(0.0f, kGapAfter * s));
    }
    drawn.push_back({block, separator});
    ImGui::PushID(static_cast<int>(block));
    switch (block) {
      case Block::Ruler: ruler_block(tools, ctx); break;
      case Block::Symmetry: symmetry_block(tools, ctx); break;
      case Block::Select:
        if (floating) external(hooks.float_options);
        else select_block(tools, ctx);
        break;
      case Block::FluidChoice: fluid_block(tools, ctx); break;
      case Block::ClearDrained: clear_drained_block(tools, ctx); break;
      case Block::PathOptions: external(hooks.path_options); break;
      case Block::AnnotationOptions: external(hooks.annotation_options); break;
      case Block::ImageOverlays: external(hooks.overlay_options); break;
      case Block::PlaceObject: place_object_block(tools, ctx); break;
      case Block::Erosion: external(hooks.erosion_options); break;
      case Block::BrushSettings: brush_settings_block(tools, ctx); break;
    }
    ImGui::PopID();
    // The floating content's options end the panel: the Circle's radius is not shown beside them.
    if (floating) break;
  }
  ImGui::PopID();
  return drawn;
}

// ---- the overlay ------------------------------------------------------------------------------

OverlayPlace place_options_overlay(ImVec2 view_min, ImVec2 view_max, const std::optional<OverlayBox>& palette,
                                   ImVec2 wanted, float scale, float min_height) {
  const float inset = kOverlayInset * scale;
  const float bottom = view_max.y - inset;
  const auto place = [&](float left, float top) {
    const ImVec2 room(std::max(view_max.x - inset - left, 0.0f), std::max(bottom - top, 0.0f));
    OverlayPlace p;
    p.size = ImVec2(std::min(wanted.x, room.x), std::min(wanted.y, room.y));
    p.pos = ImVec2(left, bottom - p.size.y);
    p.scrolls = wanted.y > room.y;
    return p;
  };
  if (!palette) return place(view_min.x + inset, view_min.y + inset);
  const OverlayPlace below = place(view_min.x + inset, palette->max.y + inset);
  if (below.size.y >= std::min(min_height, wanted.y)) return below;
  // Too short below the palette: beside it, from the view's top, where the view is wide enough.
  const OverlayPlace beside = place(palette->max.x + inset, view_min.y + inset);
  return beside.size.x >= std::min(wanted.x, kOverlayWidth * scale * 0.5f) ? beside : below;
}

std::optional<ImVec2> draw_tool_options_overlay(ToolsState& tools, AppContext& ctx, ImVec2 view_min, ImVec2 view_max,
                                                ViewKind kind, const std::optional<OverlayBox>& palette) {
  if (!shows_overlay(tools.tool)) return std::nullopt;
  const float s = view_bar::pt();
  const theme::ThemeTokens t = theme::tk();
  const std::string id = "tool_opts_overlay" + std::string(view_kind_text(kind));
  // The frame takes the size its content had in the last frame (ImGui keeps it per view under the
  // area's id), so it hugs the blocks and its bottom-left corner stays pinned.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID key_w = ImGui::GetID((id + "#w").c_str()), key_h = ImGui::GetID((id + "#h").c_str());
  const float margin = kOverlayMargin * s;
  const ImVec2 wanted(storage->GetFloat(key_w, kOverlayWidth * s + 2.0f * margin),
                      storage->GetFloat(key_h, 2.0f * margin + ImGui::GetFrameHeight()));
  // Three rows of controls at least, or the frame is more scroll bar than options.
  const float min_height = 2.0f * margin + 3.0f * ImGui::GetFrameHeightWithSpacing();
  OverlayPlace place = place_options_overlay(view_min, view_max, palette, wanted, s, min_height);
  // A frame that scrolls keeps its content's width beside the scroll bar.
  if (place.scrolls) {
    const float room = std::max(view_max.x - kOverlayInset * s - place.pos.x, 0.0f);
    place.size.x = std::min(wanted.x + ImGui::GetStyle().ScrollbarSize, room);
  }
  const ImVec2 size = place.size;
  if (size.x < 1.0f || size.y < 1.0f) return std::nullopt;

  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(place.pos);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, overlay_color(t.bg_panel.u32()));
  ImGui::PushStyleColor(ImGuiCol_Border, overlay_color(t.border.u32()));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, kOverlayRounding * s);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
  // Only a frame too short for its options scrolls; the wheel over it then scrolls it, not the
  // view.
  const ImGuiWindowFlags scrolling =
      place.scrolls ? ImGuiWindowFlags_None : ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  const bool open = ImGui::BeginChild(
      id.c_str(), size, true, scrolling | ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  if (open) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::PushItemWidth(kOverlayWidth * s * 0.45f);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kOverlayWidth * s);
    draw_tool_options(tools, ctx, false);
    ImGui::PopTextWrapPos();
    ImGui::PopItemWidth();
    const ImVec2 end = ImGui::GetCurrentWindow()->DC.CursorMaxPos;
    const float w = std::min(end.x - start.x, kOverlayWidth * s) + 2.0f * margin;
    const float h = end.y - start.y + 2.0f * margin;
    storage = ImGui::GetCurrentWindow()->ParentWindow->DC.StateStorage;
    storage->SetFloat(key_w, std::max(w, 2.0f * margin + 1.0f));
    storage->SetFloat(key_h, std::max(h, 2.0f * margin + 1.0f));
  }
  ImGui::EndChild();
  ImGui::SetCursorScreenPos(cursor);
  return size;
}

}  // namespace quarrend::app::tool_options

namespace quarrend::app::tools {

void draw_tool_options_overlay(ToolsState& tools, AppContext& ctx, ImVec2 view_min, ImVec2 view_max, ViewKind kind,
                               const std::optional<tool_options::OverlayBox>& palette) {
  tool_options::draw_tool_options_overlay(tools, ctx, view_min, view_max, kind, palette);
}

}  // namespace quarrend::app::tools
