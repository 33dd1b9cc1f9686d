// The path overlay (see path_overlay.hpp).
#include "app/map_tools/paths/path_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/path/sample_path.hpp"

namespace quarrend::app::paths {
namespace {

constexpr ImU32 kOverride = IM_COL32(255, 200, 50, 255);
constexpr ImU32 kTangent = IM_COL32(205, 150, 255, 255);
constexpr ImU32 kDepth = IM_COL32(140, 255, 170, 255);
constexpr ImU32 kOutline = IM_COL32(255, 255, 255, 255);

void polyline(Painter& painter, const std::vector<ImVec2>& points, ImU32 colour, float stroke) {
  for (size_t i = 1; i < points.size(); ++i) painter.line(points[i - 1], points[i], colour, stroke);
}

void draw_band(Painter& painter, const std::vector<core::path::PathSample>& samples, const Projector& proj,
               ImU32 edge, ImU32 centre) {
  const size_t n = samples.size();
  for (const float sigma : {1.0f, -1.0f}) {
    std::vector<ImVec2> kept;
    for (size_t k = 0; k < n; ++k) {
      const auto& next = samples[std::min(k + 1, n - 1)];
      const auto& prev = samples[k == 0 ? 0 : k - 1];
      const float dx = next.x - prev.x, dz = next.z - prev.z, len = std::sqrt(dx * dx + dz * dz);
      const float nx = len >= 0.0001f ? -dz / len : 1.0f, nz = len >= 0.0001f ? dx / len : 0.0f;
      const float h = samples[k].width / 2 * sigma;
      // Hidden edge points are left out, so the edge bridges what is behind the eye.
      if (const auto s = proj(samples[k].x + nx * h, samples[k].z + nz * h, 0.0f)) kept.push_back(*s);
    }
    polyline(painter, kept, edge, 1.0f);
  }
  std::optional<ImVec2> prev;
  for (const auto& s : samples) {
    const std::optional<ImVec2> at = proj(s.x, s.z, 0.0f);
    if (prev && at) painter.line(*prev, *at, centre, 2.0f);
    prev = at;
  }
}

void draw_handles(Painter& painter, const PathToolState& tool, PointRef r, bool river, const Projector& proj) {
  const core::PathPoint& p = *tool.point(r);
  const std::optional<ImVec2> s0 = proj(p.x, p.z, 0.0f);
  for (const auto& h : width_handles(tool, r, proj)) {
    if (!h) continue;
    if (s0) painter.line(*s0, *h, kOverride, 1.0f);
    const ImVec2 a(h->x - 4.5f, h->y - 4.5f), b(h->x + 4.5f, h->y + 4.5f);
    painter.rect_fill(a, b, kOverride, 2.0f);
    painter.rect(a, b, kOutline, 1.5f, 2.0f);
  }
  for (const auto& h : tangent_handles(tool, r, proj)) {
    if (!h) continue;
    if (s0) painter.line(*s0, *h, kTangent, 1.0f);
    if (p.tangent) {
      painter.circle_fill(*h, 4.5f, kTangent);
      painter.circle(*h, 4.5f, kOutline, 1.5f);
    } else {
      painter.circle(*h, 4.0f, kTangent, 1.5f);
    }
  }
  if (!river) return;
  if (const auto h = depth_handle(tool, r, proj)) {
    if (s0) painter.line(*s0, *h, kDepth, 1.0f);
    const std::array<ImVec2, 3> tri{ImVec2(h->x - 6.0f, h->y - 4.8f), ImVec2(h->x + 6.0f, h->y - 4.8f),
                                    ImVec2(h->x, h->y + 6.0f)};
    painter.convex_fill(tri, kDepth);
    painter.closed_outline(tri, kOutline, 1.5f);
  }
}

}  // namespace

void draw_overlay(Painter& painter, const PathToolState& tool, bool river, const Projector& proj,
                  std::array<uint8_t, 3> base) {
  if (tool.branches.empty()) return;
  const ImU32 base_colour = IM_COL32(base[0], base[1], base[2], 255);
  const ImU32 edge = IM_COL32(base[0], base[1], base[2], 70);
  // The centre colour is the base colour premultiplied by 0.86, alpha included.
  const auto scaled = [](uint8_t c) { return static_cast<uint8_t>(std::lround(c * 0.86f)); };
  const ImU32 centre = from_premultiplied(scaled(base[0]), scaled(base[1]), scaled(base[2]), scaled(255));
  const std::vector<std::vector<core::PathPoint>> lists = resolved_all(tool.branches);
  for (const auto& list : lists) {
    if (list.size() < 2) continue;
    draw_band(painter, core::path::sample_path(list, tool.defaults), proj, edge, centre);
  }
  for (uint64_t b = 0; b < tool.branches.size(); ++b) {
    const auto& pts = tool.branches[b].points;
    for (uint64_t i = 0; i < pts.size(); ++i) {
      const std::optional<ImVec2> s = proj(pts[i].x, pts[i].z, 0.0f);
      if (!s) continue;
      const bool selected = std::find(tool.selection.begin(), tool.selection.end(), PointRef{b, i}) != tool.selection.end();
      const bool own = pts[i].width.has_value() || (river && pts[i].depth.has_value());
      const float radius = selected ? 7.0f : 5.0f;
      painter.circle_fill(*s, radius, own ? kOverride : base_colour);
      painter.circle(*s, radius, kOutline, selected ? 2.0f : 1.5f);
    }
  }
  for (const PointRef& r : tool.selection) {
    if (tool.valid(r)) draw_handles(painter, tool, r, river, proj);
  }
}

}  // namespace quarrend::app::paths
