#include "app/map_tools/overlays/overlay_tool.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>

#include "app/kit/widgets/layer_icons.hpp"
#include "app/kit/widgets/icon_buttons.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/platform/file.hpp"
#include "io/image/decode.hpp"

namespace quarrend::app::overlay {
namespace {

// Pictures larger than this are refused before decoding (the decoder bounds the pixels itself).
constexpr uint64_t kMaxPictureBytes = uint64_t{1} << 30;

constexpr double kRotateStepShift = std::numbers::pi / 12.0;  // 15°
constexpr double kRotateAttract = std::numbers::pi / 4.0;     // 45°
constexpr double kRotateWithin = std::numbers::pi / 60.0;     // 3°

// Every overlay of the process gets its own texture key.
std::atomic<uint64_t> next_key{1};

// Rotates local offset (dx, dz) by the placement's turn and adds the centre.
std::array<float, 2> place(const core::PasteTransform& t, float c, float s, float dx, float dz) {
  return {t.center_x + c * dx - s * dz, t.center_z + s * dx + c * dz};
}

// The point opposite handle (hx, hz): the anchor a scaling holds fixed.
std::array<float, 2> anchor(const core::PasteTransform& t, uint32_t w, uint32_t h, int hx, int hz) {
  const auto [c, s] = quarter_exact_cos_sin(t.rotation);
  return place(t, c, s, static_cast<float>(-hx) * static_cast<float>(w) / 2 * t.scale_x,
               static_cast<float>(-hz) * static_cast<float>(h) / 2 * t.scale_z);
}

// The centre that puts the anchor of handle (hx, hz) at `a` with the placement's scales.
void centre_on_anchor(core::PasteTransform& t, uint32_t w, uint32_t h, int hx, int hz, std::array<float, 2> a) {
  const auto [c, s] = quarter_exact_cos_sin(t.rotation);
  const float dx = static_cast<float>(-hx) * static_cast<float>(w) / 2 * t.scale_x;
  const float dz = static_cast<float>(-hz) * static_cast<float>(h) / 2 * t.scale_z;
  t.center_x = a[0] - (c * dx - s * dz);
  t.center_z = a[1] - (s * dx + c * dz);
}

std::array<float, 2> to_map(const OverlayView& view, ImVec2 p) {
  return {(p.x - view.origin_x) / view.zoom, (p.y - view.origin_y) / view.zoom};
}

bool within(ImVec2 a, ImVec2 b, float radius) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy <= radius * radius;
}

std::string text(const AppContext& ctx, std::string_view key) { return ctx.locale.get(key).str(); }

}  // namespace

// ---- records ----------------------------------------------------------------------------------

core::PasteTransform transform_of(const SavedOverlay& placement) {
  core::PasteTransform t;
  t.center_x = placement.cx;
  t.center_z = placement.cz;
  t.scale_x = placement.sx;
  t.scale_z = placement.sz;
  t.rotation = placement.rot;
  return t;
}

void set_transform(SavedOverlay& placement, const core::PasteTransform& t) {
  placement.cx = t.center_x;
  placement.cz = t.center_z;
  placement.sx = t.scale_x;
  placement.sz = t.scale_z;
  placement.rot = t.rotation;
}

std::array<float, 4> bounding_box(const core::PasteTransform& t, uint32_t w, uint32_t h) {
  const auto [c, s] = quarter_exact_cos_sin(t.rotation);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const float left = (0.0f - fw / 2) * t.scale_x, right = (fw - fw / 2) * t.scale_x;
  const float top = (0.0f - fh / 2) * t.scale_z, bottom = (fh - fh / 2) * t.scale_z;
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  std::array<float, 4> box{nan, nan, nan, nan};
  for (const auto& [dx, dz] : {std::pair{left, top}, {right, top}, {right, bottom}, {left, bottom}}) {
    const auto [x, z] = place(t, c, s, dx, dz);
    box[0] = std::fmin(box[0], x);
    box[1] = std::fmax(box[1], x);
    box[2] = std::fmin(box[2], z);
    box[3] = std::fmax(box[3], z);
  }
  return box;
}

