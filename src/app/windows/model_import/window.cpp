// The import window: panes, settings, buttons and the frame step around them.
//
// Sections: the panes · the settings rows · the window · the frame step.
#include "app/windows/model_import/window.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::model_import {

namespace {

// The toolkit counts wheel notches; the zoom rule is written for scroll deltas in points.
constexpr float kWheelPoints = 50.0f;
constexpr float kPaneGap = 12.0f;
constexpr float kMinPane = 140.0f;
constexpr float kMaxPane = 380.0f;
constexpr float kCorner = 4.0f;
constexpr float kPlaceholderText = 14.0f;

std::string t(const AppContext& ctx, std::string_view key) { return ctx.locale.get(key).str(); }

theme::Style current_style() { return theme::style_for(theme::variant_of(ImGui::GetStyle())); }

// ---- the panes ---------------------------------------------------------------------------------

// Reserves the pane's square as one widget and reads this frame's pointer on it.
OrbitInput pane_widget(const char* id, const std::string& name, float side_px) {
  ImGui::InvisibleButton(id, ImVec2(side_px, side_px));
  widgets::named(widgets::last_item(), name);
  const ImGuiIO& io = ImGui::GetIO();
  OrbitInput in;
  in.dragged = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
  in.dx = io.MouseDelta.x;
  in.dy = io.MouseDelta.y;
  in.hovered = ImGui::IsItemHovered();
  in.scroll = io.MouseWheel * kWheelPoints;
  return in;
}

void placeholder(ImDrawList* list, ImVec2 min, ImVec2 max, const std::string& text) {
  list->AddRectFilled(min, max, theme::tk().bg_inset.u32(), kCorner);
  const float size = kPlaceholderText * widgets::px_per_point();
  const ImVec2 extent = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str());
  const ImVec2 at((min.x + max.x - extent.x) * 0.5f, (min.y + max.y - extent.y) * 0.5f);
  list->AddText(ImGui::GetFont(), size, at, theme::tk().text_muted.u32(), text.c_str());
}

void draw_image(ImDrawList* list, ImVec2 min, ImVec2 max, uintptr_t id) {
  list->AddImage(reinterpret_cast<ImTextureID>(id), min, max);
}

// A picture fitted into the square with its aspect kept, centred, over a rounded background.
void draw_picture(const ModelImportState& state, ImDrawList* list, ImVec2 min, ImVec2 max) {
  list->AddRectFilled(min, max, theme::tk().bg_inset.u32(), kCorner);
  const ImportImage& image = std::get<ImportImage>(state.content);
  if (!state.texture || image.width == 0 || image.height == 0) return;
  const float side = max.x - min.x;
  const float w = static_cast<float>(image.width), h = static_cast<float>(image.height);
  const ImVec2 size = w >= h ? ImVec2(side, side * h / w) : ImVec2(side * w / h, side);
  const ImVec2 at(min.x + (side - size.x) * 0.5f, min.y + (side - size.y) * 0.5f);
  draw_image(list, at, ImVec2(at.x + size.x, at.y + size.y), state.texture->id);
}

void draw_mesh(const ModelImportState& state, const WindowDeps& d, ImDrawList* list, ImVec2 min, ImVec2 max) {
  if (!d.gpu || !d.mesh_preview) return;
  const render::math::Mat4 mvp =
      render::object_preview::orbit_mvp(state.center, state.yaw, state.pitch, state.radius * 3.0f * state.zoom, 1.0f);
  render::gpu::Queue queue = d.gpu->queue;
  const uintptr_t id = d.mesh_preview->render(d.gpu->device, queue, mvp);
  if (id != 0) draw_image(list, min, max, id);
}

