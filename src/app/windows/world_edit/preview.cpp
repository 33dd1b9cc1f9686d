#include "app/windows/world_edit/preview.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "core/numeric.hpp"
#include "core/platform/log.hpp"

namespace quarrend::app {
namespace {

constexpr float kPreviewSide = 512.0f;

int16_t key_field(uint64_t key, int shift) { return static_cast<int16_t>(static_cast<uint16_t>(key >> shift)); }

}  // namespace

uint64_t preview_key(int16_t height_offset, int16_t min_height, int16_t max_height, int16_t water_level) {
  const auto bits = [](int16_t v) { return uint64_t{static_cast<uint16_t>(v)}; };
  return bits(height_offset) | bits(min_height) << 16 | bits(max_height) << 32 | bits(water_level) << 48;
}

WorldEditPreview WorldEditPreview::sample(const core::TerrainProject& project, const std::atomic<bool>* stop) {
  const uint64_t w = std::max<uint64_t>(project.width, 1), d = std::max<uint64_t>(project.depth, 1);
  const float step = std::max(static_cast<float>(std::max(w, d)) * (1.0f / kPreviewSide), 1.0f);
  WorldEditPreview p;
  p.cols = std::max<uint64_t>(1, core::saturating_cast<uint64_t>(static_cast<float>(w) / step));
  p.rows = std::max<uint64_t>(1, core::saturating_cast<uint64_t>(static_cast<float>(d) / step));
  p.samples.reserve(p.cols * p.rows);
  p.low = std::numeric_limits<float>::max();
  p.high = -std::numeric_limits<float>::max();
  for (uint64_t r = 0; r < p.rows; ++r) {
    if (stop && stop->load(std::memory_order_relaxed)) break;
    const uint64_t z = std::min(d - 1, core::saturating_cast<uint64_t>(static_cast<float>(r) * step));
    for (uint64_t c = 0; c < p.cols; ++c) {
      const uint64_t x = std::min(w - 1, core::saturating_cast<uint64_t>(static_cast<float>(c) * step));
      const float e = project.cells() == 0 ? 0.0f : project.height_at(x + z * project.width);
      p.samples.push_back(e);
      if (std::isnan(e)) continue;
      p.low = std::min(p.low, e);
      p.high = std::max(p.high, e);
    }
  }
  return p;
}

PreviewRead PreviewRead::start(std::shared_ptr<const core::TerrainProject> project) {
  PreviewRead read;
  read.read_.job = Job<WorldEditPreview>::start(
      [project = std::move(project), stop = read.read_.stop](io::Progress&) -> Result<WorldEditPreview> {
        return WorldEditPreview::sample(*project, stop.get());
      },
      read.read_.stop);
  return read;
}

std::optional<WorldEditPreview> PreviewRead::take(std::string_view what) {
  if (!done()) return std::nullopt;
  JobOutcome<WorldEditPreview> outcome = read_.job.join();
  if (auto* preview = std::get_if<WorldEditPreview>(&outcome)) return std::move(*preview);
  core::log::info("[" + std::string(what) + "] preview not read: " + outcome_error_text(outcome));
  return std::nullopt;
}

uint8_t preview_grey(float e, float low, float high) {
  const float g = std::clamp((e - low) / std::max(high - low, 1.0f) * 255.0f, 0.0f, 255.0f);
  return core::saturating_cast<uint8_t>(g);
}

core::image::Rgba8Image colour_preview(const WorldEditPreview& p, uint64_t key) {
  const float o = key_field(key, 0), lo = key_field(key, 16), hi = key_field(key, 32), water = key_field(key, 48);
  core::image::Rgba8Image image;
  image.width = static_cast<uint32_t>(p.cols);
  image.height = static_cast<uint32_t>(p.rows);
  image.pixels.resize(p.cols * p.rows * 4);
  tbb::parallel_for(tbb::blocked_range<uint64_t>(0, p.rows, 1), [&](const tbb::blocked_range<uint64_t>& rows) {
    for (uint64_t r = rows.begin(); r != rows.end(); ++r) {
      for (uint64_t c = 0; c < p.cols; ++c) {
        const uint64_t i = c + r * p.cols;
        const float e = p.samples[i];
        const uint8_t g = preview_grey(e, p.low, p.high);
        const float h = std::min(hi, std::max(lo, e + o));
        const theme::Color32 px = files::water_tint({g, g, g, 255}, water - h);
        uint8_t* out = &image.pixels[i * 4];
        out[0] = px.r, out[1] = px.g, out[2] = px.b, out[3] = px.a;
      }
    }
  });
  return image;
}

Result<render::UiTexture> WorldEditPreview::texture_for(render::UiTextureStore& store, uint64_t want) {
  if (!texture) {
    const std::vector<uint8_t> black = [&] {
      std::vector<uint8_t> px(cols * rows * 4, 0);
      for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
      return px;
    }();
    QRN_TRY(render::UiTexture made, store.set(kTextureName, static_cast<uint32_t>(cols), static_cast<uint32_t>(rows),
                                              black, render::TextureFilter::Linear));
    texture = made;
  }
  if (key == want) return *texture;
  const core::image::Rgba8Image image = colour_preview(*this, want);
  QRN_TRY(render::UiTexture made, store.set(kTextureName, image.width, image.height, image.pixels,
                                            render::TextureFilter::Linear));
  texture = made;
  key = want;
  return *texture;
}

}  // namespace quarrend::app