// ---- adding and removing ----------------------------------------------------------------------

ImageOverlay* add_overlay(OverlayState& state, AppContext& ctx, std::string_view name, ByteSpan bytes,
                          std::optional<std::filesystem::path> path) {
  Result<core::image::Rgba8Image> image = io::image::decode_rgba8(bytes);
  if (!image) {
    ctx.set_status(std::string(name) + ": " + image.error().to_string());
    return nullptr;
  }
  ImageOverlay o;
  o.name = std::string(name);
  o.source = std::move(path);
  o.image = std::move(image).value();
  o.image_width = o.image.width;
  o.image_height = o.image.height;
  o.key = next_key.fetch_add(1);
  const float map_w = ctx.project ? static_cast<float>(ctx.project->width) : 0.0f;
  const float map_d = ctx.project ? static_cast<float>(ctx.project->depth) : 0.0f;
  // fmin skips a quotient that is not a number.
  const float scale = std::fmin(map_w / static_cast<float>(o.image_width), map_d / static_cast<float>(o.image_height));
  o.placement.cx = map_w / 2;
  o.placement.cz = map_d / 2;
  o.placement.sx = scale;
  o.placement.sz = scale;
  o.placement.rot = 0.0f;
  o.placement.transparency = 50.0f;
  o.placement.visible = true;
  state.overlays.push_back(std::move(o));
  return &state.overlays.back();
}

void restore_overlays(OverlayState& state, AppContext& ctx) {
  for (const SavedOverlay& saved : ctx.options.image_overlays) {
    const std::filesystem::path path(saved.path);
    Result<Bytes> bytes = core::read_whole_file(path, kMaxPictureBytes);
    if (!bytes) continue;
    ImageOverlay* o = add_overlay(state, ctx, path.filename().string(), *bytes, path);
    if (!o) continue;
    const std::string kept = o->placement.path;
    o->placement = saved;
    o->placement.path = kept;
  }
}

void remove_overlay(OverlayState& state, size_t index, std::vector<std::string>& retired) {
  if (index >= state.overlays.size()) return;
  if (state.overlays[index].texture) retired.push_back(state.overlays[index].texture_name());
  state.overlays.erase(state.overlays.begin() + static_cast<std::ptrdiff_t>(index));
  state.overlay_drag.reset();
  if (!state.selected_overlay) return;
  if (*state.selected_overlay == index) {
    state.selected_overlay.reset();
  } else if (*state.selected_overlay > index) {
    --*state.selected_overlay;
  }
}

void cover_map(ImageOverlay& o, uint64_t map_w, uint64_t map_d) {
  const float w = static_cast<float>(map_w), d = static_cast<float>(map_d);
  o.placement.cx = w / 2;
  o.placement.cz = d / 2;
  o.placement.sx = w / static_cast<float>(o.image_width);
  o.placement.sz = d / static_cast<float>(o.image_height);
  o.placement.rot = 0.0f;
}

void set_scale_percent(ImageOverlay& o, bool x_axis, float percent) {
  // A value that is not a number keeps the scale it had.
  if (std::isnan(percent)) return;
  const float scale = std::clamp(percent, 0.01f, 100000.0f) / 100.0f;
  (x_axis ? o.placement.sx : o.placement.sz) = scale;
}

// ---- snapping ---------------------------------------------------------------------------------

void snap_move(core::PasteTransform& p, uint32_t w, uint32_t h, uint64_t map_w, uint64_t map_d, float t) {
  const std::array<float, 4> box = bounding_box(p, w, h);
  // The nearer border wins; the first (left or top) one on a tie. Not-a-number never counts.
  const auto shift = [t](float to_low, float to_high) -> float {
    const bool low = std::fabs(to_low) < t, high = std::fabs(to_high) < t;
    if (low && (!high || std::fabs(to_low) <= std::fabs(to_high))) return to_low;
    return high ? to_high : 0.0f;
  };
  p.center_x += shift(0.0f - box[0], static_cast<float>(map_w) - box[1]);
  p.center_z += shift(0.0f - box[2], static_cast<float>(map_d) - box[3]);
}

