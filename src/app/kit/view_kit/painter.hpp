// The drawing surface of the terrain views' overlays: a few primitives the axes, the compass, the
// brush cursor, the ruler and the tool overlays are made of. `ImGuiPainter` draws them into an
// ImGui draw list; tests hand in a painter that records the calls instead, so the geometry of an
// overlay can be checked without reading vertex buffers.
//
// Colours are ImGui's unmultiplied RGBA (IM_COL32). Interface thread only.
#pragma once

#include <imgui.h>

#include <array>

#include <span>
#include <string_view>

namespace quarrend::app {

class Painter {
 public:
  virtual ~Painter() = default;
  virtual void line(ImVec2 a, ImVec2 b, ImU32 colour, float stroke) = 0;
  // A filled convex polygon without stroke (triangles and quadrilaterals here).
  virtual void convex_fill(std::span<const ImVec2> points, ImU32 colour) = 0;
  // A closed outline through the points.
  virtual void closed_outline(std::span<const ImVec2> points, ImU32 colour, float stroke) = 0;
  virtual void circle_fill(ImVec2 centre, float radius, ImU32 colour) = 0;
  virtual void circle(ImVec2 centre, float radius, ImU32 colour, float stroke) = 0;
  virtual void rect(ImVec2 min, ImVec2 max, ImU32 colour, float stroke, float rounding = 0.0f) = 0;
  virtual void rect_fill(ImVec2 min, ImVec2 max, ImU32 colour, float rounding = 0.0f) = 0;
  // Text centred on `centre` at `size` points.
  virtual void text_centred(ImVec2 centre, std::string_view text, float size, ImU32 colour) = 0;
  // Text whose left edge is at `left.x` and whose line is vertically centred on `left.y`.
  virtual void text_left(ImVec2 left, std::string_view text, float size, ImU32 colour) = 0;
  // A texture stretched over a rectangle (UV 0..1).
  virtual void image(ImTextureID texture, ImVec2 min, ImVec2 max, ImU32 tint) = 0;
  // A texture over a quadrilateral: UV (0, 0), (1, 0), (1, 1), (0, 1) at the corners in order.
  virtual void image_quad(ImTextureID texture, const std::array<ImVec2, 4>& corners, ImU32 tint) = 0;
};

// Draws into an ImGui draw list, usually the view window's, clipped as the caller set it up.
class ImGuiPainter final : public Painter {
 public:
  explicit ImGuiPainter(ImDrawList* list) : list_(list) {}
  ImDrawList* list() const { return list_; }

  void line(ImVec2 a, ImVec2 b, ImU32 colour, float stroke) override;
  void convex_fill(std::span<const ImVec2> points, ImU32 colour) override;
  void closed_outline(std::span<const ImVec2> points, ImU32 colour, float stroke) override;
  void circle_fill(ImVec2 centre, float radius, ImU32 colour) override;
  void circle(ImVec2 centre, float radius, ImU32 colour, float stroke) override;
  void rect(ImVec2 min, ImVec2 max, ImU32 colour, float stroke, float rounding = 0.0f) override;
  void rect_fill(ImVec2 min, ImVec2 max, ImU32 colour, float rounding = 0.0f) override;
  void text_centred(ImVec2 centre, std::string_view text, float size, ImU32 colour) override;
  void text_left(ImVec2 left, std::string_view text, float size, ImU32 colour) override;
  void image(ImTextureID texture, ImVec2 min, ImVec2 max, ImU32 tint) override;
  void image_quad(ImTextureID texture, const std::array<ImVec2, 4>& corners, ImU32 tint) override;

 private:
  ImDrawList* list_;
};

// A dashed line from `a` to `b`: dashes of `dash` points every `dash + gap`, starting with a dash
// at `a`, the last one cut at `b`. `phase` is how far into the dash pattern `a` lies; the answer is
// the phase at `b`, so a polyline's dashes run on across its corners.
float dashed_line(Painter& painter, ImVec2 a, ImVec2 b, float dash, float gap, ImU32 colour, float stroke,
                  float phase = 0.0f);

// An unmultiplied colour from a premultiplied one (what the overlay tables give for translucent
// fills); a zero alpha gives transparent black.
ImU32 from_premultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// The colour with every channel of its linear premultiplied form scaled by `k` (0..1), back in
// unmultiplied sRGB: what "the brush colour scaled by k" means for the cursor's outline and dot.
ImU32 scale_premultiplied(ImU32 colour, float k);

}  // namespace quarrend::app
