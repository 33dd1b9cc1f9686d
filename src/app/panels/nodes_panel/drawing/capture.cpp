#include "app/panels/nodes_panel/drawing/capture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/numeric.hpp"
#include "io/image/png.hpp"

namespace quarrend::app::nodes_panel {

CaptureShapes take_scene_shapes(const CanvasLayer& layer, ImVec2 visible_min, ImVec2 visible_max, ImU32 background) {
  ImDrawList* list = layer.list();
  CaptureShapes out;
  constexpr float inf = std::numeric_limits<float>::infinity();
  float r[4] = {inf, inf, -inf, -inf};
  const int first = layer.first_command();
  const unsigned idx_base = first < list->CmdBuffer.Size ? list->CmdBuffer[first].IdxOffset : 0;
  // The background rectangle goes first; its vertices after the copied ones.
  out.commands.push_back(ImDrawCmd{});
  for (int i = first; i < list->CmdBuffer.Size; ++i) {
    ImDrawCmd cmd = list->CmdBuffer[i];
    if (cmd.ElemCount == 0 || cmd.UserCallback != nullptr) continue;
    float b[4] = {inf, inf, -inf, -inf};
    for (unsigned e = 0; e < cmd.ElemCount; ++e) {
      const ImVec2 p = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + e]].pos;
      b[0] = std::min(b[0], p.x);
      b[1] = std::min(b[1], p.y);
      b[2] = std::max(b[2], p.x);
      b[3] = std::max(b[3], p.y);
    }
    const ImVec4 c = cmd.ClipRect;
    r[0] = std::min(r[0], std::max(b[0], c.x));
    r[1] = std::min(r[1], std::max(b[1], c.y));
    r[2] = std::max(r[2], std::min(b[2], c.z));
    r[3] = std::max(r[3], std::min(b[3], c.w));
    cmd.IdxOffset -= idx_base;
    out.commands.push_back(cmd);
  }
  // Shapes clipped on the screen to the visible part; the copy keeps them whole.
  for (int i = first; i < list->CmdBuffer.Size; ++i) {
    ImVec4& c = list->CmdBuffer[i].ClipRect;
    c = ImVec4(std::max(c.x, visible_min.x), std::max(c.y, visible_min.y), std::min(c.z, visible_max.x),
               std::min(c.w, visible_max.y));
  }
  if (out.commands.size() == 1 || r[2] < r[0] || r[3] < r[1]) {
    out.rect = {inf, inf, -inf, -inf};
    out.commands.clear();
    return out;
  }
  out.rect = {r[0] - kCaptureMargin, r[1] - kCaptureMargin, r[2] + kCaptureMargin, r[3] + kCaptureMargin};
  out.vertices.assign(list->VtxBuffer.begin(), list->VtxBuffer.end());
  out.indices.assign(list->IdxBuffer.begin() + idx_base, list->IdxBuffer.end());
  // The background: two triangles over R with the atlas's white pixel, clipped to R.
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  const auto base = static_cast<unsigned>(out.vertices.size());
  const float* R = out.rect.data();
  for (const ImVec2 p : {ImVec2(R[0], R[1]), ImVec2(R[2], R[1]), ImVec2(R[2], R[3]), ImVec2(R[0], R[3])}) {
    out.vertices.push_back(ImDrawVert{p, uv, background});
  }
  const auto idx_at = static_cast<unsigned>(out.indices.size());
  for (unsigned k : {0u, 1u, 2u, 0u, 2u, 3u}) out.indices.push_back(static_cast<ImDrawIdx>(k));
  ImDrawCmd& bg = out.commands.front();
  bg.ClipRect = ImVec4(R[0], R[1], R[2], R[3]);
  bg.TextureId = ImGui::GetIO().Fonts->TexID;
  bg.VtxOffset = base;
  bg.IdxOffset = idx_at;
  bg.ElemCount = 6;
  return out;
}

namespace {

uint32_t to_u32(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

}  // namespace

CapturePlan plan_capture(const std::array<float, 4>& rect, float px_per_point) {
  const double w = rect[2] - rect[0], h = rect[3] - rect[1], p = px_per_point;
  const double area = std::max(w, 0.0) * std::max(h, 0.0) * p * p;
  CapturePlan plan;
  plan.k = std::min(std::sqrt(kCapturePixelBudget / area), 1.0) * p;
  plan.width = to_u32(std::ceil(w * plan.k));
  plan.height = to_u32(std::ceil(h * plan.k));
  plan.ox = std::floor(rect[0] * plan.k);
  plan.oy = std::floor(rect[1] * plan.k);
  return plan;
}

Result<std::vector<uint8_t>> render_capture(const CaptureShapes& shapes, const CapturePlan& plan, uint32_t tile,
                                            uint64_t memory_limit, const TileRenderer& render_tile) {
  const uint64_t bytes = uint64_t{plan.width} * plan.height * 4;
  if (plan.width == 0 || plan.height == 0) return Error::other("empty picture");
  if (bytes > memory_limit || bytes > SIZE_MAX) {
    return Error::other(std::to_string(plan.width) + " x " + std::to_string(plan.height) + " pixels need " +
                        std::to_string(bytes) + " bytes, " + std::to_string(memory_limit) + " available");
  }
  std::vector<uint8_t> out(static_cast<size_t>(bytes), 0);
  const auto k = static_cast<float>(plan.k);
  for (uint32_t ty = 0; ty < plan.height; ty += tile) {
    for (uint32_t tx = 0; tx < plan.width; tx += tile) {
      CaptureTile t;
      t.width = std::min(tile, plan.width - tx);
      t.height = std::min(tile, plan.height - ty);
      t.k = k;
      t.display_pos = ImVec2(static_cast<float>((plan.ox + tx) / plan.k), static_cast<float>((plan.oy + ty) / plan.k));
      t.display_size = ImVec2(static_cast<float>(t.width / plan.k), static_cast<float>(t.height / plan.k));
      Result<std::vector<uint8_t>> px = render_tile(shapes, t);
      if (!px.has_value()) return std::move(px).error();
      const size_t row = size_t{t.width} * 4;
      if (px.value().size() < row * t.height) {
        return Error::other("tile at " + std::to_string(tx) + "," + std::to_string(ty) + " read back " +
                            std::to_string(px.value().size()) + " of " + std::to_string(row * t.height) + " bytes");
      }
      for (uint32_t r = 0; r < t.height; ++r) {
        std::memcpy(out.data() + (size_t{ty + r} * plan.width + tx) * 4, px.value().data() + r * row, row);
      }
    }
  }
  return out;
}

void copy_graph_capture(AppContext& ctx, const CaptureShapes& shapes, const CaptureServices& services) {
  if (!services.render_tile || shapes.empty()) return;
  const CapturePlan plan = plan_capture(shapes.rect, services.px_per_point);
  auto fail = [&](const Error& e) { ctx.set_status(ctx.locale.getf("nodes.capture_failed", {e.to_string()})); };
  Result<std::vector<uint8_t>> pixels =
      render_capture(shapes, plan, services.tile, services.memory_limit, services.render_tile);
  if (!pixels.has_value()) return fail(pixels.error());
  core::image::Rgba8Image image{plan.width, plan.height, std::move(pixels.value())};
  Result<Bytes> png = io::image::encode_png_rgba8(image);
  if (!png.has_value()) return fail(png.error());
  if (!services.put_png) return fail(Error::other("no clipboard"));
  if (Result<void> put = services.put_png(png.value()); !put.has_value()) return fail(put.error());
  ctx.set_status(ctx.locale.get("nodes.capture_copied").str());
}

}  // namespace quarrend::app::nodes_panel