void snap_scale(core::PasteTransform& p, uint32_t w, uint32_t h, int hx, int hz, uint64_t map_w, uint64_t map_d,
                float t) {
  const std::array<float, 4> b1 = bounding_box(p, w, h);
  const std::array<float, 2> a = anchor(p, w, h, hx, hz);
  core::PasteTransform trial = p;
  if (hx != 0) trial.scale_x *= 2.0f;
  if (hz != 0) trial.scale_z *= 2.0f;
  centre_on_anchor(trial, w, h, hx, hz, a);
  const std::array<float, 4> b2 = bounding_box(trial, w, h);
  // Each edge is taken to move linearly with the scale factor; f puts it on its border.
  const std::array<float, 4> targets{0.0f, static_cast<float>(map_w), 0.0f, static_cast<float>(map_d)};
  std::optional<float> best_f;
  float best_gap = 0.0f;
  for (size_t i = 0; i < 4; ++i) {
    const float gap = targets[i] - b1[i], moved = b2[i] - b1[i];
    if (!(std::fabs(gap) < t) || !(std::fabs(moved) > kEdgeTolerance)) continue;
    const float f = 1.0f + gap / moved;
    if (!(f > 0.0f)) continue;
    if (!best_f || std::fabs(gap) < best_gap) {
      best_f = f;
      best_gap = std::fabs(gap);
    }
  }
  if (!best_f) return;
  if (hx != 0) p.scale_x *= *best_f;
  if (hz != 0) p.scale_z *= *best_f;
  centre_on_anchor(p, w, h, hx, hz, a);
}

float snap_rotation(float r, bool shift) {
  const double v = r;
  if (shift) return static_cast<float>(std::round(v / kRotateStepShift) * kRotateStepShift);
  const double nearest = std::round(v / kRotateAttract) * kRotateAttract;
  return std::fabs(v - nearest) < kRotateWithin ? static_cast<float>(nearest) : r;
}

std::optional<size_t> pick(const std::vector<ImageOverlay>& overlays, float x, float z) {
  for (size_t i = overlays.size(); i-- > 0;) {
    const ImageOverlay& o = overlays[i];
    if (!o.placement.visible) continue;
    const auto [c, s] = quarter_exact_cos_sin(o.placement.rot);
    const float dx = x - o.placement.cx, dz = z - o.placement.cz;
    const float w = static_cast<float>(o.image_width), h = static_cast<float>(o.image_height);
    const float u = (c * dx + s * dz) / o.placement.sx + w / 2;
    const float v = (-s * dx + c * dz) / o.placement.sz + h / 2;
    if (u >= 0 && u < w && v >= 0 && v < h) return i;
  }
  return std::nullopt;
}

// ---- the pointer ------------------------------------------------------------------------------

std::optional<FloatFrame> selected_frame(const OverlayState& state, const OverlayView& view) {
  if (!view.show || !state.selected_overlay || *state.selected_overlay >= state.overlays.size()) return std::nullopt;
  const ImageOverlay& o = state.overlays[*state.selected_overlay];
  if (!o.placement.visible) return std::nullopt;
  return selection::frame_for(o.image_width, o.image_height, transform_of(o.placement), [&view](float x, float z) {
    return std::optional<ImVec2>(ImVec2(view.origin_x + x * view.zoom, view.origin_y + z * view.zoom));
  });
}

