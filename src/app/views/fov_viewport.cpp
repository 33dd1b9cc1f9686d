// The first-person view: placement hint, teleport, pointer capture, look, walking and flying (the
// rules live in fov_physics), the spawn-marker surprise, the frame for renderer view 1, the view
// points bar and the speed and field-of-view sliders.
//
// Sections: capture · the view · view points · sliders.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/commands/tool_def.hpp"
#include "app/quarrend_app.hpp"
#include "app/theme/theme.hpp"
#include "app/views/axes.hpp"
#include "app/views/fov_physics.hpp"
#include "app/views/view_bar.hpp"
#include "app/views/viewport_helpers.hpp"
#include "app/widgets/widgets.hpp"
#include "render/terrain/terrain_callback.hpp"

namespace quarrend::app {
namespace {

const Action kFpsForward{InputAction::FpsForward};
const Action kFpsBack{InputAction::FpsBack};
const Action kFpsLeft{InputAction::FpsStrafeLeft};
const Action kFpsRight{InputAction::FpsStrafeRight};
const Action kFpsAscend{InputAction::FpsAscend};
const Action kFpsScrollForward{InputAction::FpsScrollForward};
const Action kFpsScrollBack{InputAction::FpsScrollBack};

constexpr ImU32 kBackground = IM_COL32(20, 24, 28, 255);
constexpr ImU32 kHintColour = IM_COL32(200, 200, 200, 255);
constexpr ImU32 kSetSlot = IM_COL32(30, 120, 45, 255);

// The compass letters in the order the rose takes them.
std::array<std::string, 4> compass_letters(const localization::Locale& locale) {
  return {locale.get("compass.n").str(), locale.get("compass.s").str(), locale.get("compass.e").str(),
          locale.get("compass.w").str()};
}

// The level-of-detail factor of `lod_quality`, lowered when the governor is at level 4 or more.
float lod_factor(core::LodQuality quality, uint8_t governor_level) {
  constexpr float kFactors[] = {1.0f, 2.0f, 6.0f, 24.0f};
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

void QuarrendApp::capture_fov_pointer(AppHost& host) {
  fov_captured = true;
  host.set_cursor_grab(true);
}

void QuarrendApp::release_fov_pointer(AppHost& host) {
  fov_captured = false;
  host.set_cursor_grab(false);
  host.set_cursor_visible(true);
}

// ---- the view -----------------------------------------------------------------------------------

void QuarrendApp::draw_fov_viewport(AppHost& host, ImVec2 min, ImVec2 max) {
  // 16. The clamps hold whether the view is shown or not (a damaged options file included).
  options.move_speed = fov::clamp_move_speed(options.move_speed);
  options.fov = fov::clamp_fov(options.fov);
  fp_camera.fov_deg = options.fov;
  // 1.
  if (jobs.world_export) return;
  // 2.
  const ImVec2 size(std::max(max.x - min.x, 1.0f), std::max(max.y - min.y, 1.0f));
  ImGui::SetCursorScreenPos(min);
  viewport_helpers::allocate_view("##fov_view", size, ImGuiButtonFlags_MouseButtonLeft);
  widgets::named_item(false, "fov_view");
  const bool hovered = ImGui::IsItemHovered();
  const bool dragged = ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f);
  const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left) ||
                       (ImGui::IsItemFocused() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false));
  if (hovered) hovered_view = ViewKind::Fov;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(min, max, kBackground);
  // 3.
  if (!fov_placed) {
    const std::string hint = locale.get("view.fov_not_placed").str();
    ImFont* font = ImGui::GetFont();
    const ImVec2 text = font->CalcTextSizeA(14.0f, FLT_MAX, 0.0f, hint.c_str());
    painter->AddText(font, 14.0f, ImVec2((min.x + max.x - text.x) / 2, (min.y + max.y - text.y) / 2), kHintColour,
                     hint.c_str());
    return;
  }
  const core::TerrainProject& map = *project;
  // 4.
  const float range = fov::pick_range(map);
  const float aspect = std::max(size.x / size.y, 0.1f);
  // 5.
  if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    const render::Vec3 dir = fov::ray_through(fp_camera, (m.x - min.x) / size.x, (m.y - min.y) / size.y, aspect);
    if (auto hit = render::camera::pick_terrain(map, fp_camera.position, dir, range)) {
      fp_camera.position = fov::teleport_to(map, hit->first, hit->second);
      fp_camera.vertical_speed = 0.0f;
    }
  }
  // 6. (The cancel action releases the capture where shortcuts consume it.)
  if (fov_captured && !host.has_focus()) release_fov_pointer(host);
  if (!fov_captured && clicked) capture_fov_pointer(host);
  // 7. With the pointer disabled the toolkit's pointer delta is the raw motion where the platform
  // offers it (the window turns raw motion on with the grab), else the virtual pointer's.
  bool repaint = false;
  const ImVec2 delta = ImGui::GetIO().MouseDelta;
  if (fov_captured) {
    if (delta.x != 0.0f || delta.y != 0.0f) {
      fov::look(fp_camera, delta.x, delta.y, fov::kCaptureLook);
      repaint = true;
    }
  } else if (dragged) {
    fov::look(fp_camera, delta.x, delta.y, fov::kDragLook);
    repaint = true;
  }
  // 8.
  const double dt = fov::step_of(ImGui::GetIO().DeltaTime);
  const double now = ImGui::GetTime();
  // 9 – 11.
  const InputFrame& input = host.input();
  fov::Inputs in;
  in.active = fov_captured || hovered || dragged;
  in.ascend_down = keymap.down(input, kFpsAscend);
  in.shift = input.mods.shift;
  if (in.active) {
    in.forward = (keymap.down(input, kFpsForward) ? 1.0f : 0.0f) - (keymap.down(input, kFpsBack) ? 1.0f : 0.0f) +
                 fov::kWheelStep * keymap.zoom_delta(input, kFpsScrollForward, kFpsScrollBack);
    in.strafe = (keymap.down(input, kFpsRight) ? 1.0f : 0.0f) - (keymap.down(input, kFpsLeft) ? 1.0f : 0.0f);
  }
  fov::AscendState ascend{fov_ascend_held, fov_last_ascend};
  const render::Vec3 before = fp_camera.position;
  repaint |= fov::step(fp_camera, ascend, in, now, dt, options.move_speed, map);
  fov_ascend_held = ascend.held;
  fov_last_ascend = ascend.last_press;
  // 12.
  const bool marker = options.show_spawn || tool == tool_no::kSpawnPoint;
  const bool still = in.forward == 0.0f && in.strafe == 0.0f && fp_camera.position == before &&
                     fp_camera.vertical_speed == 0.0f;
  fov::Gaze gaze{spawn_gaze_time, spawn_gaze_done, spawn_gaze_until};
  const fov::GazeOutcome seen = fov::gaze(gaze, fp_camera, map, marker, still, now, dt);
  spawn_gaze_time = gaze.seconds;
  spawn_gaze_done = gaze.done;
  spawn_gaze_until = gaze.until;
  if (seen.skin_alt) renderer.spawn_skin_alt = *seen.skin_alt;
  repaint |= seen.repaint;
  // 13.
  render::FrameRequest request;
  request.view = render::kViewFirstPerson;
  request.view_proj = fp_camera.view_proj(aspect, range);
  request.eye = fp_camera.position;
  request.visibility = layer_visibility();
  request.sun = viewport_helpers::sun_direction(options.sun_time, options.sun_azimuth);
  request.lod_factor = lod_factor(options.lod_quality, governor.level);
  request.blocky_distance = options.blocky_distance;
  const float far_scale = governor.level >= 3 ? 0.6f : 1.0f;
  request.billboard_distance = options.billboard_distance * far_scale;
  request.cover_distance = options.cover_distance * far_scale;
  request.selection_tint = 0.0f;  // no selection exists yet
  request.billboards = options.object_render != core::ObjectRender::Color;
  request.object_tint = options.object_render != core::ObjectRender::Billboard;
  request.cover_models = options.cover_render != core::CoverRender::Color;
  request.cover_tint = options.cover_render != core::CoverRender::Model;
  request.textures = options.show_block_textures;
  request.spawn_marker = marker;
  const auto [right, up] = fov::right_up(fp_camera);
  request.bb_right = right;
  request.bb_up = up;
  if (renderer.prepare(map, request)) repaint = true;
  if (render_state) {
    const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
    const auto pw = static_cast<uint32_t>(std::max(1.0f, std::round(size.x * scale.x)));
    const auto ph = static_cast<uint32_t>(std::max(1.0f, std::round(size.y * scale.y)));
    if (fov_target.ensure(render_state->device, pw, ph)) {
      painter->AddImage(reinterpret_cast<ImTextureID>(fov_target.image_id()), min, max);
      paint_queue.push(fov_target, render::TerrainCallback::of(renderer, render::kViewFirstPerson),
                       render::gpu::Color{20 / 255.0, 24 / 255.0, 28 / 255.0, 1.0});
    }
  }
  if (repaint) host.request_repaint();
  if (fov_captured) ImGui::SetMouseCursor(ImGuiMouseCursor_None);
  // 14, 15.
  if (options.show_view_points) draw_view_points_bar(min, max);
  if (options.show_move_speed || options.show_fov_slider) draw_fov_sliders(min, max);
  // 17, 18. Clipped to the view: an axis may run up to a view's width past its edges.
  if (options.show_compass || options.show_axes) {
    painter->PushClipRect(min, max, true);
    ImGuiPainter aids(painter);
    if (options.show_compass) {
      const render::Vec3 v = fp_camera.look_dir();
      viewport3d::draw_compass(aids, min, max, {v[0], v[1], v[2]}, compass_letters(locale));
    }
    if (options.show_axes) {
      const auto lowest = static_cast<float>(map.min_height);
      axes::draw_straight_axis(aids, request.view_proj, min, max, static_cast<float>(map.width), 0.0f, axes::X_COLOUR,
                               "X", lowest);
      axes::draw_straight_axis(aids, request.view_proj, min, max, 0.0f, static_cast<float>(map.depth), axes::Z_COLOUR,
                               "Z", lowest);
    }
    painter->PopClipRect();
  }
  // 19.
  draw_hover_hud(painter, min, max);
  draw_view_bar(min, max, ViewKind::Fov);
}

