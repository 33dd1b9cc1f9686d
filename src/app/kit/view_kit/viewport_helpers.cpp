// The shared rules of the terrain views.
#include "app/kit/view_kit/viewport_helpers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace quarrend::app::viewport_helpers {

std::array<float, 3> sun_direction(double sun_time, double sun_azimuth) {
  double t = sun_time / 24000.0 - 0.25;
  t -= std::floor(t);
  if (t < 0.0) t += 1.0;
  const double pi = std::numbers::pi;
  const double c = (2.0 * t + 0.5 - 0.5 * std::cos(pi * t)) / 3.0;
  const double a = 2.0 * pi * c;
  const double az = sun_azimuth * pi / 180.0;
  return {static_cast<float>(std::sin(az) * std::sin(a)), static_cast<float>(std::cos(a)),
          static_cast<float>(-std::cos(az) * std::sin(a))};
}

std::optional<ImVec2> project_to_screen(const render::math::Mat4& m, ImVec2 min, ImVec2 max, float x, float y,
                                        float z) {
  const auto row = [&](int r) { return m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r]; };
  const float w = row(3);
  if (!(std::fabs(w) >= 1e-6f)) return std::nullopt;
  const float nx = row(0) / w, ny = row(1) / w;
  if (!(std::fabs(nx) <= 2.0f) || !(std::fabs(ny) <= 2.0f)) return std::nullopt;
  return ImVec2(min.x + (nx + 1.0f) * 0.5f * (max.x - min.x), min.y + (1.0f - ny) * 0.5f * (max.y - min.y));
}

float ground_level(const core::TerrainProject& project, int64_t x, int64_t z) {
  if (project.width == 0 || project.depth == 0) return 0.5f;
  const int64_t cx = std::clamp<int64_t>(x, 0, static_cast<int64_t>(project.width) - 1);
  const int64_t cz = std::clamp<int64_t>(z, 0, static_cast<int64_t>(project.depth) - 1);
  const float h = project.height_at(static_cast<uint64_t>(cx) + static_cast<uint64_t>(cz) * project.width);
  const float rounded = std::isnan(h) ? 0.0f : std::clamp(std::round(h), -32768.0f, 32767.0f);
  return rounded + 0.5f;
}

std::vector<std::array<float, 2>> brush_outline(const core::brush::Brush& brush, float theta, int directions) {
  constexpr int kSteps = 48;       // along each direction, from the reach inwards
  constexpr int kRefinements = 8;  // halvings of the step in which the edge lies
  constexpr float kNoWeight = 0.004f;
  const float c = std::cos(theta), s = std::sin(theta);
  const float reach = std::max(brush.reach_any_rotation(), 1e-3f);
  std::vector<std::array<float, 2>> out;
  out.reserve(static_cast<size_t>(std::max(directions, 0)));
  for (int i = 0; i < directions; ++i) {
    const float a = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / static_cast<float>(directions);
    const float dx = std::cos(a), dz = std::sin(a);
    const auto weighs = [&](float t) {
      const float fx = t * dx, fz = t * dz;
      return brush.weight(c * fx + s * fz, c * fz - s * fx) > kNoWeight;
    };
    float inside = 0.0f, outside = 0.0f;
    for (int k = kSteps; k >= 1; --k) {
      const float t = reach * static_cast<float>(k) / kSteps;
      if (weighs(t)) {
        inside = t;
        outside = k == kSteps ? t : reach * static_cast<float>(k + 1) / kSteps;
        break;
      }
    }
    for (int k = 0; k < kRefinements && outside > inside; ++k) {
      const float mid = (inside + outside) * 0.5f;
      (weighs(mid) ? inside : outside) = mid;
    }
    out.push_back({inside * dx, inside * dz});
  }
  return out;
}

void draw_brush_cursor(Painter& painter, ImVec2 min, ImVec2 max, const render::math::Mat4& vp, int64_t x, int64_t z,
                       uint64_t radius, float rotation_deg, const core::brush::Brush& brush,
                       const core::TerrainProject& project, ImU32 colour) {
  const float r = static_cast<float>(std::max<uint64_t>(radius, 1));
  const float theta = rotation_deg * std::numbers::pi_v<float> / 180.0f;
  const float c = std::cos(theta), s = std::sin(theta);
  const float h0 = ground_level(project, x, z);
  const auto band = [&](float h) { return std::clamp(h, h0 - r, h0 + r); };
  // The rotated mask's reach in any rotation, so a square's corners are never cut off.
  const int64_t reach = static_cast<int64_t>(std::ceil(brush.reach_any_rotation() * r));
  const int64_t block = std::max<int64_t>(1, (2 * reach + 48) / 48);
  const int64_t half = block / 2;
  const float centre_offset = static_cast<float>(block - 1) * 0.5f;
  const float fb = static_cast<float>(block);

  for (int64_t dz = -reach; dz <= reach; dz += block) {
    for (int64_t dx = -reach; dx <= reach; dx += block) {
      const float fx = (static_cast<float>(dx) + centre_offset) / r, fz = (static_cast<float>(dz) + centre_offset) / r;
      const float weight = brush.weight(c * fx + s * fz, c * fz - s * fx);
      if (!(weight > 0.004f)) continue;
      const int alpha = static_cast<int>(std::clamp(weight * 0.5f * 255.0f, 0.0f, 255.0f));
      if (alpha == 0) continue;
      const float hb = band(ground_level(project, x + dx + half, z + dz + half));
      const float x0 = static_cast<float>(x + dx), z0 = static_cast<float>(z + dz);
      const std::optional<ImVec2> q[4] = {project_to_screen(vp, min, max, x0, hb, z0),
                                          project_to_screen(vp, min, max, x0 + fb, hb, z0),
                                          project_to_screen(vp, min, max, x0 + fb, hb, z0 + fb),
                                          project_to_screen(vp, min, max, x0, hb, z0 + fb)};
      if (!q[0] || !q[1] || !q[2] || !q[3]) continue;
      const ImVec2 quad[4] = {*q[0], *q[1], *q[2], *q[3]};
      painter.convex_fill(quad, (colour & ~IM_COL32_A_MASK) | (static_cast<ImU32>(alpha) << IM_COL32_A_SHIFT));
    }
  }

  std::vector<ImVec2> ring;
  for (int i = 0; i < 36; ++i) {
    const float a = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / 36.0f;
    const float px = static_cast<float>(x) + 0.5f + std::cos(a) * r, pz = static_cast<float>(z) + 0.5f + std::sin(a) * r;
    const float h = band(ground_level(project, static_cast<int64_t>(px), static_cast<int64_t>(pz)));
    if (const std::optional<ImVec2> p = project_to_screen(vp, min, max, px, h, pz)) ring.push_back(*p);
  }
  if (ring.size() >= 2) {
    const ImU32 outline = scale_premultiplied(colour, 0.75f);
    for (size_t i = 0; i < ring.size(); ++i) painter.line(ring[i], ring[(i + 1) % ring.size()], outline, 2.0f);
  }
  if (const std::optional<ImVec2> dot = project_to_screen(vp, min, max, static_cast<float>(x) + 0.5f, h0, static_cast<float>(z) + 0.5f)) {
    painter.circle_fill(*dot, 2.5f, scale_premultiplied(colour, 0.4f));
  }
}

void allocate_view(const char* id, ImVec2 size, ImGuiButtonFlags flags) {
  // The spacing is read when the item is laid out, so it only needs to be zero for this one.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  ImGui::InvisibleButton(id, size, flags);
  ImGui::PopStyleVar();
}

}  // namespace quarrend::app::viewport_helpers
