// The first-person view: placement hint, teleport, pointer capture, look, walking and flying (the
// rules live in fov_physics), the spawn-marker surprise, the frame for renderer view 1, the view
// points bar and the speed and field-of-view sliders.
//
// Sections: capture · view points · sliders · the view.
#include "app/views/fov/fov_view.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "app/kit/theme/theme.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/views/axes.hpp"
#include "app/views/fov/fov_physics.hpp"
#include "app/views/hover.hpp"
#include "app/kit/view_kit/view_bar.hpp"
#include "app/views/view_bar_panels.hpp"
#include "app/kit/view_kit/view_input.hpp"
#include "app/kit/view_kit/viewport_helpers.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/numeric.hpp"
#include "render/terrain/terrain_callback.hpp"

namespace quarrend::app::fov {
namespace {

const Action kFpsForward{InputAction::FpsForward};
const Action kFpsBack{InputAction::FpsBack};
const Action kFpsLeft{InputAction::FpsStrafeLeft};
const Action kFpsRight{InputAction::FpsStrafeRight};
const Action kFpsAscend{InputAction::FpsAscend};
const Action kFpsScrollForward{InputAction::FpsScrollForward};
const Action kFpsScrollBack{InputAction::FpsScrollBack};

constexpr ImU32 kSetSlot = IM_COL32(30, 120, 45, 255);

// The compass letters in the order the rose takes them.
std::array<std::string, 4> compass_letters(const core::localization::Locale& locale) {
  return {locale.get("compass.n").str(), locale.get("compass.s").str(), locale.get("compass.e").str(),
          locale.get("compass.w").str()};
}

// The patch walk's split factor for `quality`, ×0.7 from governor level 4. The walk splits for the
// pixels a patch quad covers; at the view's usual size (some 500 pixels high at 70°) these factors
// give the quads a split by distance alone gave with factors 1, 2, 6 and 24, and a taller view
// gets finer ones. On a software rasteriser the walk draws them twice as wide (kSoftwareQuadScale).
float lod_factor(core::LodQuality quality, uint8_t governor_level) {
  constexpr float kFactors[] = {2.5f, 5.0f, 15.0f, 60.0f};
  const float f = kFactors[std::min<size_t>(static_cast<size_t>(quality), 3)];
  return governor_level >= 4 ? f * 0.7f : f;
}

// The frame of the floating bars: panel fill and border at 75 % opacity, radius 8, margin 6.
void push_bar_style() {
  const theme::ThemeTokens t = theme::tk();
  ImGui::PushStyleColor(ImGuiCol_ChildBg, view_bar::faded(t.bg_panel, 0.75f).vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, view_bar::faded(t.border, 0.75f).vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 8.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6.0f, 6.0f));
}
void pop_bar_style() {
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}
constexpr ImGuiWindowFlags kBarFlags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                       ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoSavedSettings;

}  // namespace

// ---- capture ------------------------------------------------------------------------------------

void capture_pointer(FovState& state, AppHost& host) {
  state.captured = true;
  host.set_cursor_grab(true);
}

void release_pointer(FovState& state, AppHost& host) {
  state.captured = false;
  host.set_cursor_grab(false);
  host.set_cursor_visible(true);
}

// ---- view points --------------------------------------------------------------------------------

bool use_view_point(AppContext& ctx, render::FpsCamera& camera, size_t slot, bool clear) {
  if (slot >= core::kStandPointSlots) return false;
  const std::optional<core::StandPoint>& stored = ctx.project->stand_points[slot];
  if (stored && !clear) {
    camera.position = {stored->x, stored->y, stored->z};
    camera.yaw = stored->yaw;
    camera.pitch = stored->pitch;
    camera.flying = stored->flying;
    camera.vertical_speed = 0.0f;
    return false;
  }
  if (!stored && clear) return false;
  // A job reading the project shares it: the click is ignored rather than racing it.
  core::TerrainProject* p = ctx.project_mut();
  if (!p) return false;
  if (clear) {
    p->stand_points[slot].reset();
  } else {
    const render::Vec3& e = camera.position;
    p->stand_points[slot] = core::StandPoint{e[0], e[1], e[2], camera.yaw, camera.pitch, camera.flying};
  }
  // The view points are saved with the project: without this the quit guard and the autosave
  // would let the change go.
  ctx.dirty = true;
  return true;
}

