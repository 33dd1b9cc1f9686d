// A painter that records what the views' overlays draw, call by call, so tests can check their
// geometry and colours without an ImGui frame.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/kit/view_kit/painter.hpp"

namespace quarrend::test {

struct PaintCall {
  enum class Kind { Line, ConvexFill, ClosedOutline, CircleFill, Circle, Rect, RectFill, Text, Image, ImageQuad } kind;
  std::vector<ImVec2> points;  // the line's ends, polygon corners, a circle's centre, a rect's min and max
  ImU32 colour = 0;
  float stroke = 0.0f;  // stroke width, or a circle's radius for the circle kinds
  float size = 0.0f;    // text size, or the radius for circles
  std::string text;
};

class RecordingPainter final : public app::Painter {
 public:
  std::vector<PaintCall> calls;

  std::vector<PaintCall> of(PaintCall::Kind kind) const {
    std::vector<PaintCall> out;
    for (const PaintCall& c : calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }

  void line(ImVec2 a, ImVec2 b, ImU32 colour, float stroke) override { add(PaintCall::Kind::Line, {a, b}, colour, stroke); }
  void convex_fill(std::span<const ImVec2> p, ImU32 colour) override {
    add(PaintCall::Kind::ConvexFill, {p.begin(), p.end()}, colour, 0.0f);
  }
  void closed_outline(std::span<const ImVec2> p, ImU32 colour, float stroke) override {
    add(PaintCall::Kind::ClosedOutline, {p.begin(), p.end()}, colour, stroke);
  }
  void circle_fill(ImVec2 c, float r, ImU32 colour) override { add(PaintCall::Kind::CircleFill, {c}, colour, 0.0f, r); }
  void circle(ImVec2 c, float r, ImU32 colour, float stroke) override { add(PaintCall::Kind::Circle, {c}, colour, stroke, r); }
  void rect(ImVec2 a, ImVec2 b, ImU32 colour, float stroke, float = 0.0f) override { add(PaintCall::Kind::Rect, {a, b}, colour, stroke); }
  void rect_fill(ImVec2 a, ImVec2 b, ImU32 colour, float = 0.0f) override { add(PaintCall::Kind::RectFill, {a, b}, colour, 0.0f); }
  void text_centred(ImVec2 c, std::string_view t, float size, ImU32 colour) override {
    add(PaintCall::Kind::Text, {c}, colour, 0.0f, size, std::string(t));
  }
  void text_left(ImVec2 l, std::string_view t, float size, ImU32 colour) override {
    add(PaintCall::Kind::Text, {l}, colour, 0.0f, size, std::string(t));
  }
  void image(ImTextureID, ImVec2 a, ImVec2 b, ImU32 tint) override { add(PaintCall::Kind::Image, {a, b}, tint, 0.0f); }
  void image_quad(ImTextureID, const std::array<ImVec2, 4>& c, ImU32 tint) override {
    add(PaintCall::Kind::ImageQuad, {c.begin(), c.end()}, tint, 0.0f);
  }

 private:
  void add(PaintCall::Kind k, std::vector<ImVec2> p, ImU32 colour, float stroke, float size = 0.0f, std::string text = {}) {
    calls.push_back(PaintCall{k, std::move(p), colour, stroke, size, std::move(text)});
  }
};

}  // namespace quarrend::test