bool overlay_pointer(OverlayState& state, const OverlayView& view, const OverlayPointer& in) {
  if (in.press && in.press_at) {
    const ImVec2 p = *in.press_at;
    const std::array<float, 2> m = to_map(view, p);
    state.overlay_drag.reset();
    std::optional<OverlayDrag> gesture;
    if (const std::optional<FloatFrame> frame = selected_frame(state, view)) {
      // Handles win over the knob, in the frame's order.
      for (const FloatFrame::Handle& handle : frame->handles) {
        if (within(handle.pos, p, kHandlePickRadius)) {
          gesture = OverlayDrag{{}, OverlayDrag::Scale{handle.u, handle.v}};
          break;
        }
      }
      if (!gesture && within(frame->knob, p, kHandlePickRadius)) {
        const SavedOverlay& at = state.overlays[*state.selected_overlay].placement;
        gesture = OverlayDrag{{}, OverlayDrag::Rotate{std::atan2(m[1] - at.cz, m[0] - at.cx)}};
      }
    }
    if (!gesture) {
      state.selected_overlay = view.show ? pick(state.overlays, m[0], m[1]) : std::nullopt;
      if (state.selected_overlay) gesture = OverlayDrag{{}, OverlayDrag::Move{m[0], m[1]}};
    }
    if (gesture && state.selected_overlay) {
      gesture->start = transform_of(state.overlays[*state.selected_overlay].placement);
      state.overlay_drag = gesture;
    }
  }

  bool moved = false;
  if (in.drag && in.hover && state.overlay_drag && state.selected_overlay &&
      *state.selected_overlay < state.overlays.size()) {
    ImageOverlay& o = state.overlays[*state.selected_overlay];
    const OverlayDrag& d = *state.overlay_drag;
    const std::array<float, 2> q = to_map(view, *in.hover);
    const float snap = kSnapPixels / view.zoom;
    core::PasteTransform t = d.start;
    if (const auto* move = std::get_if<OverlayDrag::Move>(&d.kind)) {
      t.center_x = d.start.center_x + (q[0] - move->x);
      t.center_z = d.start.center_z + (q[1] - move->z);
      snap_move(t, o.image_width, o.image_height, view.map_w, view.map_d, snap);
    } else if (const auto* scale = std::get_if<OverlayDrag::Scale>(&d.kind)) {
      t = selection::scale_from_handle(d.start, o.image_width, o.image_height, !in.shift, scale->hx, scale->hz, q[0], q[1]);
      snap_scale(t, o.image_width, o.image_height, scale->hx, scale->hz, view.map_w, view.map_d, snap);
    } else {
      const auto& rotate = std::get<OverlayDrag::Rotate>(d.kind);
      const float a = std::atan2(q[1] - d.start.center_z, q[0] - d.start.center_x);
      t.rotation = snap_rotation(d.start.rotation + a - rotate.start_angle, in.shift);
    }
    set_transform(o.placement, t);
    moved = true;
  }
  if (in.drag_stopped) state.overlay_drag.reset();
  return moved;
}

// ---- the options block ------------------------------------------------------------------------

