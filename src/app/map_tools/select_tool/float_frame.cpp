// The float's frame and height gizmo (see float_frame.hpp).
#include "app/map_tools/select_tool/float_frame.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "app/map_tools/select_tool/ground_circle.hpp"

namespace quarrend::app::selection {
namespace {

constexpr float kStemLength = 24.0f;
constexpr float kHalfHandle = 4.8f;
constexpr float kKnobRadius = 6.0f;
constexpr float kStroke = 1.5f;
constexpr float kMinKnobDistance = 26.0f;
constexpr float kMinHeightScale = 0.01f, kMaxHeightScale = 20.0f;

bool near(ImVec2 a, ImVec2 b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy <= kPickRadius * kPickRadius;
}

bool relief_known(const FloatState& f) { return f.relief.heights && f.relief.min <= f.relief.max; }

// The block height the gizmo stands on before the lift: the relief's lowest point, or for a paste
// laid onto the terrain the terrain at its centre as it was before the float.
float gizmo_base_height(const FloatState& f, const core::TerrainProject& project) {
  if (f.source || f.blend == core::HeightBlend::Absolute || project.width == 0 || project.depth == 0) {
    return f.relief.min;
  }
  const auto cell = [](float v, uint64_t side) {
    const float c = std::floor(v);
    if (!(c > 0.0f)) return uint64_t{0};
    return std::min(static_cast<uint64_t>(std::min(c, 1e18f)), side - 1);
  };
  const uint64_t x = cell(f.transform.center_x, project.width), z = cell(f.transform.center_z, project.depth);
  if (f.backup) {
    if (const std::optional<float> h = f.backup->height_at(x, z)) return *h;
  }
  return project.height_at(x + z * project.width);
}

std::string whole(float v) { return std::to_string(std::lround(v)); }

}  // namespace

MapPointToScreen map_point_to_screen(const core::TerrainProject& project, const ViewContext& view) {
  if (const auto* map = std::get_if<MapTransform>(&view)) {
    const MapTransform m = *map;
    return [m](float x, float z) -> std::optional<ImVec2> {
      return ImVec2(m.origin_x + x * m.points_per_cell, m.origin_y + z * m.points_per_cell);
    };
  }
  const View3dContext v = std::get<View3dContext>(view);
  const render::ScreenRect rect{v.min.x, v.min.y, v.max.x, v.max.y};
  return [&project, v, rect](float x, float z) { return map_point_to_screen_3d(project, v.view_proj, rect, x, z); };
}

std::optional<FloatFrame> frame_for(size_t w, size_t d, const core::PasteTransform& t, const MapPointToScreen& to_screen) {
  const auto [cs, sn] = t.cos_sin();
  bool hidden = false;
  const auto at = [&](int u, int v) {
    const float lx = static_cast<float>(u) * static_cast<float>(w) / 2 * t.scale_x;
    const float lz = static_cast<float>(v) * static_cast<float>(d) / 2 * t.scale_z;
    const std::optional<ImVec2> p = to_screen(t.center_x + lx * cs - lz * sn, t.center_z + lx * sn + lz * cs);
    if (!p) hidden = true;
    return p.value_or(ImVec2());
  };
  FloatFrame f;
  constexpr std::array<std::pair<int, int>, 8> kHandles = {
      std::pair{-1, -1}, std::pair{0, -1}, std::pair{1, -1}, std::pair{1, 0},
      std::pair{1, 1},   std::pair{0, 1},  std::pair{-1, 1}, std::pair{-1, 0}};
  for (size_t i = 0; i < kHandles.size(); ++i) {
    f.handles[i] = {kHandles[i].first, kHandles[i].second, at(kHandles[i].first, kHandles[i].second)};
  }
  f.corners = {at(-1, -1), at(1, -1), at(1, 1), at(-1, 1)};
  f.top_mid = at(0, -1);
  const ImVec2 c = at(0, 0);
  if (hidden) return std::nullopt;
  const float dx = f.top_mid.x - c.x, dy = f.top_mid.y - c.y, len = std::sqrt(dx * dx + dy * dy);
  f.knob = len <= 1.0f ? ImVec2(f.top_mid.x, f.top_mid.y - kStemLength)
                       : ImVec2(f.top_mid.x + dx / len * kStemLength, f.top_mid.y + dy / len * kStemLength);
  return f;
}

std::optional<HeightGizmo> height_gizmo(const FloatState& f, const core::TerrainProject& project, const ViewContext& view) {
  if (f.mask_only || !f.data || !f.data->heights || !relief_known(f)) return std::nullopt;
  HeightGizmo g;
  const float base_y = gizmo_base_height(f, project) + f.transform.lift;
  if (const auto* map = std::get_if<MapTransform>(&view)) {
    g.base = ImVec2(map->origin_x + f.transform.center_x * map->points_per_cell,
                    map->origin_y + f.transform.center_z * map->points_per_cell - f.transform.lift);
  } else {
    const View3dContext& v = std::get<View3dContext>(view);
    const render::ScreenRect rect{v.min.x, v.min.y, v.max.x, v.max.y};
    const auto lower = world_to_screen_3d(v.view_proj, rect, {f.transform.center_x, base_y, f.transform.center_z});
    const auto upper = world_to_screen_3d(v.view_proj, rect, {f.transform.center_x, base_y + 1.0f, f.transform.center_z});
    if (!lower || !upper) return std::nullopt;
    const float ex = upper->x - lower->x, ey = upper->y - lower->y, e = std::sqrt(ex * ex + ey * ey);
    g.base = *lower;
    if (e > 0.001f) g.direction = ImVec2(ex / e, ey / e);
    g.pixels_per_block = std::max(e, 0.05f);
  }
  const float span = f.relief.max - f.relief.min;
  if (span > 0.5f) {
    g.scaled_span = span * f.transform.height_scale;
    g.has_knob = true;
    const float reach = std::max(g.scaled_span * g.pixels_per_block, kMinKnobDistance);
    g.knob = ImVec2(g.base.x + g.direction.x * reach, g.base.y + g.direction.y * reach);
  }
  return g;
}

bool float_pointer(FloatState& f, const FloatPointer& in, const FloatFrame& frame, const std::optional<HeightGizmo>& gizmo) {
  const size_t w = f.data ? f.data->width : 0, d = f.data ? f.data->depth : 0;
  bool changed = false;
  if (in.drag_started && in.primary_down && in.map_point && in.pointer) {
    const float mx = (*in.map_point)[0], mz = (*in.map_point)[1];
    const ImVec2 p = *in.pointer;
    const auto handle = std::find_if(frame.handles.begin(), frame.handles.end(),
                                     [&](const FloatFrame::Handle& h) { return near(h.pos, p); });
    const auto [u, v] = core::PasteTransform::to_src(f.transform, w, d, mx, mz);
    FloatDrag g;
    g.start = f.transform;
    g.map_x = mx;
    g.map_z = mz;
    if (gizmo) {
      g.pixels_per_block = gizmo->pixels_per_block;
      g.start_pointer = p;
      g.direction = gizmo->direction;
    }
    if (gizmo && near(gizmo->base, p)) {
      g.kind = FloatDrag::Kind::Lift;
      f.drag = g;
    } else if (gizmo && gizmo->has_knob && near(gizmo->knob, p)) {
      g.kind = FloatDrag::Kind::HeightScale;
      f.drag = g;
    } else if (near(frame.knob, p)) {
      g.kind = FloatDrag::Kind::Rotate;
      g.start_angle = std::atan2(mz - f.transform.center_z, mx - f.transform.center_x);
      f.drag = g;
    } else if (handle != frame.handles.end()) {
      g.kind = FloatDrag::Kind::Scale;
      g.u = handle->u;
      g.v = handle->v;
      f.drag = g;
    } else if (u >= 0 && v >= 0 && u < static_cast<float>(w) && v < static_cast<float>(d)) {
      g.kind = FloatDrag::Kind::Move;
      f.drag = g;
    }
  }
  if (f.drag && in.dragged && in.primary_down && in.map_point) {
    const FloatDrag& g = *f.drag;
    const float mx = (*in.map_point)[0], mz = (*in.map_point)[1];
    core::PasteTransform t = g.start;
    // The pointer's travel along the gizmo's axis, in blocks.
    const auto blocks = [&] {
      if (!in.pointer) return 0.0f;
      const float dx = in.pointer->x - g.start_pointer.x, dy = in.pointer->y - g.start_pointer.y;
      return (dx * g.direction.x + dy * g.direction.y) / g.pixels_per_block;
    };
    switch (g.kind) {
      case FloatDrag::Kind::Move:
        t.center_x = g.start.center_x + (mx - g.map_x);
        t.center_z = g.start.center_z + (mz - g.map_z);
        break;
      case FloatDrag::Kind::Rotate: {
        t.rotation = g.start.rotation + std::atan2(mz - g.start.center_z, mx - g.start.center_x) - g.start_angle;
        constexpr float kStep = std::numbers::pi_v<float> / 12.0f;
        if (in.shift) t.rotation = std::round(t.rotation / kStep) * kStep;
        break;
      }
      case FloatDrag::Kind::Scale: t = scale_from_handle(g.start, w, d, !in.shift, g.u, g.v, mx, mz); break;
      case FloatDrag::Kind::Lift: t.lift = std::round(g.start.lift + blocks()); break;
      case FloatDrag::Kind::HeightScale: {
        const float span = relief_known(f) && f.relief.max > f.relief.min ? f.relief.max - f.relief.min : 1.0f;
        t.height_scale = std::clamp((g.start.height_scale * span + blocks()) / span, kMinHeightScale, kMaxHeightScale);
        break;
      }
    }
    t = snap_centre(t, w, d);
    const core::PasteTransform& o = f.transform;
    changed = t.center_x != o.center_x || t.center_z != o.center_z || t.scale_x != o.scale_x || t.scale_z != o.scale_z ||
              t.height_scale != o.height_scale || t.lift != o.lift || t.rotation != o.rotation;
    f.transform = t;
  }
  if (in.drag_stopped || !in.primary_down) f.drag.reset();
  return changed;
}

void paint_frame(Painter& painter, const FloatFrame& frame) {
  painter.closed_outline(frame.corners, kFrameColour, kStroke);
  painter.line(frame.top_mid, frame.knob, kFrameColour, kStroke);
  painter.circle_fill(frame.knob, kKnobRadius, IM_COL32_WHITE);
  painter.circle(frame.knob, kKnobRadius, kFrameColour, kStroke);
  for (const FloatFrame::Handle& h : frame.handles) {
    const ImVec2 a(h.pos.x - kHalfHandle, h.pos.y - kHalfHandle), b(h.pos.x + kHalfHandle, h.pos.y + kHalfHandle);
    painter.rect_fill(a, b, IM_COL32_WHITE);
    painter.rect(a, b, kFrameColour, kStroke);
  }
}

void paint_float_marks(Painter& painter, const FloatFrame& frame, const FloatState& f,
                       const std::optional<HeightGizmo>& gizmo, const std::string& height_short) {
  if (gizmo && gizmo->has_knob) {
    const ImVec2 dir = gizmo->direction, across(-dir.y, dir.x);
    painter.line(gizmo->base, gizmo->knob, kGizmoColour, kStroke);
    const ImVec2 tip(gizmo->knob.x + dir.x * 6.0f, gizmo->knob.y + dir.y * 6.0f);
    const std::array<ImVec2, 3> head{tip, ImVec2(gizmo->knob.x + across.x * 4.0f, gizmo->knob.y + across.y * 4.0f),
                                     ImVec2(gizmo->knob.x - across.x * 4.0f, gizmo->knob.y - across.y * 4.0f)};
    painter.convex_fill(head, kGizmoColour);
    const std::string text = height_short + " " + whole(gizmo->scaled_span) + " (" +
                             whole(f.transform.height_scale * 100.0f) + "%)";
    painter.text_left(ImVec2(gizmo->knob.x + across.x * 14.0f, gizmo->knob.y + across.y * 14.0f), text, 11.0f, kGizmoColour);
  }
  if (gizmo) {
    const ImVec2 a(gizmo->base.x - kHalfHandle, gizmo->base.y - kHalfHandle);
    const ImVec2 b(gizmo->base.x + kHalfHandle, gizmo->base.y + kHalfHandle);
    painter.rect_fill(a, b, kGizmoColour, 2.0f);
    painter.rect(a, b, IM_COL32_WHITE, kStroke, 2.0f);
    if (std::abs(f.transform.lift) >= 0.5f) {
      const std::string lift = (f.transform.lift >= 0.0f ? "+" : "") + whole(f.transform.lift);
      painter.text_left(ImVec2(gizmo->base.x + 10.0f, gizmo->base.y), lift, 11.0f, kGizmoColour);
    }
  }
  float degrees = std::fmod(f.transform.rotation * 180.0f / std::numbers::pi_v<float>, 360.0f);
  if (degrees < 0) degrees += 360.0f;
  const std::string text = whole(f.transform.scale_x * 100) + "% \xC3\x97 " + whole(f.transform.scale_z * 100) + "%  " +
                           std::to_string(std::lround(degrees) % 360) + "\xC2\xB0";
  painter.text_left(ImVec2(frame.knob.x + 12, frame.knob.y), text, 11.0f, kFrameColour);
}

}  // namespace quarrend::app::selection
