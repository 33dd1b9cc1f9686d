// The path tools' options block and their apply (see path_options.hpp).
#include "app/map_tools/tools/path_options.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/kit/keymap/labels.hpp"
#include "app/map_tools/paths/path_tool.hpp"
#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/map_tools/tools/tool_options.hpp"
#include "app/kit/view_kit/view_bar.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::tools {
namespace {

std::string text(const AppContext& ctx, std::string_view key) { return ctx.locale.get(key).str(); }

void gap() { ImGui::Dummy(ImVec2(0.0f, 4.0f * view_bar::pt())); }

// A slider over [lo, hi] that does not clamp typed values; true when it changed.
bool size_slider(const char* id, float& value, float lo, float hi, std::string_view name) {
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.6f);
  const bool changed = ImGui::SliderFloat(id, &value, lo, hi, "%.1f");
  widgets::named_item(changed, name);
  ImGui::SameLine();
  ImGui::TextUnformatted(std::string(name).c_str());
  return changed;
}

// The selected points' width (or depth) row: the Default box and the value slider.
void selection_size_row(paths::PathToolState& tool, AppContext& ctx, bool depth, float lo, float hi, float limit_lo,
                        float limit_hi) {
  ImGui::PushID(depth ? "depth_row" : "width_row");
  const auto own = [&](const core::PathPoint& p) { return depth ? p.depth : p.width; };
  bool inherit = true;
  for (const paths::PointRef& r : tool.selection) {
    if (const core::PathPoint* p = tool.point(r); p && own(*p)) inherit = false;
  }
  const float fallback = depth ? tool.defaults.depth : tool.defaults.width;
  const std::string label = text(ctx, "path.inherit");
  if (widgets::named_item(ImGui::Checkbox(label.c_str(), &inherit), label)) {
    for (const paths::PointRef& r : tool.selection) {
      if (core::PathPoint* p = tool.point(r)) (depth ? p->depth : p->width) = inherit ? std::nullopt : std::optional(fallback);
    }
  }
  ImGui::SameLine();
  // The most recently selected point's value shows.
  float value = fallback;
  for (auto it = tool.selection.rbegin(); it != tool.selection.rend(); ++it) {
    if (const core::PathPoint* p = tool.point(*it)) {
      value = own(*p).value_or(fallback);
      break;
    }
  }
  if (size_slider("##size", value, lo, hi, text(ctx, depth ? "path.depth" : "path.width"))) {
    const float v = std::clamp(value, limit_lo, limit_hi);
    for (const paths::PointRef& r : tool.selection) {
      if (core::PathPoint* p = tool.point(r)) (depth ? p->depth : p->width) = v;
    }
  }
  ImGui::PopID();
}

}  // namespace

void apply_path_tool(ToolsState& tools, AppContext& ctx, bool export_running) {
  paths::ApplyDeps deps;
  deps.renderer = tools.options_hooks.renderer;
  deps.layer = tools.active_layer;
  deps.export_running = export_running;
  deps.constraints = [&tools, &ctx] {
    ensure_near_field(tools, ctx, true);
    return build_constraints(tools, ctx);
  };
  paths::apply_path_tool(tools.paths, tools.tool == Tool::Curve, ctx, deps);
}

void draw_path_options(ToolsState& tools, AppContext& ctx, bool export_running) {
  if (!ctx.project) return;
  const bool curve = tools.tool == Tool::Curve;
  paths::PathToolState& tool = paths::active(tools.paths, curve);
  const paths::EditLimits limits = paths::EditLimits::of(*ctx.project, !curve);
  ImGui::PushID(curve ? "curve_path" : "river_path");
  if (curve) tool_options::active_layer_row(tools, ctx);
  size_slider("##default_width", tool.defaults.width, 1.0f, 64.0f, text(ctx, "path.width"));
  tool.defaults.width = std::clamp(tool.defaults.width, 1.0f, limits.max_width());
  if (!curve) {
    size_slider("##default_depth", tool.defaults.depth, 0.5f, 32.0f, text(ctx, "path.depth"));
    tool.defaults.depth = std::clamp(tool.defaults.depth, 0.1f, limits.height_span);
  }
  paths::prune_selection(tool);
  const uint64_t points = tool.point_count();
  if (points > 0) {
    gap();
    std::string summary;
    if (tool.selection.empty()) summary = text(ctx, "path.no_selection");
    else if (tool.selection.size() == 1) summary = ctx.locale.getf("path.point_n", {std::to_string(tool.selection[0].second + 1)});
    else summary = ctx.locale.getf("path.points_n", {std::to_string(tool.selection.size())});
    ImGui::TextUnformatted(summary.c_str());
    widgets::named(widgets::last_item(), summary);
    if (tool_options::button(text(ctx, "path.select_all"), tool.selection.size() < points)) paths::select_all(tool);
    ImGui::SameLine();
    if (tool_options::button(text(ctx, "path.unselect"), !tool.selection.empty())) tool.clear_selection();
    if (!tool.selection.empty()) {
      selection_size_row(tool, ctx, false, 1.0f, 64.0f, 1.0f, limits.max_width());
      if (!curve) selection_size_row(tool, ctx, true, 0.5f, 32.0f, 0.1f, limits.height_span);
    }
  }
  if (!curve) {
    gap();
    const std::string profile = text(ctx, "path.profile") + "…";
    if (widgets::toggle_label(tools.paths.profile_open, profile)) tools.paths.profile_open = !tools.paths.profile_open;
    widgets::named(widgets::last_item(), profile);
  }
  gap();
  const std::string hint = first_binding_label(ctx.keymap, Action{InputAction::Apply}, ctx.locale);
  if (tool_options::hinted_button(text(ctx, "path.apply"), hint, paths::has_applicable_branch(tool), "path_apply")) {
    apply_path_tool(tools, ctx, export_running);
  }
  ImGui::SameLine();
  if (tool_options::button(text(ctx, "path.clear"), points > 0)) paths::clear_path(tool);
  ImGui::PopID();
}

}  // namespace quarrend::app::tools
