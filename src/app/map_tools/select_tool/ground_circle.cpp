// The selection tool's 3D circle and cell projection (see ground_circle.hpp).
#include "app/map_tools/select_tool/ground_circle.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quarrend::app::selection {
namespace {

constexpr float kMinClipW = 1e-6f;
constexpr float kMaxNdc = 2.0f;

// The block height + 0.5 of the cell holding world point (x, z), the map edge standing in beyond.
float ground_y(const core::TerrainProject& project, double x, double z) {
  if (project.width == 0 || project.depth == 0) return 0.5f;
  const auto clamp_cell = [](double v, uint64_t side) {
    const double cell = std::floor(v);
    if (!(cell > 0.0)) return uint64_t{0};  // NaN too
    return std::min(static_cast<uint64_t>(std::min(cell, 1e18)), side - 1);
  };
  return static_cast<float>(project.get(clamp_cell(x, project.width), clamp_cell(z, project.depth))) + 0.5f;
}

}  // namespace

std::optional<ImVec2> map_point_to_screen_3d(const core::TerrainProject& project, const render::math::Mat4& view_proj,
                                             const render::ScreenRect& rect, double x, double z) {
  const render::Vec3 w{static_cast<float>(x), ground_y(project, x, z), static_cast<float>(z)};
  return world_to_screen_3d(view_proj, rect, w);
}

std::optional<ImVec2> world_to_screen_3d(const render::math::Mat4& view_proj, const render::ScreenRect& rect,
                                         render::Vec3 w) {
  const render::math::Vec4 clip = render::math::transform(view_proj, {w[0], w[1], w[2], 1.0f});
  if (!(clip[3] > kMinClipW)) return std::nullopt;
  const float nx = clip[0] / clip[3], ny = clip[1] / clip[3];
  if (!(std::abs(nx) <= kMaxNdc && std::abs(ny) <= kMaxNdc)) return std::nullopt;
  return ImVec2(rect.min_x + (nx + 1.0f) * 0.5f * rect.width(), rect.min_y + (1.0f - ny) * 0.5f * rect.height());
}

std::optional<ImVec2> sel_cell_to_screen_3d(const core::TerrainProject& project, const render::math::Mat4& view_proj,
                                            const render::ScreenRect& rect, int64_t x, int64_t z) {
  const double px = static_cast<double>(x) + 0.5, pz = static_cast<double>(z) + 0.5;
  const render::Vec3 w{static_cast<float>(px), ground_y(project, px, pz), static_cast<float>(pz)};
  return world_to_screen_3d(view_proj, rect, w);
}

std::array<std::optional<ImVec2>, kCircleSegments + 1> ground_circle_points(
    const core::TerrainProject& project, const render::math::Mat4& view_proj, const render::ScreenRect& rect,
    int64_t cx, int64_t cz, float radius) {
  std::array<std::optional<ImVec2>, kCircleSegments + 1> points;
  const double centre_x = static_cast<double>(cx) + 0.5, centre_z = static_cast<double>(cz) + 0.5;
  for (int k = 0; k <= kCircleSegments; ++k) {
    const double a = k * 2.0 * std::numbers::pi / kCircleSegments;
    const double x = centre_x + radius * std::cos(a), z = centre_z + radius * std::sin(a);
    const render::Vec3 w{static_cast<float>(x), ground_y(project, x, z), static_cast<float>(z)};
    points[static_cast<size_t>(k)] = world_to_screen_3d(view_proj, rect, w);
  }
  return points;
}

void draw_ground_circle_3d(ImDrawList* painter, const core::TerrainProject& project,
                           const render::math::Mat4& view_proj, const render::ScreenRect& rect, int64_t cx, int64_t cz,
                           float radius, ImU32 colour, float thickness) {
  const auto points = ground_circle_points(project, view_proj, rect, cx, cz, radius);
  for (size_t i = 1; i < points.size(); ++i) {
    if (points[i - 1] && points[i]) painter->AddLine(*points[i - 1], *points[i], colour, thickness);
  }
}

}  // namespace quarrend::app::selection
