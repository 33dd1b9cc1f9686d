// ImGui's draw list behind the views' painter, and the dash and colour helpers the overlays share.
#include "app/kit/view_kit/painter.hpp"

#include <algorithm>
#include <cmath>

namespace quarrend::app {

void ImGuiPainter::line(ImVec2 a, ImVec2 b, ImU32 colour, float stroke) { list_->AddLine(a, b, colour, stroke); }

void ImGuiPainter::convex_fill(std::span<const ImVec2> points, ImU32 colour) {
  list_->AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), colour);
}

void ImGuiPainter::closed_outline(std::span<const ImVec2> points, ImU32 colour, float stroke) {
  list_->AddPolyline(points.data(), static_cast<int>(points.size()), colour, ImDrawFlags_Closed, stroke);
}

void ImGuiPainter::circle_fill(ImVec2 centre, float radius, ImU32 colour) {
  list_->AddCircleFilled(centre, radius, colour);
}

void ImGuiPainter::circle(ImVec2 centre, float radius, ImU32 colour, float stroke) {
  list_->AddCircle(centre, radius, colour, 0, stroke);
}

void ImGuiPainter::rect(ImVec2 min, ImVec2 max, ImU32 colour, float stroke, float rounding) {
  list_->AddRect(min, max, colour, rounding, 0, stroke);
}

void ImGuiPainter::rect_fill(ImVec2 min, ImVec2 max, ImU32 colour, float rounding) {
  list_->AddRectFilled(min, max, colour, rounding);
}

void ImGuiPainter::text_centred(ImVec2 centre, std::string_view text, float size, ImU32 colour) {
  ImFont* font = ImGui::GetFont();
  const char* begin = text.data();
  const char* end = begin + text.size();
  const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0.0f, begin, end);
  list_->AddText(font, size, ImVec2(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f), colour, begin, end);
}

void ImGuiPainter::text_left(ImVec2 left, std::string_view text, float size, ImU32 colour) {
  const char* begin = text.data();
  list_->AddText(ImGui::GetFont(), size, ImVec2(left.x, left.y - size * 0.5f), colour, begin, begin + text.size());
}

void ImGuiPainter::image(ImTextureID texture, ImVec2 min, ImVec2 max, ImU32 tint) {
  list_->AddImage(texture, min, max, ImVec2(0, 0), ImVec2(1, 1), tint);
}

void ImGuiPainter::image_quad(ImTextureID texture, const std::array<ImVec2, 4>& c, ImU32 tint) {
  list_->AddImageQuad(texture, c[0], c[1], c[2], c[3], ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1), tint);
}

float dashed_line(Painter& painter, ImVec2 a, ImVec2 b, float dash, float gap, ImU32 colour, float stroke,
                  float phase) {
  const float period = dash + gap;
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (!(period > 0.0f) || !std::isfinite(length)) return phase;
  if (length <= 0.0f) return phase;
  const float ux = dx / length, uy = dy / length;
  // Walk from the start of the pattern cell `a` sits in.
  float t = -std::fmod(std::max(phase, 0.0f), period);
  while (t < length) {
    const float s0 = std::max(t, 0.0f), s1 = std::min(t + dash, length);
    if (s1 > s0) painter.line(ImVec2(a.x + ux * s0, a.y + uy * s0), ImVec2(a.x + ux * s1, a.y + uy * s1), colour, stroke);
    t += period;
  }
  return std::fmod(std::max(phase, 0.0f) + length, period);
}

ImU32 from_premultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (a == 0) return IM_COL32(0, 0, 0, 0);
  auto un = [a](uint8_t c) { return static_cast<int>(std::min(255.0f, std::round(c * 255.0f / a))); };
  return IM_COL32(un(r), un(g), un(b), a);
}

namespace {

float to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float to_srgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; }

}  // namespace

ImU32 scale_premultiplied(ImU32 colour, float k) {
  const float a = static_cast<float>((colour >> IM_COL32_A_SHIFT) & 0xff) / 255.0f;
  float rgb[3];
  for (int i = 0; i < 3; ++i) {
    const int shift = i == 0 ? IM_COL32_R_SHIFT : i == 1 ? IM_COL32_G_SHIFT : IM_COL32_B_SHIFT;
    rgb[i] = to_linear(static_cast<float>((colour >> shift) & 0xff) / 255.0f) * a * k;  // linear, premultiplied
  }
  const float a2 = std::clamp(a * k, 0.0f, 1.0f);
  if (a2 <= 0.0f) return IM_COL32(0, 0, 0, 0);
  auto back = [a2](float c) { return static_cast<int>(std::lround(std::clamp(to_srgb(c / a2), 0.0f, 1.0f) * 255.0f)); };
  return IM_COL32(back(rgb[0]), back(rgb[1]), back(rgb[2]), static_cast<int>(std::lround(a2 * 255.0f)));
}

}  // namespace quarrend::app
