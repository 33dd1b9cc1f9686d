#include "app/panels/nodes_panel/editing/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "core/nodes/node_graph.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using K = core::NodeKindIndex;

bool wired(const core::NodeGraph& graph, uint32_t node, uint32_t port) {
  return std::any_of(graph.connections.begin(), graph.connections.end(),
                     [&](const core::Connection& c) { return c.to == node && c.to_port == port; });
}

uint32_t unwired_count(const core::NodeGraph& graph, uint32_t node, uint32_t first, uint32_t end) {
  uint32_t n = 0;
  for (uint32_t p = first; p < end; ++p) n += wired(graph, node, p) ? 0 : 1;
  return n;
}

uint32_t script_extra_rows(const core::NodeGraph& graph, const core::Node& node, const core::kinds::Script& s) {
  uint32_t rows = 0;
  uint32_t port = 0;
  for (const core::ScriptInput& in : s.inputs) {
    const size_t k = in.kind.index();
    if (k >= core::kScriptPortKinds) {  // Bool, Text, Choice, Layer: always a row, never a port
      ++rows;
      continue;
    }
    const bool map = std::holds_alternative<core::script_input::Map2d>(in.kind);
    if (!map && !wired(graph, node.id, port)) ++rows;
    ++port;
  }
  return rows;
}

uint32_t noise_zone_rows(core::NoiseType t) {
  switch (t) {
    case core::NoiseType::White: return 2;
    case core::NoiseType::Simplex:
    case core::NoiseType::Voronoi: return 4;
    case core::NoiseType::Ridged: return 5;
  }
  return 2;
}

float port_y(uint32_t port, uint32_t n, bool reroute, float y0, float h, float s) {
  if (reroute) return y0 + h * (static_cast<float>(port) + 0.5f) / static_cast<float>(std::max<uint32_t>(n, 1));
  if (n < 2) return y0 + kHeaderHeight * s * 0.5f;
  const float head = kHeaderHeight * s;
  return y0 + head + (h - head) * static_cast<float>(port + 1) / static_cast<float>(n + 1);
}

}  // namespace

uint32_t body_rows(const core::NodeKind& kind, uint32_t e) {
  switch (kind.kind()) {
    case K::Everywhere: case K::HeightInput: case K::SlopeField: case K::Invert: case K::Preview: case K::Curve:
    case K::NearestBlockColor: case K::Reroute: case K::SplitRGB: case K::MergeRGB:
      return 0;
    case K::Altitude: case K::Slope: case K::Water: case K::Point: case K::Warp: case K::ImageInput:
    case K::Clamp: case K::Clip:
      return 2;
    case K::LayerInput: case K::ExportHeightmap: return 3;
    case K::Erosion: return 4;
    case K::NearLayer: return 2 + e;
    case K::NoiseField: case K::Math: return 1 + e;
    case K::ApplyWater: case K::Remap: return e;
    case K::NoiseZone: return noise_zone_rows(kind.get<core::kinds::NoiseZone>()->noise_type);
    case K::Portal: return std::max<uint32_t>(kind.get<core::kinds::Portal>()->ports, 1);
    case K::Script: return 4 + e + (kind.get<core::kinds::Script>()->outputs.empty() ? 0 : 1);
    default: return 1;
  }
}

uint32_t math_extra_rows(const core::NodeGraph& graph, const core::Node& node) {
  const core::NodeKind& k = node.kind;
  const uint32_t id = node.id;
  switch (k.kind()) {
    case K::NearLayer: return unwired_count(graph, id, 0, 2);
    case K::NoiseField: return unwired_count(graph, id, 0, k.input_count());
    case K::Math:
      return k.get<core::kinds::Math>()->op == core::MathOp::Average ? 0 : unwired_count(graph, id, 0, k.input_count());
    case K::ApplyWater: return wired(graph, id, 1) ? 0 : 1;
    case K::Remap:
      return ((!wired(graph, id, 1) || !wired(graph, id, 2)) ? 1 : 0) +
             ((!wired(graph, id, 3) || !wired(graph, id, 4)) ? 1 : 0);
    case K::Script: return script_extra_rows(graph, node, *k.get<core::kinds::Script>());
    default: return 0;
  }
}