namespace {

void draw_view_points_bar(AppContext& ctx, render::FpsCamera& camera, ImVec2 min, ImVec2 max) {
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2((min.x + max.x) / 2 - 146.0f, min.y + 4.0f));
  push_bar_style();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, 4.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3.0f);
  const ImVec2 bar(9 * 28.0f + 8 * 4.0f + 12.0f, 28.0f + 12.0f);
  if (ImGui::BeginChild("stand_bar", bar, true, kBarFlags)) {
    for (size_t i = 0; i < core::kStandPointSlots; ++i) {
      if (i > 0) ImGui::SameLine();
      const bool set = ctx.project->stand_points[i].has_value();
      if (set) {
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::ColorConvertU32ToFloat4(kSetSlot));
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
      }
      const std::string label = std::to_string(i + 1);
      if (ImGui::Button(label.c_str(), ImVec2(28.0f, 28.0f))) use_view_point(ctx, camera, i, false);
      // A long touch arrives as a held primary press.
      const bool long_touch = ImGui::IsItemActive() && ImGui::GetIO().MouseDownDuration[0] > 0.6f;
      if (ImGui::IsItemClicked(ImGuiMouseButton_Right) || (long_touch && set)) use_view_point(ctx, camera, i, true);
      widgets::named_item(false, "view point " + label);
      if (set) ImGui::PopStyleColor(2);
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  pop_bar_style();
  ImGui::SetCursorScreenPos(cursor);
}

// ---- sliders ------------------------------------------------------------------------------------

void draw_sliders(AppContext& ctx, ImVec2 min, ImVec2 max) {
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const int rows = (ctx.options.show_move_speed ? 1 : 0) + (ctx.options.show_fov_slider ? 1 : 0);
  const float row = ImGui::GetFrameHeight();
  const ImVec2 panel(130.0f + 12.0f + ImGui::CalcTextSize("Move speed").x + 8.0f, rows * row + (rows - 1) * 4.0f + 12.0f);
  // Anchored at (left + 12, bottom − 44); a panel of two rows grows upwards from there.
  ImGui::SetCursorScreenPos(ImVec2(min.x + 12.0f, std::min(max.y - 44.0f, max.y - panel.y - 4.0f)));
  push_bar_style();
  if (ImGui::BeginChild("fov_move_speed", panel, true, kBarFlags)) {
    ImGui::PushItemWidth(130.0f);
    if (ctx.options.show_move_speed &&
        widgets::named_item(ImGui::SliderFloat("Move speed", &ctx.options.move_speed, fov::kMinMoveSpeed,
                                               fov::kMaxMoveSpeed, "%.0f%%", ImGuiSliderFlags_Logarithmic),
                            "Move speed")) {
      ctx.options_dirty = true;
    }
    if (ctx.options.show_fov_slider &&
        widgets::named_item(ImGui::SliderFloat("FOV", &ctx.options.fov, fov::kMinFov, fov::kMaxFov, "%.0f\xC2\xB0"),
                            "FOV")) {
      ctx.options_dirty = true;
    }
    ImGui::PopItemWidth();
  }
  ImGui::EndChild();
  pop_bar_style();
  ImGui::SetCursorScreenPos(cursor);
}

}  // namespace

// ---- the view -----------------------------------------------------------------------------------