// The preview drawn by the object renderer; false when it could not be (the placeholder shows).
bool draw_voxels(ModelImportState& state, const WindowDeps& d, ImDrawList* list, ImVec2 min, ImVec2 max) {
  if (!state.preview || !d.gpu || !d.object_preview) return false;
  render::gpu::Queue queue = d.gpu->queue;
  d.object_preview->ensure_textures(d.gpu->device, queue, *state.preview);
  if (!state.preview_instances) {
    state.preview_instances = render::object_preview::instances_neutral(*state.preview, d.object_preview->entries());
  }
  const render::object_preview::ObjectInstances& made = *state.preview_instances;
  const render::math::Mat4 mvp = render::object_preview::orbit_mvp(made.center, state.yaw, state.pitch,
                                                                   made.size * 1.5f * state.zoom + 2.0f, 1.0f);
  const uintptr_t id = d.object_preview->render(d.gpu->device, queue, mvp, made.instances);
  if (id == 0) return false;
  draw_image(list, min, max, id);
  return true;
}

void draw_panes(ModelImportState& state, const WindowDeps& d) {
  const AppContext& ctx = d.ctx;
  const float ppp = widgets::px_per_point();
  const float avail = ImGui::GetContentRegionAvail().x / ppp;
  const float side = std::clamp((avail - kPaneGap) / 2.0f, kMinPane, kMaxPane) * ppp;
  ImDrawList* list = ImGui::GetWindowDrawList();

  ImGui::BeginGroup();
  const std::string source_head = t(ctx, state.is_image() ? "model_import.image" : "model_import.model");
  ImGui::TextUnformatted(source_head.c_str());
  const OrbitInput source_in = pane_widget("##model_import_source", "model_import_source", side);
  const ImVec2 smin = ImGui::GetItemRectMin(), smax = ImGui::GetItemRectMax();
  ImGui::EndGroup();
  ImGui::SameLine(0.0f, kPaneGap * ppp);

  ImGui::BeginGroup();
  std::string voxel_head = t(ctx, "model_import.voxelized");
  if (const auto size = output_size(state)) {
    voxel_head += "  " + ctx.locale.getf("model_import.dimensions", {std::to_string((*size)[0]),
                                                                     std::to_string((*size)[1]),
                                                                     std::to_string((*size)[2])});
  }
  ImGui::TextUnformatted(voxel_head.c_str());
  widgets::named_item(false, voxel_head);
  const OrbitInput voxel_in = pane_widget("##model_import_voxels", "model_import_voxels", side);
  const ImVec2 vmin = ImGui::GetItemRectMin(), vmax = ImGui::GetItemRectMax();
  ImGui::EndGroup();

  // Both panes turn the one orbit: the source pane of a picture does not.
  if (!state.is_image()) apply_orbit(state, source_in);
  apply_orbit(state, voxel_in);

  if (state.is_image()) {
    draw_picture(state, list, smin, smax);
  } else {
    draw_mesh(state, d, list, smin, smax);
  }
  if (!draw_voxels(state, d, list, vmin, vmax)) placeholder(list, vmin, vmax, t(ctx, "model_import.voxelizing"));
}

// ---- the settings rows -------------------------------------------------------------------------

void draw_settings(ModelImportState& state, const WindowDeps& d) {
  const AppContext& ctx = d.ctx;
  const platform::TimePoint now = d.host.clock().now();
  const ImVec4 weak = current_style().weak_text.vec4();

  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(t(ctx, "model_import.resolution").c_str());
  ImGui::SameLine();
  const uint32_t limit = resolution_limit(state);
  int value = static_cast<int>(std::min(state.resolution, kSliderCeiling));
  ImGui::SetNextItemWidth(220.0f * widgets::px_per_point());
  const bool moved = ImGui::SliderInt("##model_import_resolution", &value, 1, static_cast<int>(slider_limit(state)));
  widgets::named_item(moved, "model_import_resolution");
  const uint32_t clamped = std::clamp(static_cast<uint32_t>(std::max(value, 1)), uint32_t{1}, limit);
  if (moved && clamped != state.resolution) {
    state.resolution = clamped;
    mark_changed(state, now);
  }
  // A picture's initial 64 past its smaller side gives the same blocks as that side: no new wait.
  state.resolution = std::clamp(state.resolution, uint32_t{1}, limit);
  ImGui::SameLine();
  ImGui::TextColored(weak, "%s", t(ctx, "model_import.resolution_hint").c_str());

  if (state.is_image()) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(t(ctx, "model_import.mode").c_str());
    bool changed = false;
    for (const auto& [mode, key] : {std::pair{ImageMode::Flat, "model_import.mode_flat"},
                                    std::pair{ImageMode::Upright, "model_import.mode_upright"}}) {
      ImGui::SameLine();
      const std::string label = t(ctx, key);
      // A selectable without a width would take the whole row.
      const float width = ImGui::CalcTextSize(label.c_str()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
      if (widgets::named_item(widgets::toggle_label(state.image_mode == mode, label, width), label) &&
          state.image_mode != mode) {
        state.image_mode = mode;
        changed = true;
      }
    }
    if (changed) mark_changed(state, now);
  }

  if (state.has_colors) {
    const std::string label = t(ctx, "model_import.use_colors");
    if (widgets::named_item(ImGui::Checkbox(label.c_str(), &state.use_colors), label)) mark_changed(state, now);
    ImGui::SameLine();
    ImGui::TextColored(weak, "%s", t(ctx, "model_import.use_colors_hint").c_str());
  }

  if (state.error) {
    ImGui::PushStyleColor(ImGuiCol_Text, current_style().error_text.vec4());
    const std::string line = ctx.locale.getf("model_import.error", {*state.error});
    ImGui::TextWrapped("%s", line.c_str());
    widgets::named_item(false, line);
    ImGui::PopStyleColor();
  }
}

}  // namespace

