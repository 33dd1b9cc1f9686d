// The 2D map view's and the minimap's arithmetic.
#include "app/kit/view_kit/view2d.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarrend::app::view2d {
namespace {

ImVec2 centred_corner(ImVec2 min, ImVec2 max, uint64_t width, uint64_t depth, float scale) {
  const float w = static_cast<float>(width) * scale, d = static_cast<float>(depth) * scale;
  return ImVec2(min.x + (max.x - min.x - w) * 0.5f, min.y + (max.y - min.y - d) * 0.5f);
}

float fit(ImVec2 min, ImVec2 max, uint64_t width, uint64_t depth) {
  const float fx = (max.x - min.x) / static_cast<float>(width);
  const float fz = (max.y - min.y) / static_cast<float>(depth);
  if (std::isnan(fz)) return fx;
  return std::min(fx, fz);
}

int64_t saturating_floor(float v) {
  const float f = std::floor(v);
  if (!(f > static_cast<float>(std::numeric_limits<int64_t>::min()))) return std::numeric_limits<int64_t>::min();
  if (f >= static_cast<float>(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(f);
}

float clamp_zoom(float zoom, float delta) {
  return std::clamp(zoom * std::exp(0.002f * delta), MIN_ZOOM, MAX_ZOOM);
}

}  // namespace

Geometry geometry(ImVec2 min, ImVec2 max, uint64_t width, uint64_t depth, float zoom, std::array<float, 2> pan) {
  Geometry g;
  g.scale = fit(min, max, width, depth) * zoom;
  g.centred = centred_corner(min, max, width, depth, g.scale);
  g.origin = ImVec2(g.centred.x + pan[0], g.centred.y + pan[1]);
  g.map_max = ImVec2(g.origin.x + static_cast<float>(width) * g.scale, g.origin.y + static_cast<float>(depth) * g.scale);
  const float w = static_cast<float>(width), d = static_cast<float>(depth);
  g.visible = {std::clamp((std::max(min.x, g.origin.x) - g.origin.x) / g.scale, 0.0f, w),
               std::clamp((std::max(min.y, g.origin.y) - g.origin.y) / g.scale, 0.0f, d),
               std::clamp((std::min(max.x, g.map_max.x) - g.origin.x) / g.scale, 0.0f, w),
               std::clamp((std::min(max.y, g.map_max.y) - g.origin.y) / g.scale, 0.0f, d)};
  return g;
}

render::math::Mat4 map_matrix(const Geometry& g, ImVec2 min, ImVec2 max) {
  const float sx = max.x - min.x, sy = max.y - min.y;
  render::math::Mat4 m{};
  m[0] = 2.0f * g.scale / sx;
  m[9] = -2.0f * g.scale / sy;
  m[12] = 2.0f * (g.origin.x - min.x) / sx - 1.0f;
  m[13] = 1.0f - 2.0f * (g.origin.y - min.y) / sy;
  m[14] = 0.5f;
  m[15] = 1.0f;
  return m;
}

float lod_2d(float scale) {
  const float level = std::floor(std::log2(1.0f / scale));
  if (std::isnan(level)) return 0.0f;
  return std::clamp(level, 0.0f, 10.0f);
}

ZoomResult wheel_zoom(ImVec2 min, ImVec2 max, uint64_t width, uint64_t depth, float zoom, std::array<float, 2> pan,
                      float delta, std::optional<ImVec2> pointer) {
  if (delta == 0.0f) return {zoom, pan};
  const float next = clamp_zoom(zoom, delta);
  if (next == MIN_ZOOM) pan = {0.0f, 0.0f};
  if (pointer) {
    const float f = fit(min, max, width, depth);
    const ImVec2 c_old = centred_corner(min, max, width, depth, f * zoom);
    const ImVec2 c_new = centred_corner(min, max, width, depth, f * next);
    const float k = next / zoom;
    pan = {pointer->x - c_new.x - (pointer->x - c_old.x - pan[0]) * k,
           pointer->y - c_new.y - (pointer->y - c_old.y - pan[1]) * k};
  }
  return {next, pan};
}

std::optional<Cell> hovered_cell(const Geometry& g, uint64_t width, uint64_t depth, ImVec2 p) {
  const float w = static_cast<float>(width), d = static_cast<float>(depth);
  const float ux = (p.x - g.origin.x) / (g.map_max.x - g.origin.x) * w;
  const float uz = (p.y - g.origin.y) / (g.map_max.y - g.origin.y) * d;
  if (!(ux >= -w && ux < 2.0f * w && uz >= -d && uz < 2.0f * d)) return std::nullopt;
  return Cell{saturating_floor(ux), saturating_floor(uz)};
}

StrokeActions stroke_frame(StrokeState& s, const StrokeInput& in, ViewKind view) {
  StrokeActions out;
  const bool wants = in.primary || in.secondary;
  const bool secondary = in.secondary && !in.primary;
  // A button down again after a frame with none is a new press, however soon it came: on slow
  // frames the next press can reach the frame right after the release, and the stroke it ends is
  // its own undo step rather than the start of one long stroke.
  if (s.active && s.view == view && s.release_frames > 0 && in.any_down) {
    s.timer = 0.0;
    s.active = false;
    s.release_frames = 0;
    out.finish_before = true;
  }
  if ((in.pressed_on_view && !s.active && wants) || (in.dragged && wants)) {
    if (in.hovered) {
      s.timer = 0.0;
      out.dabs.push_back(Dab{*in.hovered, secondary});
    }
    // The view owns the stroke even when it began off the map, so that its release ends it.
    s.view = view;
    s.active = true;
  }
  if (s.active && s.view == view) {
    if (in.any_down) {
      s.release_frames = 0;
      if (in.hovered) {
        s.timer += std::min(in.dt, HELD_DAB_INTERVAL);
        if (s.timer >= HELD_DAB_INTERVAL) {
          s.timer -= HELD_DAB_INTERVAL;
          out.dabs.push_back(Dab{*in.hovered, secondary});
        }
      }
    } else if (++s.release_frames > 1) {
      s.timer = 0.0;
      s.active = false;
      s.release_frames = 0;
      out.finish = true;
    }
  }
  out.repaint_soon = s.active;
  return out;
}

bool popup_click_closes(bool popup_open, bool clicked, bool& guard) {
  if (!popup_open || !clicked) return false;
  if (guard) {
    guard = false;
    return false;
  }
  return true;
}

float minimap_scale(uint64_t width, uint64_t depth, ImVec2 available) {
  const float w = static_cast<float>(width), d = static_cast<float>(depth);
  float s = std::numeric_limits<float>::infinity();
  for (float q : {1024.0f / w, 1024.0f / d, available.x / w, available.y / d}) {
    if (!std::isnan(q)) s = std::min(s, q);
  }
  return s;
}

render::math::Mat4 minimap_matrix(uint64_t width, uint64_t depth) {
  render::math::Mat4 m{};
  m[0] = 2.0f / static_cast<float>(width);
  m[9] = -2.0f / static_cast<float>(depth);
  m[12] = -1.0f;
  m[13] = 1.0f;
  m[14] = 0.5f;
  m[15] = 1.0f;
  return m;
}

std::array<float, 2> minimap_cell(ImVec2 min, float scale, uint64_t width, uint64_t depth, ImVec2 p) {
  return {std::clamp((p.x - min.x) / scale, 0.0f, static_cast<float>(width)),
          std::clamp((p.y - min.y) / scale, 0.0f, static_cast<float>(depth))};
}

std::array<float, 2> centre_on(std::array<float, 2> pan, float view2d_scale, const std::array<float, 4>& v,
                               std::array<float, 2> c) {
  return {pan[0] + view2d_scale * ((v[0] + v[2]) * 0.5f - c[0]), pan[1] + view2d_scale * ((v[1] + v[3]) * 0.5f - c[1])};
}

ZoomResult minimap_zoom(float zoom, std::array<float, 2> pan, float view2d_scale, uint64_t width, uint64_t depth,
                        float delta, std::array<float, 2> c) {
  if (delta == 0.0f) return {zoom, pan};
  const float next = clamp_zoom(zoom, delta);
  if (next == MIN_ZOOM) return {next, {0.0f, 0.0f}};
  const float s2 = view2d_scale, s2n = view2d_scale / zoom * next;
  return {next, {pan[0] + (s2 - s2n) * (c[0] - static_cast<float>(width) * 0.5f),
                 pan[1] + (s2 - s2n) * (c[1] - static_cast<float>(depth) * 0.5f)}};
}

std::vector<uint8_t> brush_cursor_pixels(const core::brush::Brush& brush, float theta, ImU32 colour) {
  const float r = brush.reach_factor(theta);
  const float c = std::cos(theta), s = std::sin(theta);
  std::vector<uint8_t> out(size_t{kBrushCursorSide} * kBrushCursorSide * 4, 0);
  const uint8_t red = (colour >> IM_COL32_R_SHIFT) & 0xff, green = (colour >> IM_COL32_G_SHIFT) & 0xff,
                blue = (colour >> IM_COL32_B_SHIFT) & 0xff;
  for (uint32_t j = 0; j < kBrushCursorSide; ++j) {
    for (uint32_t i = 0; i < kBrushCursorSide; ++i) {
      const float x = ((static_cast<float>(i) + 0.5f) / kBrushCursorSide * 2.0f - 1.0f) * r;
      const float y = ((static_cast<float>(j) + 0.5f) / kBrushCursorSide * 2.0f - 1.0f) * r;
      const float u = x * c + y * s, v = y * c - x * s;
      const float sample = std::fabs(u) <= 1.0f && std::fabs(v) <= 1.0f ? brush.weight(u, v) : 0.0f;
      const int alpha = static_cast<int>(std::clamp(sample, 0.0f, 1.0f) * 0.5f * 255.0f);
      if (alpha == 0) continue;
      uint8_t* px = &out[(size_t{j} * kBrushCursorSide + i) * 4];
      px[0] = red;
      px[1] = green;
      px[2] = blue;
      px[3] = static_cast<uint8_t>(alpha);
    }
  }
  return out;
}

}  // namespace quarrend::app::view2d