void draw_view(FovState& state, AppContext& ctx, const ViewDeps& deps, AppHost& host, ImVec2 min, ImVec2 max) {
  // 16. The clamps hold whether the view is shown or not (a damaged options file included).
  ctx.options.move_speed = fov::clamp_move_speed(ctx.options.move_speed);
  ctx.options.fov = fov::clamp_fov(ctx.options.fov);
  deps.fp_camera.fov_deg = ctx.options.fov;
  // 1.
  if (ctx.jobs.world_export) return;
  // 2.
  const ImVec2 size(std::max(max.x - min.x, 1.0f), std::max(max.y - min.y, 1.0f));
  ImGui::SetCursorScreenPos(min);
  viewport_helpers::allocate_view("##fov_view", size, ImGuiButtonFlags_MouseButtonLeft);
  widgets::named_item(false, "fov_view");
  const bool hovered = ImGui::IsItemHovered();
  const bool dragged = ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f);
  const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left) ||
                       (ImGui::IsItemFocused() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false));
  if (hovered) deps.hovered_view = ViewKind::Fov;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(min, max, kViewBackground);
  // 3.
  if (deps.preparing) {
    draw_view_hint(painter, min, max, ctx.locale.get("view.preparing").str());
    return;
  }
  if (!state.placed) {
    draw_view_hint(painter, min, max, ctx.locale.get("view.fov_not_placed").str());
    return;
  }
  const core::TerrainProject& map = *ctx.project;
  // 4.
  const float range = fov::pick_range(map);
  const float aspect = std::max(size.x / size.y, 0.1f);
  // 5.
  if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    const render::Vec3 dir = fov::ray_through(deps.fp_camera, (m.x - min.x) / size.x, (m.y - min.y) / size.y, aspect);
    if (auto hit = render::camera::pick_terrain(map, deps.fp_camera.position, dir, range)) {
      deps.fp_camera.position = fov::teleport_to(map, hit->first, hit->second);
      deps.fp_camera.vertical_speed = 0.0f;
    }
  }
  // 6. (The cancel action releases the capture where shortcuts consume it.)
  if (state.captured && !host.has_focus()) release_pointer(state, host);
  if (!state.captured && clicked) capture_pointer(state, host);
  // 7. With the pointer disabled the toolkit's pointer delta is the raw motion where the platform
  // offers it (the window turns raw motion on with the grab), else the virtual pointer's.
  bool repaint = false;
  const ImVec2 delta = ImGui::GetIO().MouseDelta;
  if (state.captured) {
    if (delta.x != 0.0f || delta.y != 0.0f) {
      fov::look(deps.fp_camera, delta.x, delta.y, fov::kCaptureLook);
      repaint = true;
    }
  } else if (dragged) {
    fov::look(deps.fp_camera, delta.x, delta.y, fov::kDragLook);
    repaint = true;
  }
  // 8.
  const double dt = fov::step_of(ImGui::GetIO().DeltaTime);
  const double now = ImGui::GetTime();
  // 9 – 11.
  const InputFrame& input = host.input();
  fov::Inputs in;
  in.active = state.captured || hovered || dragged;
  in.ascend_down = ctx.keymap.down(input, kFpsAscend);
  in.shift = input.mods.shift;
  if (in.active) {
    in.forward = (ctx.keymap.down(input, kFpsForward) ? 1.0f : 0.0f) - (ctx.keymap.down(input, kFpsBack) ? 1.0f : 0.0f) +
                 fov::kWheelStep * ctx.keymap.zoom_delta(input, kFpsScrollForward, kFpsScrollBack);
    in.strafe = (ctx.keymap.down(input, kFpsRight) ? 1.0f : 0.0f) - (ctx.keymap.down(input, kFpsLeft) ? 1.0f : 0.0f);
  }
  fov::AscendState ascend{state.ascend_held, state.last_ascend};
  const render::Vec3 before = deps.fp_camera.position;
  repaint |= fov::step(deps.fp_camera, ascend, in, now, dt, ctx.options.move_speed, map);
  state.ascend_held = ascend.held;
  state.last_ascend = ascend.last_press;
  // 12.
  const bool marker = ctx.options.show_spawn || deps.tools.tool == Tool::SpawnPoint;
  const bool still = in.forward == 0.0f && in.strafe == 0.0f && deps.fp_camera.position == before &&
                     deps.fp_camera.vertical_speed == 0.0f;
  fov::Gaze gaze{state.gaze_time, state.gaze_done, state.gaze_until};
  const fov::GazeOutcome seen = fov::gaze(gaze, deps.fp_camera, map, marker, still, now, dt);
  state.gaze_time = gaze.seconds;
  state.gaze_done = gaze.done;
  state.gaze_until = gaze.until;
  if (seen.skin_alt) deps.renderer.spawn_skin_alt = *seen.skin_alt;
  repaint |= seen.repaint;
  // 13.
  const FrameInputs frame_in{&ctx.options, deps.governor_level, marker,
                             (deps.tools.tool == Tool::Select || ctx.options.show_selection_overlay) &&
                                 !ctx.selection.empty()};
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  const auto pw = static_cast<uint32_t>(std::max(1.0f, std::round(size.x * scale.x)));
  const auto ph = static_cast<uint32_t>(std::max(1.0f, std::round(size.y * scale.y)));
  render::FrameRequest request = frame_request(frame_in, deps.fp_camera, aspect, ph, range);
  request.visibility = deps.visibility;
  request.selection = ctx.selection.mask.get();
  if (deps.renderer.prepare(map, request)) repaint = true;
  if (deps.render_state) {
    if (state.target.ensure(deps.render_state->device, pw, ph)) {
      painter->AddImage(reinterpret_cast<ImTextureID>(state.target.image_id()), min, max);
      deps.paint_queue.push(state.target, render::TerrainCallback::unless_shown(deps.renderer, render::kViewFirstPerson, state.target),
                            render::gpu::Color{20 / 255.0, 24 / 255.0, 28 / 255.0, 1.0},
                            render::ShownArea{min.x, min.y, max.x, max.y});
    }
  }
  if (repaint) host.request_repaint();
  if (state.captured) ImGui::SetMouseCursor(ImGuiMouseCursor_None);
  // 14, 15.
  if (ctx.options.show_view_points) draw_view_points_bar(ctx, deps.fp_camera, min, max);
  if (ctx.options.show_move_speed || ctx.options.show_fov_slider) draw_sliders(ctx, min, max);
  // 17, 18. Clipped to the view: an axis may run up to a view's width past its edges.
  if (ctx.options.show_compass || ctx.options.show_axes) {
    painter->PushClipRect(min, max, true);
    ImGuiPainter aids(painter);
    if (ctx.options.show_compass) {
      const render::Vec3 v = deps.fp_camera.look_dir();
      viewport3d::draw_compass(aids, min, max, {v[0], v[1], v[2]}, compass_letters(ctx.locale));
    }
    if (ctx.options.show_axes) {
      const auto lowest = static_cast<float>(map.min_height);
      axes::draw_straight_axis(aids, request.view_proj, min, max, static_cast<float>(map.width), 0.0f, axes::X_COLOUR,
                               "X", lowest);
      axes::draw_straight_axis(aids, request.view_proj, min, max, 0.0f, static_cast<float>(map.depth), axes::Z_COLOUR,
                               "Z", lowest);
    }
    painter->PopClipRect();
  }
  // 19.
  hover::draw_hud(map, ctx.locale, deps.hovered_cell, painter, min, max);
  if (view_bar::draw_bar(ctx, deps.ui_textures, min, max, ViewKind::Fov)) recenter(deps.fp_camera, map);
}