Vec2 node_size(const core::NodeKind& kind, uint32_t extra_rows, std::optional<float> custom_width,
               std::optional<float> custom_height) {
  if (const auto* r = kind.get<core::kinds::Reroute>()) {
    return {kRerouteWidth, static_cast<float>(std::max<uint32_t>(r->ports, 1)) * kPortPitch};
  }
  const uint32_t rows = body_rows(kind, extra_rows);
  // std::max keeps its first operand when the second is NaN, so a NaN override changes nothing.
  const float width = custom_width ? std::max(kMinNodeWidth, *custom_width) : kMinNodeWidth;
  float body = rows > 0 ? static_cast<float>(rows) * kRowHeight + kBodyMargin : kEmptyBodyHeight;
  switch (kind.kind()) {
    case K::NoiseZone: body += 42.0f; break;
    case K::NearestBlockColor: body += width; break;
    case K::ImageInput: case K::Posterize: body += 0.6f * width; break;
    case K::Curve: body += 84.0f; break;
    default: break;
  }
  float height = body + kHeaderHeight;
  if (kind.kind() == K::NoiseZone || kind.kind() == K::NoiseField || kind.kind() == K::Preview) height += kPreviewStrip;
  const uint32_t ports = std::max(kind.input_count(), kind.output_count());
  height = std::max(height, static_cast<float>(ports) * kPortPitch + kHeaderHeight);
  if (custom_height) height = std::max(height, *custom_height);
  return {width, height};
}

Vec2 folded_node_size(float title_width, std::optional<float> custom_width) {
  const float cap = custom_width ? std::max(kMinNodeWidth, *custom_width) : kMinNodeWidth;
  return {std::clamp(title_width + kFoldedTitlePad, kFoldedMinWidth, cap), kHeaderHeight};
}

Vec2 output_pos(uint32_t port, const core::NodeKind& kind, float x0, float y0, float w, float h, float s) {
  return {x0 + w, port_y(port, kind.output_count(), kind.kind() == K::Reroute, y0, h, s)};
}

Vec2 input_pos(uint32_t port, const core::NodeKind& kind, float x0, float y0, float /*w*/, float h, float s) {
  return {x0, port_y(port, kind.input_count(), kind.kind() == K::Reroute, y0, h, s)};
}

core::PortType node_dominant_type(const core::NodeKind& kind) {
  using P = core::PortType;
  switch (kind.kind()) {
    case K::ApplyMaterial: case K::ApplyCover: case K::ApplyBiome: case K::ApplyObject: case K::ApplyResource:
    case K::ApplyFeature: case K::ApplyCombined: case K::ApplyAnnotation: case K::ApplyHeight: case K::ApplyWater:
    case K::ExportHeightmap: case K::Remove:
      return kind.input_type(0);
    case K::ConstantColor: return P::Color;
    case K::NearestBlockColor: case K::ConstantMaterial: return P::Material;
    case K::MergeRGB: return P::Image;
    case K::Script: {
      const auto& outs = kind.get<core::kinds::Script>()->outputs;
      if (outs.empty()) return P::Scalar;
      switch (outs.front().kind) {
        case core::ScriptOutputKind::Color: return P::Color;
        case core::ScriptOutputKind::Material: return P::Material;
        case core::ScriptOutputKind::Map2d: return P::Scalar;
      }
      return P::Scalar;
    }
    case K::HeightInput: case K::SlopeField: case K::MaskDistance: case K::NoiseField: case K::Constant:
    case K::Math: case K::Preview: case K::Curve: case K::Warp: case K::Blur: case K::Erosion: case K::ImageInput:
    case K::Remap: case K::Portal: case K::Clamp: case K::Clip: case K::SplitRGB:
      return P::Scalar;
    default: return P::Mask;
  }
}

}  // namespace quarrend::app::nodes_panel
