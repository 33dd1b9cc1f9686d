// The 3D orbit view's arithmetic.
#include "app/views/orbit3d/view3d.hpp"

#include <algorithm>
#include <cmath>

#include "app/kit/view_kit/viewport_helpers.hpp"

namespace quarrend::app::view3d {

float max_distance(uint64_t width, uint64_t depth) { return 6.0f * static_cast<float>(std::max(width, depth)); }

void pan(render::Camera3D& camera, ImVec2 d) {
  const float k = PAN_RATE * camera.distance;
  const float s = std::sin(camera.yaw), c = std::cos(camera.yaw);
  camera.target[0] -= (d.x * s + d.y * c) * k;
  camera.target[2] -= (d.y * s - d.x * c) * k;
}

void orbit(render::Camera3D& camera, ImVec2 d) {
  camera.yaw += d.x * ORBIT_RATE;
  camera.pitch = std::clamp(camera.pitch + d.y * ORBIT_RATE, MIN_PITCH, MAX_PITCH);
}

float zoom_amount(float binding_delta, float pinch) {
  // A factor that is not a positive number has no logarithm; it is no pinch.
  if (pinch != 1.0f && pinch > 0.0f && std::isfinite(pinch)) return binding_delta + std::log(pinch) / ZOOM_RATE;
  return binding_delta;
}

void zoom(render::Camera3D& camera, float z, uint64_t width, uint64_t depth) {
  if (z == 0.0f || !std::isfinite(z)) return;
  // The upper bound wins on a map so small that it lies below the lower one.
  const float hi = max_distance(width, depth);
  camera.distance = std::min(std::max(camera.distance * std::exp(-ZOOM_RATE * z), MIN_DISTANCE), hi);
}

PickAction pick_step(std::optional<ImVec2>& last, bool hovered, std::optional<ImVec2> pointer, bool stroke_owned) {
  const bool over = hovered && pointer.has_value();
  bool moved = true;
  if (over && last) moved = std::hypot(pointer->x - last->x, pointer->y - last->y) > PICK_MOVE;
  if (stroke_owned && !moved) return PickAction::Keep;
  if (!over) {
    last.reset();
    return PickAction::Clear;
  }
  last = pointer;
  return PickAction::Pick;
}

view2d::StrokeActions stroke_frame(view2d::StrokeState& s, const view2d::StrokeInput& in) {
  view2d::StrokeActions out;
  const bool wants = in.primary || in.secondary;
  const bool secondary = in.secondary && !in.primary;
  if ((in.pressed_on_view && !s.active && wants) || (in.dragged && wants)) {
    if (in.hovered) {
      s.timer = 0.0;
      s.view = ViewKind::ThreeD;
      out.dabs.push_back(view2d::Dab{*in.hovered, secondary});
    } else if (!s.active) {
      // Begun over the sky: no view owns it, but its end must still come.
      s.view.reset();
    }
    s.active = true;
  }
  if (s.active && s.view == ViewKind::ThreeD) {
    if (wants) {
      if (in.hovered) {
        s.timer += std::min(in.dt, view2d::HELD_DAB_INTERVAL);
        if (s.timer >= view2d::HELD_DAB_INTERVAL) {
          s.timer -= view2d::HELD_DAB_INTERVAL;
          out.dabs.push_back(view2d::Dab{*in.hovered, secondary});
        }
      }
    } else {
      s.timer = 0.0;
      s.active = false;
      out.finish = true;
    }
  } else if (s.active && !s.view && !wants) {
    s.timer = 0.0;
    s.active = false;
  }
  out.repaint_soon = s.active;
  return out;
}

float lod_factor(core::LodQuality quality, uint8_t governor_level) {
  constexpr float kFactors[] = {2.5f, 5.0f, 15.0f, 60.0f};
  const float f = kFactors[std::min<size_t>(static_cast<size_t>(quality), 3)];
  return governor_level >= 4 ? f * 0.7f : f;
}

float far_scale(uint8_t governor_level) { return governor_level >= 3 ? 0.6f : 1.0f; }

render::FrameRequest frame_request(const FrameInputs& in, const render::Camera3D& camera,
                                   const render::math::Mat4& view_proj) {
  const Options& o = *in.options;
  render::FrameRequest r;
  r.view = render::kViewOrbit;
  r.view_proj = view_proj;
  r.eye = camera.eye();
  r.sun = viewport_helpers::sun_direction(o.sun_time, o.sun_azimuth);
  r.lod_factor = lod_factor(o.lod_quality, in.governor_level);
  r.blocky_distance = o.blocky_distance;
  r.billboard_distance = o.billboard_distance * far_scale(in.governor_level);
  r.cover_distance = o.cover_distance * far_scale(in.governor_level);
  r.selection_tint = (in.tool == Tool::Select || o.show_selection_overlay) && in.selection_has_cells ? 1.0f : 0.0f;
  r.billboards = o.object_render != core::ObjectRender::Color;
  r.object_tint = o.object_render != core::ObjectRender::Billboard;
  r.cover_models = o.cover_render != core::CoverRender::Color;
  r.cover_tint = o.cover_render != core::CoverRender::Model;
  r.textures = o.show_block_textures;
  r.spawn_marker = o.show_spawn || in.tool == Tool::SpawnPoint;
  const auto [right, up] = render::camera::right_up(r.eye, camera.target);
  r.bb_right = right;
  r.bb_up = up;
  return r;
}

HandleEnds place_handle(int32_t x, int32_t z, int32_t ground, int32_t y_offset, uint32_t schematic_height) {
  HandleEnds e;
  const float base_y = static_cast<float>(static_cast<int64_t>(ground) + y_offset);
  e.base = {static_cast<float>(x) + 0.5f, base_y, static_cast<float>(z) + 0.5f};
  const float h = schematic_height == 0 ? 1.0f : static_cast<float>(schematic_height);
  e.top = {e.base[0], base_y + h + 2.0f, e.base[2]};
  return e;
}

}  // namespace quarrend::app::view3d
