// The map axes and the compass rose.
#include "app/views/axes.hpp"

#include "app/kit/view_kit/viewport_helpers.hpp"

#include <cmath>
#include <optional>
#include <vector>

namespace quarrend::app {
namespace {

constexpr float kDash = 14.0f, kGap = 8.0f, kStroke = 1.0f;
constexpr float kLabelSize = 13.0f, kLabelOffset = 13.0f;

// Dashes along a polyline, the pattern running on across its corners.
void dashed_polyline(Painter& painter, const std::vector<ImVec2>& points, ImU32 colour) {
  float phase = 0.0f;
  for (size_t i = 1; i < points.size(); ++i) phase = dashed_line(painter, points[i - 1], points[i], kDash, kGap, colour, kStroke, phase);
}

// The axis rule of projection: the shared rule, and in front of the camera (w > 1e-6).
std::optional<ImVec2> project_in_front(const render::math::Mat4& m, ImVec2 min, ImVec2 max, float x, float y, float z) {
  const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
  if (!(w > 1e-6f)) return std::nullopt;
  return viewport_helpers::project_to_screen(m, min, max, x, y, z);
}

}  // namespace

namespace axes {

void arrow_tip(Painter& painter, ImU32 colour, ImVec2 tip, ImVec2 d) {
  if (!std::isfinite(d.x) || !std::isfinite(d.y)) return;
  if (std::sqrt(d.x * d.x + d.y * d.y) < 0.5f) return;
  const ImVec2 p(-d.y, d.x);
  const ImVec2 base(tip.x - 10.0f * d.x, tip.y - 10.0f * d.y);
  const ImVec2 corners[3] = {tip, ImVec2(base.x + 3.8f * p.x, base.y + 3.8f * p.y), ImVec2(base.x - 3.8f * p.x, base.y - 3.8f * p.y)};
  painter.convex_fill(corners, colour);
}

void draw_axes_2d(Painter& painter, float x0, float y0, float x1, float y1) {
  dashed_line(painter, ImVec2(x0, y0), ImVec2(x1, y0), kDash, kGap, X_COLOUR, kStroke);
  dashed_line(painter, ImVec2(x0, y0), ImVec2(x0, y1), kDash, kGap, Z_COLOUR, kStroke);
  arrow_tip(painter, X_COLOUR, ImVec2(x1, y0), ImVec2(1.0f, 0.0f));
  arrow_tip(painter, Z_COLOUR, ImVec2(x0, y1), ImVec2(0.0f, 1.0f));
  painter.text_centred(ImVec2((x0 + x1) * 0.5f, y0 + kLabelOffset), "X", kLabelSize, X_COLOUR);
  painter.text_centred(ImVec2(x0 + kLabelOffset, (y0 + y1) * 0.5f), "Z", kLabelSize, Z_COLOUR);
}

void draw_straight_axis(Painter& painter, const render::math::Mat4& vp, ImVec2 min, ImVec2 max, float ex, float ez,
                        ImU32 colour, std::string_view label, float y) {
  constexpr int kSamples = 64;
  std::vector<ImVec2> run;
  std::optional<ImVec2> last, before_last;
  int last_i = -1;
  for (int i = 0; i <= kSamples; ++i) {
    const float t = static_cast<float>(i) / kSamples;
    const std::optional<ImVec2> p = project_in_front(vp, min, max, t * ex, y, t * ez);
    if (!p) {
      if (run.size() >= 2) dashed_polyline(painter, run, colour);
      run.clear();
      continue;
    }
    run.push_back(*p);
    before_last = last;
    last = p;
    last_i = i;
  }
  if (run.size() >= 2) dashed_polyline(painter, run, colour);
  if (!last || !before_last) return;
  ImVec2 d(last->x - before_last->x, last->y - before_last->y);
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  if (len > 0.0f) d = ImVec2(d.x / len, d.y / len);
  arrow_tip(painter, colour, *last, d);

  const float t = static_cast<float>(last_i) / kSamples;
  const float h = std::fabs(ex + ez) * 0.02f;
  float lx = ex * t, lz = ez * t;
  if (ez == 0.0f) {
    lz += h;
  } else {
    lx += h;
  }
  const std::optional<ImVec2> side = project_in_front(vp, min, max, lx, y, lz);
  if (!side) return;
  ImVec2 u(side->x - last->x, side->y - last->y);
  const float ul = std::sqrt(u.x * u.x + u.y * u.y);
  if (ul > 0.0f) u = ImVec2(u.x / ul, u.y / ul);
  const float ulen = std::sqrt(u.x * u.x + u.y * u.y);
  if (!std::isfinite(ulen) || ulen < 0.5f) return;
  painter.text_centred(ImVec2(last->x + u.x * kLabelOffset, last->y + u.y * kLabelOffset), label, kLabelSize, colour);
}

}  // namespace axes

namespace viewport3d {

void draw_compass(Painter& painter, ImVec2 view_min, ImVec2 view_max, const std::array<float, 3>& f,
                  const std::array<std::string, 4>& letters) {
  if (!(std::sqrt(f[0] * f[0] + f[2] * f[2]) >= 0.001f)) return;
  const float heading = std::atan2(f[0], -f[2]);
  // North (world -z) and east (+x) on screen. Turning the camera right turns the rose left, so
  // looking east puts north on the left, as on a real compass.
  const ImVec2 d(-std::sin(heading), -std::cos(heading));
  const ImVec2 e(std::cos(heading), -std::sin(heading));
  const ImVec2 c(view_max.x - 96.0f, view_min.y + 44.0f);
  const auto at = [&](float kd, float ke) { return ImVec2(c.x + kd * d.x + ke * e.x, c.y + kd * d.y + ke * e.y); };

  painter.circle_fill(c, 22.0f, from_premultiplied(0, 0, 0, 190));
  painter.circle(c, 22.0f, IM_COL32(150, 150, 150, 255), 1.5f);
  const ImVec2 north[3] = {at(18.0f, 0.0f), at(3.6f, 5.4f), at(3.6f, -5.4f)};
  painter.convex_fill(north, IM_COL32(255, 0, 0, 255));
  painter.closed_outline(north, IM_COL32(200, 40, 40, 255), 1.0f);
  const ImVec2 south[3] = {at(-18.0f, 0.0f), at(-3.6f, 5.4f), at(-3.6f, -5.4f)};
  painter.convex_fill(south, IM_COL32(160, 160, 160, 255));
  painter.closed_outline(south, IM_COL32(120, 120, 120, 255), 1.0f);
  painter.circle_fill(c, 2.5f, IM_COL32(255, 255, 255, 255));
  constexpr float kLetters = 33.0f, kSize = 12.0f;
  painter.text_centred(at(kLetters, 0.0f), letters[0], kSize, IM_COL32(255, 0, 0, 255));
  painter.text_centred(at(-kLetters, 0.0f), letters[1], kSize, IM_COL32_WHITE);
  painter.text_centred(at(0.0f, kLetters), letters[2], kSize, IM_COL32_WHITE);
  painter.text_centred(at(0.0f, -kLetters), letters[3], kSize, IM_COL32_WHITE);
}

}  // namespace viewport3d
}  // namespace quarrend::app