render::FrameRequest frame_request(const FrameInputs& in, const render::FpsCamera& camera, float aspect,
                                   uint32_t pixel_height, float range) {
  const Options& o = *in.options;
  render::FrameRequest request;
  request.view = render::kViewFirstPerson;
  request.view_proj = camera.view_proj(aspect, range);
  request.eye = camera.position;
  request.sun = viewport_helpers::sun_direction(o.sun_time, o.sun_azimuth);
  request.lod_factor = lod_factor(o.lod_quality, in.governor_level);
  // The terrain's detail follows the pixels the view has: far away, a split by distance alone
  // drew quads of a pixel or two, every one of them a cost on a software rasteriser.
  const float half_fov = std::clamp(camera.fov_deg, 1.0f, 179.0f) * std::numbers::pi_v<float> / 360.0f;
  request.focal_px = 0.5f * static_cast<float>(std::max(pixel_height, 1u)) / std::tan(half_fov);
  request.blocky_distance = o.blocky_distance;
  const float far_scale = in.governor_level >= 3 ? 0.6f : 1.0f;
  request.billboard_distance = o.billboard_distance * far_scale;
  request.cover_distance = o.cover_distance * far_scale;
  request.selection_tint = in.selection_tint ? 1.0f : 0.0f;
  request.billboards = o.object_render != core::ObjectRender::Color;
  request.object_tint = o.object_render != core::ObjectRender::Billboard;
  request.cover_models = o.cover_render != core::CoverRender::Color;
  request.cover_tint = o.cover_render != core::CoverRender::Model;
  request.textures = o.show_block_textures;
  request.spawn_marker = in.spawn_marker;
  const auto [right, up] = fov::right_up(camera);
  request.bb_right = right;
  request.bb_up = up;
  return request;
}

void recenter(render::FpsCamera& camera, const core::TerrainProject& project) {
  const float width = static_cast<float>(project.width);
  const float length = static_cast<float>(project.depth);
  const float x = width * 0.5f;
  const float z = length * 0.5f;
  const uint64_t col = std::min(static_cast<uint64_t>(x), project.width - 1);
  const uint64_t row = std::min(static_cast<uint64_t>(z), project.depth - 1);
  const int16_t ground = core::saturating_cast<int16_t>(std::round(project.height_at(col + row * project.width)));
  camera.position = {x, static_cast<float>(ground) + 1.62f, z};
  camera.yaw = 0.0f;
  camera.pitch = 0.0f;
  camera.vertical_speed = 0.0f;
}

}  // namespace quarrend::app::fov