// ---- view points --------------------------------------------------------------------------------

bool QuarrendApp::use_view_point(size_t slot, bool clear) {
  if (slot >= core::kStandPointSlots) return false;
  const std::optional<core::StandPoint>& stored = project->stand_points[slot];
  if (stored && !clear) {
    fp_camera.position = {stored->x, stored->y, stored->z};
    fp_camera.yaw = stored->yaw;
    fp_camera.pitch = stored->pitch;
    fp_camera.flying = stored->flying;
    fp_camera.vertical_speed = 0.0f;
    return false;
  }
  if (!stored && clear) return false;
  // A job reading the project shares it: the click is ignored rather than racing it.
  core::TerrainProject* p = project_mut();
  if (!p) return false;
  if (clear) {
    p->stand_points[slot].reset();
  } else {
    const render::Vec3& e = fp_camera.position;
    p->stand_points[slot] = core::StandPoint{e[0], e[1], e[2], fp_camera.yaw, fp_camera.pitch, fp_camera.flying};
  }
  // The view points are saved with the project: without this the quit guard and the autosave
  // would let the change go.
  dirty = true;
  return true;
}

void QuarrendApp::draw_view_points_bar(ImVec2 min, ImVec2 max) {
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2((min.x + max.x) / 2 - 146.0f, min.y + 4.0f));
  push_bar_style();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, 4.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3.0f);
  const ImVec2 bar(9 * 28.0f + 8 * 4.0f + 12.0f, 28.0f + 12.0f);
  if (ImGui::BeginChild("stand_bar", bar, true, kBarFlags)) {
    for (size_t i = 0; i < core::kStandPointSlots; ++i) {
      if (i > 0) ImGui::SameLine();
      const bool set = project->stand_points[i].has_value();
      if (set) {
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::ColorConvertU32ToFloat4(kSetSlot));
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
      }
      const std::string label = std::to_string(i + 1);
      if (ImGui::Button(label.c_str(), ImVec2(28.0f, 28.0f))) use_view_point(i, false);
      // A long touch arrives as a held primary press.
      const bool long_touch = ImGui::IsItemActive() && ImGui::GetIO().MouseDownDuration[0] > 0.6f;
      if (ImGui::IsItemClicked(ImGuiMouseButton_Right) || (long_touch && set)) use_view_point(i, true);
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

void QuarrendApp::draw_fov_sliders(ImVec2 min, ImVec2 max) {
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const int rows = (options.show_move_speed ? 1 : 0) + (options.show_fov_slider ? 1 : 0);
  const float row = ImGui::GetFrameHeight();
  const ImVec2 panel(130.0f + 12.0f + ImGui::CalcTextSize("Move speed").x + 8.0f, rows * row + (rows - 1) * 4.0f + 12.0f);
  // Anchored at (left + 12, bottom − 44); a panel of two rows grows upwards from there.
  ImGui::SetCursorScreenPos(ImVec2(min.x + 12.0f, std::min(max.y - 44.0f, max.y - panel.y - 4.0f)));
  push_bar_style();
  if (ImGui::BeginChild("fov_move_speed", panel, true, kBarFlags)) {
    ImGui::PushItemWidth(130.0f);
    if (options.show_move_speed &&
        widgets::named_item(ImGui::SliderFloat("Move speed", &options.move_speed, fov::kMinMoveSpeed,
                                               fov::kMaxMoveSpeed, "%.0f%%", ImGuiSliderFlags_Logarithmic),
                            "Move speed")) {
      options_dirty = true;
    }
    if (options.show_fov_slider &&
        widgets::named_item(ImGui::SliderFloat("FOV", &options.fov, fov::kMinFov, fov::kMaxFov, "%.0f\xC2\xB0"),
                            "FOV")) {
      options_dirty = true;
    }
    ImGui::PopItemWidth();
  }
  ImGui::EndChild();
  pop_bar_style();
  ImGui::SetCursorScreenPos(cursor);
}

}  // namespace quarrend::app