namespace quarrend::app::files {
namespace {

float to_linear(uint8_t v) {
  const float c = v / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

uint8_t to_srgb(float l) {
  l = std::clamp(l, 0.0f, 1.0f);
  const float c = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
  return core::round_saturating<uint8_t>(c * 255.0f);
}

constexpr float kGrab = 6.0f;
constexpr int64_t kMoveStep = 16;
constexpr int64_t kMaxSide = 65536;

}  // namespace

theme::Color32 water_tint(theme::Color32 colour, float depth) {
  if (!(depth > 0)) return colour;
  const float a = std::min(1.0f - std::exp(-0.15f * depth), 0.8f);
  const float t = std::min(depth / 30.0f, 1.0f);
  const float deep[3] = {0.06f, 0.18f, 0.38f}, shallow[3] = {0.18f, 0.40f, 0.62f};
  const float alpha = colour.a / 255.0f;
  const uint8_t in[3] = {colour.r, colour.g, colour.b};
  uint8_t out[3];
  // Premultiplied linear light: the colour's channels times its alpha, the water's alpha 1.
  const float out_alpha = (1 - a) * alpha + a;
  for (int k = 0; k < 3; ++k) {
    const float water = t * deep[k] + (1 - t) * shallow[k];
    const float mixed = (1 - a) * to_linear(in[k]) * alpha + a * water;
    out[k] = to_srgb(mixed / out_alpha);
  }
  return {out[0], out[1], out[2], core::round_saturating<uint8_t>(out_alpha * 255.0f)};
}

std::vector<ScreenRect> veil_bands(const ScreenRect& r, const ScreenRect& f) {
  std::vector<ScreenRect> bands;
  const auto add = [&](ScreenRect b) {
    if (b.width() > 0 && b.height() > 0) bands.push_back(b);
  };
  const float above = std::min(f.top, r.bottom), below = std::max(f.bottom, r.top);
  add({r.left, r.top, r.right, above});
  add({r.left, below, r.right, r.bottom});
  const float mid_top = std::max(r.top, above), mid_bottom = std::min(r.bottom, below);
  add({r.left, mid_top, std::min(f.left, r.right), mid_bottom});
  add({std::max(f.right, r.left), mid_top, r.right, mid_bottom});
  return bands;
}

void veil_outside(ImDrawList* painter, const ScreenRect& outer, const ScreenRect& frame) {
  for (const ScreenRect& b : veil_bands(outer, frame)) {
    painter->AddRectFilled(ImVec2(b.left, b.top), ImVec2(b.right, b.bottom), IM_COL32(0, 0, 0, 160));
  }
}

void shadowed_label(ImDrawList* dl, ImVec2 centre, std::string_view text) {
  ImFont* font = ImGui::GetFont();
  const char* b = text.data();
  const char* e = b + text.size();
  const ImVec2 size = font->CalcTextSizeA(14.0f, std::numeric_limits<float>::max(), 0.0f, b, e);
  const ImVec2 at(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f);
  dl->AddText(font, 14.0f, ImVec2(at.x + 1, at.y + 1), IM_COL32(0, 0, 0, 255), b, e);
  dl->AddText(font, 14.0f, at, IM_COL32(255, 255, 255, 255), b, e);
}

CanvasLayout fit_canvas(const ScreenRect& inner, const FrameValues& frame, uint64_t map_width, uint64_t map_depth) {
  const float low_x = static_cast<float>(std::min<int64_t>(frame.offset_x, 0));
  const float low_z = static_cast<float>(std::min<int64_t>(frame.offset_z, 0));
  const float high_x = std::max(static_cast<float>(map_width), static_cast<float>(frame.offset_x + frame.width));
  const float high_z = std::max(static_cast<float>(map_depth), static_cast<float>(frame.offset_z + frame.depth));
  const float ex = std::max(high_x - low_x, 1.0f), ez = std::max(high_z - low_z, 1.0f);
  CanvasLayout layout;
  layout.low_x = low_x;
  layout.low_z = low_z;
  layout.scale = std::min(inner.width() / ex, inner.height() / ez);
  layout.origin_x = inner.left + inner.width() * 0.5f - layout.scale * ex * 0.5f;
  layout.origin_y = inner.top + inner.height() * 0.5f - layout.scale * ez * 0.5f;
  return layout;
}

std::optional<FrameEdges> frame_hit(const ScreenRect& f, ImVec2 p) {
  if (p.x < f.left - kGrab || p.x > f.right + kGrab || p.y < f.top - kGrab || p.y > f.bottom + kGrab) {
    return std::nullopt;
  }
  FrameEdges e;
  e.left = std::abs(p.x - f.left) < kGrab;
  e.right = std::abs(p.x - f.right) < kGrab;
  e.top = std::abs(p.y - f.top) < kGrab;
  e.bottom = std::abs(p.y - f.bottom) < kGrab;
  if (!e.any() && (p.x < f.left || p.x > f.right || p.y < f.top || p.y > f.bottom)) return std::nullopt;
  return e;
}

FrameValues dragged_frame(const FrameDrag& drag, ImVec2 q, int64_t step) {
  const float dx = (q.x - drag.press.x) / drag.layout.scale, dz = (q.y - drag.press.y) / drag.layout.scale;
  const FrameValues& s = drag.start;
  FrameValues v = s;
  if (!drag.edges.any()) {
    v.offset_x = s.offset_x + core::round_saturating<int64_t>(dx / kMoveStep) * kMoveStep;
    v.offset_z = s.offset_z + core::round_saturating<int64_t>(dz / kMoveStep) * kMoveStep;
    return v;
  }
  // Saturated products: a pointer far outside the window must not overflow the sizes.
  const auto resized = [&](int64_t start, int64_t n, int sign) {
    const __int128 size = static_cast<__int128>(start) + static_cast<__int128>(sign) * n * step;
    return static_cast<int64_t>(std::clamp<__int128>(size, step, kMaxSide));
  };
  const int64_t n = core::round_saturating<int64_t>(dx / static_cast<float>(step));
  const int64_t m = core::round_saturating<int64_t>(dz / static_cast<float>(step));
  if (drag.edges.left) {
    v.width = resized(s.width, n, -1);
    v.offset_x = s.offset_x + s.width - v.width;
  } else if (drag.edges.right) {
    v.width = resized(s.width, n, 1);
  }
  if (drag.edges.top) {
    v.depth = resized(s.depth, m, -1);
    v.offset_z = s.offset_z + s.depth - v.depth;
  } else if (drag.edges.bottom) {
    v.depth = resized(s.depth, m, 1);
  }
  return v;
}

namespace {

void set_cursor(const FrameEdges& e, bool grabbing) {
  if ((e.top && e.left) || (e.bottom && e.right)) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE);
  } else if ((e.top && e.right) || (e.bottom && e.left)) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNESW);
  } else if (e.left || e.right) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  } else if (e.top || e.bottom) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  } else {
    // ImGui 1.86 has no open and closed hand: the hand stands for both.
    (void)grabbing;
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
}

}  // namespace

void drag_frame(const ScreenRect& frame, const CanvasLayout& layout, std::optional<FrameDrag>& drag,
                FrameValues& values, int64_t step) {
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsItemActivated()) {
    const ImVec2 p = io.MouseClickedPos[0];
    if (auto edges = frame_hit(frame, p)) drag = FrameDrag{values, p, layout, *edges};
  }
  if (!drag && ImGui::IsItemHovered() && ImGui::IsMousePosValid()) {
    if (auto edges = frame_hit(frame, io.MousePos)) set_cursor(*edges, false);
  }
  if (drag && ImGui::IsItemActive()) {
    set_cursor(drag->edges, true);
    if (ImGui::IsMousePosValid()) values = dragged_frame(*drag, io.MousePos, step);
  }
  if (ImGui::IsItemDeactivated() || !ImGui::IsItemActive()) drag.reset();
}

}  // namespace quarrend::app::files