namespace {

// The overlays are the window's, not the project's: the picker's answer, in a later frame, adds to
// them whatever was opened meanwhile.
void add_pictures(OverlayState& state, AppContext& ctx, const std::vector<std::filesystem::path>& paths) {
  for (const std::filesystem::path& path : paths) {
    const std::string name = path.filename().string();
    Result<Bytes> bytes = core::read_whole_file(path, kMaxPictureBytes);
    if (!bytes) {
      ctx.set_status(name + ": " + bytes.error().to_string());
      continue;
    }
    if (add_overlay(state, ctx, name, *bytes, path)) state.selected_overlay = state.overlays.size() - 1;
  }
}

void add_from_picker(OverlayState& state, AppContext& ctx) {
  (void)ctx.services->pick_open_files_later(
      text(ctx, "overlay.add"),
      {platform::FileFilter{text(ctx, "overlay.filter_images"),
                            {"png", "jpg", "jpeg", "bmp", "gif", "tga", "tiff", "tif", "webp"}}},
      [&state, &ctx](std::vector<std::filesystem::path> paths) { add_pictures(state, ctx, paths); });
}

void draw_editor(ImageOverlay& o, AppContext& ctx) {
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  const std::string rotation = text(ctx, "clipboard.rotation");
  float degrees = std::fmod(o.placement.rot * 57.29578f, 360.0f);
  if (degrees < 0) degrees += 360.0f;
  const std::string deg_format = "%.1f" + text(ctx, "render.deg");
  if (widgets::named_item(ImGui::SliderFloat(("##ov_rot" + rotation).c_str(), &degrees, 0.0f, 360.0f, deg_format.c_str(),
                                             ImGuiSliderFlags_AlwaysClamp),
                          rotation)) {
    o.placement.rot = degrees * 0.017453292f;
  }
  ImGui::SameLine();
  ImGui::TextUnformatted(rotation.c_str());
  const std::string transparency = text(ctx, "overlay.transparency");
  widgets::named_item(ImGui::SliderFloat(("##ov_tr" + transparency).c_str(), &o.placement.transparency, 0.0f, 100.0f,
                                         "%.0f %%", ImGuiSliderFlags_AlwaysClamp),
                      transparency);
  ImGui::SameLine();
  ImGui::TextUnformatted(transparency.c_str());
  const std::string scale = text(ctx, "clipboard.scale");
  const float field = ImGui::GetFontSize() * 4.5f;
  for (const bool x_axis : {true, false}) {
    float percent = (x_axis ? o.placement.sx : o.placement.sz) * 100.0f;
    ImGui::SetNextItemWidth(field);
    const std::string id = std::string(x_axis ? "##ov_sx" : "##ov_sz");
    if (widgets::named_item(ImGui::DragFloat(id.c_str(), &percent, 1.0f, 0.01f, 100000.0f, "%.2f %%",
                                             ImGuiSliderFlags_AlwaysClamp),
                            scale + (x_axis ? " x" : " z"))) {
      set_scale_percent(o, x_axis, percent);
    }
    ImGui::SameLine();
    if (x_axis) {
      ImGui::TextUnformatted("×");
      ImGui::SameLine();
    }
  }
  ImGui::TextUnformatted(scale.c_str());
  const std::string cover = text(ctx, "overlay.cover_map");
  if (widgets::named_item(ImGui::Button(cover.c_str()), cover) && ctx.project) {
    cover_map(o, ctx.project->width, ctx.project->depth);
  }
}

}  // namespace

void draw_overlay_options(OverlayState& state, AppContext& ctx, render::UiTextureStore* textures,
                          std::vector<std::string>& retired) {
  ImGui::PushID("image_overlays");
  const std::string add = text(ctx, "overlay.add");
  if (widgets::named_item(ImGui::Button(("+  " + add).c_str()), add)) add_from_picker(state, ctx);
  if (state.overlays.empty()) {
    ImGui::PopID();
    return;
  }
  std::optional<size_t> remove;
  const std::string visible = text(ctx, "layer.visible"), del = text(ctx, "layer.delete");
  for (size_t i = 0; i < state.overlays.size(); ++i) {
    ImageOverlay& o = state.overlays[i];
    ImGui::PushID(static_cast<int>(i));
    if (layers::eye_icon(textures, o.placement.visible, visible).clicked) o.placement.visible = !o.placement.visible;
    ImGui::SameLine();
    const std::string label = o.name.empty() ? std::string("-") : o.name;
    if (widgets::toggle_label(state.selected_overlay == i, label)) state.selected_overlay = i;
    widgets::named(widgets::last_item(), label);
    if (ImGui::BeginPopupContextItem("overlay_menu")) {
      if (widgets::menu_button(layers::layer_icon(textures, layers::LayerIcon::Delete), del).clicked) {
        remove = i;
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
    ImGui::PopID();
  }
  if (remove) {
    remove_overlay(state, *remove, retired);
    ImGui::PopID();
    return;
  }
  if (state.selected_overlay && *state.selected_overlay < state.overlays.size()) {
    draw_editor(state.overlays[*state.selected_overlay], ctx);
  }
  ImGui::PopID();
}

}  // namespace quarrend::app::overlay