// ---- the window --------------------------------------------------------------------------------

WindowOutcome draw_window(ModelImportState& state, const WindowDeps& d) {
  const AppContext& ctx = d.ctx;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  const float ppp = widgets::px_per_point();
  ImGui::SetNextWindowSize(ImVec2(820.0f * ppp, 640.0f * ppp), ImGuiCond_Appearing);
  const std::string title =
      t(ctx, state.is_image() ? "model_import.title_image" : "model_import.title") + "###model_import";
  bool open = true;
  WindowOutcome outcome = WindowOutcome::Stay;
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollWithMouse)) {
    draw_panes(state, d);
    ImGui::Spacing();
    draw_settings(state, d);
    ImGui::Separator();
    const std::string import = t(ctx, "model_import.import");
    ImGui::BeginDisabled(!state.preview.has_value());
    const bool pressed = ImGui::Button(import.c_str());
    ImGui::EndDisabled();
    widgets::Response import_item = widgets::last_item();
    import_item.enabled = state.preview.has_value();
    widgets::named(import_item, import);
    ImGui::SameLine();
    const std::string cancel = t(ctx, "model_import.cancel");
    const bool cancelled = widgets::named_item(ImGui::Button(cancel.c_str()), cancel);
    if (pressed && state.preview) {
      outcome = WindowOutcome::Import;
    } else if (cancelled) {
      outcome = WindowOutcome::Close;
    }
  }
  ImGui::End();
  if (outcome == WindowOutcome::Stay && !open) outcome = WindowOutcome::Close;
  return outcome;
}

// ---- the frame step ----------------------------------------------------------------------------

void step_window(std::optional<ModelImportState>& slot, const WindowDeps& d, const ImportDeps& import) {
  if (!slot) return;
  ModelImportState& state = *slot;
  if (step_preview(state, d.ctx, d.host.clock().now())) d.host.request_repaint();
  if (state.is_image() && !state.texture && d.textures) {
    const core::image::Rgba8Image shown = image_color_image(std::get<ImportImage>(state.content));
    if (shown.width > 0) {
      Result<render::UiTexture> tex =
          d.textures->set(kImageTexture, shown.width, shown.height, shown.pixels, render::TextureFilter::Nearest);
      if (tex) state.texture = *tex;
    }
  }
  const WindowOutcome outcome = draw_window(state, d);
  if (outcome == WindowOutcome::Stay) return;
  ModelImportState taken = std::move(*slot);
  slot.reset();
  if (taken.texture && d.retired_textures) d.retired_textures->push_back(kImageTexture);
  // A window closed during its wait would leave the wait on the status bar for good.
  if (taken.preview_stale) d.ctx.status_progress_total = 0;
  if (outcome == WindowOutcome::Import) import_into_library(taken, import);
}

}  // namespace quarrend::app::model_import
