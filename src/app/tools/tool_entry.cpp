// The tool entry points the terrain views call. The editing tools are not here yet: the views'
// timing and dispatch already run against these, which take their input and change nothing.
#include "app/quarrend_app.hpp"

namespace quarrend::app {

void QuarrendApp::apply_brush_stroke(int64_t /*x*/, int64_t /*z*/, bool /*secondary*/) {}

void QuarrendApp::finish_stroke() {}

bool QuarrendApp::handle_brush_wheel() { return brush_wheel_hook ? brush_wheel_hook() : false; }

ImU32 QuarrendApp::brush_color() const { return IM_COL32(200, 200, 200, 255); }

const core::brush::Brush* QuarrendApp::current_brush() const {
  if (brush_group_index < brush_groups.size()) {
    const std::vector<core::brush::Brush>& brushes = brush_groups[brush_group_index].brushes;
    if (brush_index < brushes.size()) return &brushes[brush_index];
  }
  if (brush_groups.empty() || brush_groups.front().brushes.empty()) return nullptr;
  // The first group's second brush; a group of one offers its only brush.
  const std::vector<core::brush::Brush>& first = brush_groups.front().brushes;
  return &first[first.size() > 1 ? 1 : 0];
}

void QuarrendApp::handle_symmetry_input(const ViewResponse&, std::optional<ImVec2>, std::optional<ImVec2>) {}
void QuarrendApp::draw_tools_overlay(ImVec2, ImVec2, ViewKind) {}
void QuarrendApp::draw_tool_options_overlay(ImVec2, ImVec2, ViewKind) {}
void QuarrendApp::handle_select_input(const ViewResponse&, const ViewContext&) {}
void QuarrendApp::handle_float_input(const ViewResponse&, const ViewContext&) {}
void QuarrendApp::handle_path_input(const ViewResponse&, const ViewContext&, const CellToScreen&,
                                    std::optional<std::array<float, 2>>) {}
void QuarrendApp::handle_place_object_input_2d(const ViewResponse&, float, float, float) {}
void QuarrendApp::handle_place_object_input_3d(const ViewResponse&, const render::math::Mat4&, ImVec2, ImVec2) {}
void QuarrendApp::handle_annotation_input(const ViewResponse&) {}
void QuarrendApp::handle_overlay_input_2d(const ViewResponse&, float, float, float) {}
void QuarrendApp::draw_path_overlay(Painter&, const ViewContext&, const CellToScreen&) {}
void QuarrendApp::draw_float_overlay(Painter&, const ViewContext&) {}

}  // namespace quarrend::app
