// The clipboard's and the float's keys and per-frame upkeep.
#include "app/map_tools/copy_paste/float_keys.hpp"

#include "app/kit/keymap/keymap.hpp"
#include "app/map_tools/select_tool/select_tool.hpp"
#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/map_tools/tools/state.hpp"

namespace quarrend::app::selection {
namespace {

bool has_event(const InputFrame& input, InputEvent::Type type) {
  for (const InputEvent& e : input.events) {
    if (e.type == type) return true;
  }
  return false;
}

std::array<std::string, 4> copy_labels(const AppContext& ctx) {
  std::array<std::string, 4> labels;
  for (size_t i = 0; i < labels.size(); ++i) labels[i] = ctx.locale.get(core::CLIPBOARD_LABEL_KEYS[i]).str();
  return labels;
}

bool same(const std::pair<core::PasteTransform, core::HeightBlend>& a, const core::PasteTransform& t, core::HeightBlend b) {
  const core::PasteTransform& s = a.first;
  return a.second == b && s.center_x == t.center_x && s.center_z == t.center_z && s.scale_x == t.scale_x &&
         s.scale_z == t.scale_z && s.height_scale == t.height_scale && s.lift == t.lift && s.rotation == t.rotation;
}

}  // namespace

core::brush::ConstraintSet float_constraints(const ConstraintsState& tools, const AppContext& ctx) {
  return without_selection_rows(tools::build_constraints(tools, ctx));
}

void start_copy(ToolsState& tools, AppContext& ctx, float x, float y) {
  if (ctx.selection.empty() || !ctx.project) {
    ctx.set_status(ctx.locale.get("status.copy_needs_selection").str());
    return;
  }
  // The popup lists what the selected cells hold; during a whole-map write they are half written.
  if (ctx.jobs.map_write) {
    ctx.set_status(ctx.locale.get("status.project_busy").str());
    return;
  }
  const auto b = selection_bounds(ctx);
  tools.clipboard_popup = open_clipboard_popup(*ctx.project, core::CellRect{b->min_x, b->min_z, b->max_x, b->max_z},
                                               *ctx.selection.mask, copy_labels(ctx), x, y);
}

void start_paste(ToolsState& tools, AppContext& ctx, const std::optional<std::pair<int64_t, int64_t>>& hovered) {
  if (!tools.content.clipboard || !ctx.project) return;
  float cx = static_cast<float>(ctx.project->width) / 2, cz = static_cast<float>(ctx.project->depth) / 2;
  if (hovered) {
    cx = static_cast<float>(hovered->first) + 0.5f;
    cz = static_cast<float>(hovered->second) + 0.5f;
  }
  tools.tool = Tool::Select;
  begin_float(tools.content, ctx, tools.options_hooks.renderer, tools.content.clipboard, false, std::nullopt, false, cx,
              cz, float_constraints(tools, ctx));
  ctx.set_status(ctx.locale.get("clipboard.paste_hint").str());
}

void start_transform_content(ToolsState& tools, AppContext& ctx) {
  const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
  if (float_selection(tools.content, ctx, tools.options_hooks.renderer, all, true, false, float_constraints(tools, ctx))) {
    tools.tool = Tool::Select;
    ctx.set_status(ctx.locale.get("clipboard.paste_hint").str());
  }
}

void rotate_float(FloatState& f) {
  f.transform.rotation += 1.5707964f;
  f.transform = snap_centre(f.transform, f.data->width, f.data->depth);
}

void float_frame(ToolsState& tools, AppContext& ctx, const Keymap& keymap, const InputFrame& input, bool keyboard_free,
                 const std::optional<std::pair<int64_t, int64_t>>& hovered, float pointer_x, float pointer_y) {
  FloatContent& fc = tools.content;
  render::TerrainRenderer* renderer = tools.options_hooks.renderer;
  if (keyboard_free) {
    if (has_event(input, InputEvent::Type::Copy) && !fc.floating) start_copy(tools, ctx, pointer_x, pointer_y);
    if (has_event(input, InputEvent::Type::Paste) && fc.clipboard) start_paste(tools, ctx, hovered);
    if (keymap.pressed(input, Action{InputAction::Transform}) && !fc.floating) start_transform_content(tools, ctx);
  }
  if (fc.floating && tools.tool != Tool::Select && !tools.saved_tool) cancel_float(fc, ctx, renderer);
  if (!fc.floating) return;
  const core::brush::ConstraintSet constraints = float_constraints(tools, ctx);
  if (float_ending(fc)) {
    // Being applied or cancelled beside the frames: no key changes it any more.
    update_float_preview(fc, ctx, renderer, constraints);
    return;
  }
  if (tools.tool == Tool::Select && keyboard_free) {
    if (keymap.pressed(input, Action{InputAction::Rotate})) rotate_float(*fc.floating);
    if (keymap.pressed(input, Action{InputAction::Apply})) {
      apply_float(fc, ctx, renderer, constraints);
    } else if (keymap.pressed(input, Action{InputAction::Cancel}) || keymap.pressed(input, Action{InputAction::Delete})) {
      cancel_float_beside(fc, ctx, renderer);
      ctx.set_status(ctx.locale.get("clipboard.cancelled").str());
    }
  }
  if (!fc.floating) return;
  update_float_preview(fc, ctx, renderer, constraints);
  FloatState& f = *fc.floating;
  const bool buttons = ImGui::IsAnyMouseDown();
  if (!f.drag && !buttons) {
    if (f.checkpoint && !same(*f.checkpoint, f.transform, f.blend)) {
      if (f.undo.size() >= SelectionUndo::kLimit) f.undo.erase(f.undo.begin());
      f.undo.push_back(*f.checkpoint);
      f.redo.clear();
    }
    f.checkpoint = std::pair{f.transform, f.blend};
  }
  const ImGuiIO& io = ImGui::GetIO();
  if (f.auto_commit && !f.drag && !buttons && !io.KeyAlt && !io.KeyCtrl && !io.KeyShift && !io.KeySuper) {
    apply_float(fc, ctx, renderer, constraints);
  }
}

}  // namespace quarrend::app::selection
