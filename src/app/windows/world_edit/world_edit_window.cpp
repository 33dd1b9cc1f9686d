// The world edit dialog's window: the settings column beside the preview pane (scaled picture, or
// the old map and the new frame at one scale with the frame dragged by its edges), then the apply
// step that closes the dialog and starts the world edit job.
//
// Sections: canvas · window · apply and job start.
#include "app/windows/world_edit/world_edit_window.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <tuple>

#include "app/panels/layers_editors/preview_split.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/shell/project_files.hpp"
#include "app/windows/world_edit/world_edit_model.hpp"
#include "core/platform/log.hpp"

namespace quarrend::app {
namespace {

ImVec4 vec4(theme::Color32 c) { return c.vec4(); }
ImU32 scaled(theme::Color32 c, float k) {
  const auto m = [k](uint8_t v) { return static_cast<uint8_t>(std::clamp(v * k, 0.0f, 255.0f)); };
  return IM_COL32(m(c.r), m(c.g), m(c.b), m(c.a));
}

void size_label(ImDrawList* dl, ImVec2 centre, uint64_t w, uint64_t d) {
  files::shadowed_label(dl, centre, std::to_string(w) + " \xC3\x97 " + std::to_string(d));
}

}  // namespace

// ---- canvas -------------------------------------------------------------------------------------

namespace files {

void world_edit_canvas(WorldEditDialog& d, const std::optional<render::UiTexture>& texture, uint64_t old_width,
                       uint64_t old_depth, float avail_width, float pane_height) {
  WorldEditSettings& ws = d.settings;
  const ImVec2 p0 = ImGui::GetCursorScreenPos();
  const ImVec2 size(std::max(avail_width, 1.0f), std::max(pane_height, 1.0f));
  ImGui::InvisibleButton("##world_edit_canvas", size);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const theme::ThemeTokens t = theme::tk();
  dl->AddRectFilled(p0, ImVec2(p0.x + size.x, p0.y + size.y), t.bg_inset.u32(), 4.0f);
  const ImVec2 in0(p0.x + 16, p0.y + 16);
  const ImVec2 inner(std::max(size.x - 32, 1.0f), std::max(size.y - 32, 1.0f));
  const ImTextureID tex = texture ? reinterpret_cast<ImTextureID>(texture->id) : ImTextureID{};
  const uint64_t w = std::max<uint64_t>(ws.width, 1), dep = std::max<uint64_t>(ws.depth, 1);

  if (!ws.crop) {
    d.drag.reset();
    const float s = std::min(inner.x / static_cast<float>(w), inner.y / static_cast<float>(dep));
    const ImVec2 img(static_cast<float>(w) * s, static_cast<float>(dep) * s);
    const ImVec2 a(in0.x + (inner.x - img.x) * 0.5f, in0.y + (inner.y - img.y) * 0.5f);
    const ImVec2 b(a.x + img.x, a.y + img.y);
    if (tex) dl->AddImage(tex, a, b);
    dl->AddRect(a, b, t.accent.u32(), 0.0f, 0, 2.0f);
    size_label(dl, ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f), ws.width, ws.depth);
    return;
  }

  const FrameValues frame_values{ws.offset_x, ws.offset_z, static_cast<int64_t>(ws.width), static_cast<int64_t>(ws.depth)};
  const CanvasLayout layout =
      d.drag ? d.drag->layout : fit_canvas({in0.x, in0.y, in0.x + inner.x, in0.y + inner.y}, frame_values, old_width, old_depth);
  const auto map = [&](float x, float z) {
    return ImVec2((x - layout.low_x) * layout.scale + layout.origin_x, (z - layout.low_z) * layout.scale + layout.origin_y);
  };
  const ImVec2 fa = map(static_cast<float>(ws.offset_x), static_cast<float>(ws.offset_z));
  const ImVec2 fb = map(static_cast<float>(ws.offset_x) + static_cast<float>(ws.width),
                        static_cast<float>(ws.offset_z) + static_cast<float>(ws.depth));
  const ImVec2 ma = map(0, 0), mb = map(static_cast<float>(old_width), static_cast<float>(old_depth));
  const ScreenRect frame{fa.x, fa.y, fb.x, fb.y}, old_map{ma.x, ma.y, mb.x, mb.y};

  const uint8_t g = preview_grey(ws.void_floor, d.preview.low, d.preview.high);
  const theme::Color32 ground = water_tint({g, g, g, 255}, static_cast<float>(ws.water_level - ws.void_floor));
  dl->AddRectFilled(fa, fb, ground.u32());
  dl->PushClipRect(ImVec2(std::max(fa.x, p0.x), std::max(fa.y, p0.y)),
                   ImVec2(std::min(fb.x, p0.x + size.x), std::min(fb.y, p0.y + size.y)), true);
  const theme::Style style = theme::style_for(theme::variant_of(ImGui::GetStyle()));
  const ImU32 hatch = scaled(style.weak_text, 0.35f);
  // The frame may be far larger than the canvas: only lines that can cross the clip are drawn.
  const float fw = frame.width(), fh = frame.height();
  if (fw > 0 && fh > 0 && fw < 1e6f && fh < 1e6f) {
    for (float s = -fh; s < fw; s += 10.0f) {
      dl->AddLine(ImVec2(fa.x + s, fb.y), ImVec2(fa.x + s + fh, fa.y), hatch, 1.0f);
    }
  }
  dl->PopClipRect();
  if (tex) dl->AddImage(tex, ma, mb);
  veil_outside(dl, old_map, frame);
  dl->AddRect(ma, mb, style.weak_text.u32(), 0.0f, 0, 1.0f);
  dl->AddRect(fa, fb, t.accent.u32(), 0.0f, 0, 2.0f);
  size_label(dl, ImVec2((fa.x + fb.x) * 0.5f, (fa.y + fb.y) * 0.5f), ws.width, ws.depth);

  FrameValues values = frame_values;
  drag_frame(frame, layout, d.drag, values, 512);
  ws.offset_x = values.offset_x;
  ws.offset_z = values.offset_z;
  ws.width = static_cast<uint64_t>(std::max<int64_t>(values.width, 1));
  ws.depth = static_cast<uint64_t>(std::max<int64_t>(values.depth, 1));
}

}  // namespace files
}  // namespace quarrend::app

namespace quarrend::app::world_edit {

// ---- window -------------------------------------------------------------------------------------

namespace {

// Takes in the read preview once its worker has ended; should the worker have failed, the samples
// are read here after all.
void step_sampling(WorldEditState& state, const AppContext& ctx) {
  if (!state.sampling || !state.sampling->done()) return;
  std::optional<WorldEditPreview> preview = state.sampling->take("world edit");
  state.sampling.reset();
  if (!state.dialog) return;
  state.dialog->preview = preview ? std::move(*preview) : WorldEditPreview::sample(*ctx.project);
}

}  // namespace

void open(WorldEditState& state, AppContext& ctx) {
  if (!ctx.project) return;
  state.sampling.reset();
  state.dialog.reset();
  // A dense map's samples are read at once; a paged map's need every tile read, seconds on a
  // big map, so the dialog opens with its values and the preview follows from a worker.
  if (!ctx.project->is_paged()) {
    state.dialog = WorldEditDialog::open(*ctx.project);
    return;
  }
  state.dialog = WorldEditDialog::values(*ctx.project);
  state.sampling = PreviewRead::start(ctx.project);
}

namespace {

// The terrain's height range: measured while the project is not shared, else its bounds.
std::pair<int16_t, int16_t> terrain_range(AppContext& ctx) {
  if (core::TerrainProject* sole = ctx.project_mut()) return sole->min_max();
  return {ctx.project->min_height, ctx.project->max_height};
}

// The settings column: name and seed, size and mode, offsets and empty-area ground, bounds and
// offset with the new range, water level.
void draw_settings(const AppContext& ctx, WorldEditDialog& d, bool valid, int16_t terrain_low, int16_t terrain_high,
                   uint64_t old_w, uint64_t old_d) {
  WorldEditSettings& s = d.settings;
  constexpr ImGuiTableFlags kGrid = ImGuiTableFlags_SizingFixedFit;
  const auto label = [&](const char* key) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(ctx.locale.get(key).str().c_str());
    ImGui::TableNextColumn();
  };
  const auto section = [&](const char* key) {
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::TextUnformatted(ctx.locale.get(key).str().c_str());
    ImGui::Separator();
  };
  if (ImGui::BeginTable("we_name_grid", 2, kGrid)) {
    label("world.name");
    char name[256] = {};
    s.name.copy(name, sizeof name - 1);
    ImGui::SetNextItemWidth(230.0f);
    if (ImGui::InputText("##we_name", name, sizeof name)) s.name = name;
    label("dialog_edit_world.seed");
    int64_t seed = static_cast<int64_t>(std::min<uint64_t>(s.seed, INT64_MAX));
    const int64_t seed_min = 0, seed_max = INT64_MAX;
    if (ImGui::DragScalar("##we_seed", ImGuiDataType_S64, &seed, 1.0f, &seed_min, &seed_max)) {
      s.seed = static_cast<uint64_t>(std::max<int64_t>(seed, 0));
    }
    ImGui::EndTable();
  }
  section("dialog_edit_world.dimensions");
  const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
  const auto mode_button = [&](const char* key, bool selected) {
    if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    const bool clicked = ImGui::Button(ctx.locale.get(key).str().c_str(), ImVec2(half, 0));
    if (selected) ImGui::PopStyleColor();
    return clicked;
  };
  if (mode_button("dialog_edit_world.mode_scale", !s.crop)) s.crop = false;
  ImGui::SameLine();
  if (mode_button("dialog_edit_world.mode_crop", s.crop)) s.crop = true;
  if (ImGui::BeginTable("we_size_grid", 2, kGrid)) {
    files::world_size_rows(s.width, s.depth, ctx.locale.get("dialog.width").str(), ctx.locale.get("dialog.length").str(),
                           ctx.locale.get("dialog.size_preview").str());
    if (s.crop) {
      label("dialog_edit_world.offset_x");
      ImGui::DragScalar("##we_ox", ImGuiDataType_S64, &s.offset_x, 16.0f);
      label("dialog_edit_world.offset_z");
      ImGui::DragScalar("##we_oz", ImGuiDataType_S64, &s.offset_z, 16.0f);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TableNextColumn();
      if (ImGui::Button(ctx.locale.get("dialog_edit_world.center").str().c_str())) {
        std::tie(s.offset_x, s.offset_z) = center_offsets(old_w, old_d, s.width, s.depth);
      }
      if (frame_leaves_map(s, old_w, old_d)) {
        label("dialog_edit_world.void_floor");
        int v = s.void_floor;
        if (ImGui::SliderInt("##we_void", &v, s.min_height, std::max(s.min_height, s.max_height))) {
          s.void_floor = static_cast<int16_t>(v);
        }
      }
    }
    ImGui::EndTable();
  }
  section("dialog_edit_world.height_bounds");
  if (ImGui::BeginTable("we_height_grid", 2, kGrid)) {
    files::height_bound_rows("we", s.min_height, s.max_height, ctx.locale.get("dialog.min_height").str(),
                             ctx.locale.get("dialog.max_height").str());
    label("dialog_edit_world.height_offset");
    ImGui::DragScalar("##we_offset", ImGuiDataType_S16, &s.height_offset, 1.0f);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TableNextColumn();
    if (auto range = new_height_range(s, terrain_low, terrain_high)) {
      ImGui::TextUnformatted(ctx.locale.getf("dialog_edit_world.new_height_range",
                                         {std::to_string(range->first), std::to_string(range->second)})
                                 .c_str());
    } else {
      ImGui::PushStyleColor(ImGuiCol_Text, vec4(theme::style_for(theme::variant_of(ImGui::GetStyle())).error_text));
      ImGui::TextUnformatted(ctx.locale.get("dialog_edit_world.max_above_min").str().c_str());
      ImGui::PopStyleColor();
    }
    label("world.water_level");
    int water = s.water_level;
    if (ImGui::SliderInt("##we_water", &water, s.min_height, std::max(s.min_height, s.max_height))) {
      s.water_level = static_cast<int16_t>(water);
    }
    ImGui::EndTable();
  }
  (void)valid;
}

}  // namespace

void draw_window(WorldEditState& state, AppContext& ctx, AppHost& host) {
  step_sampling(state, ctx);
  WorldEditDialog& d = *state.dialog;
  const WorldEditSettings& s = d.settings;
  const bool valid = d.valid();
  const auto [terrain_low, terrain_high] = terrain_range(ctx);
  files::DialogKeys keys = files::dialog_keys();
  keys.confirm = keys.confirm && valid;
  const uint64_t key = preview_key(s.height_offset, s.min_height, std::max(s.min_height, s.max_height), s.water_level);
  // No picture while the samples are still being read.
  if (!state.sampling) {
    auto texture = d.preview.texture_for(host.textures(), key);
    if (!texture) core::log::info("[world edit] preview texture refused: " + texture.error().to_string());
  }
  const uint64_t old_w = ctx.project->width, old_d = ctx.project->depth;

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f - 430.0f, vp->WorkPos.y + vp->WorkSize.y * 0.5f - 320.0f),
                          ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(ImVec2(860.0f, 640.0f), ImGuiCond_Appearing);
  bool open = true;
  const std::string title = ctx.locale.get("dialog_edit_world.title").str() + "###world_edit";
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    const float footer_h = ImGui::GetFrameHeightWithSpacing() + 24.0f;
    const float body_h = std::max(ImGui::GetContentRegionAvail().y - footer_h, 240.0f);
    const float avail = ImGui::GetContentRegionAvail().x;
    const float column = preview_split_left(d.split, avail, 376.0f, 200.0f);
    ImGui::BeginChild("##we_settings", ImVec2(column, body_h), false);
    draw_settings(ctx, d, valid, terrain_low, terrain_high, old_w, old_d);
    ImGui::EndChild();
    draw_preview_split(
        d.split,
        [&](float pane_w, float pane_h) {
          files::world_edit_canvas(d, d.preview.texture, old_w, old_d, pane_w, pane_h);
          if (!state.sampling) return;
          const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
          files::shadowed_label(ImGui::GetWindowDrawList(), ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f + 24.0f),
                                ctx.locale.get("dialog_edit_world.reading_map").str());
        },
        avail, body_h, column);
    const files::DialogKeys footer =
        files::dialog_footer(ctx.locale.get("dialog.apply").str(), ctx.locale.get("dialog.cancel").str(), valid);
    keys.confirm |= footer.confirm;
    keys.cancel |= footer.cancel;
  }
  ImGui::End();
  if (!open) keys.cancel = true;
  answer(state, ctx, keys.confirm, keys.cancel);
}

// ---- apply and job start ------------------------------------------------------------------------

void answer(WorldEditState& state, AppContext& ctx, bool apply, bool cancel) {
  if (!state.dialog || (!apply && !cancel)) return;
  WorldEditDialog d = std::move(*state.dialog);
  const WorldEditSettings& s = d.settings;
  state.dialog.reset();
  state.sampling.reset();
  if (!apply || !d.valid() || ctx.jobs.world || !ctx.project) return;
  // Refused before anything changes: the name and water level stay as they were too.
  if (!world_edit_fits(d, *ctx.project, ctx.services->ram_status())) {
    ctx.message = Message{ctx.locale.get("dialog.ram_low_title").str(), ctx.locale.get("dialog.ram_low_body").str()};
    return;
  }
  if (s.name != ctx.project->name || s.water_level != ctx.project->water_level) {
    // In place only when nothing shares the project; otherwise both travel in the request and are
    // set on the copy.
    if (core::TerrainProject* sole = ctx.project_mut()) {
      sole->name = s.name;
      sole->water_level = s.water_level;
      ctx.dirty = true;
    }
  }
  if (!ctx.before_project_job()) return;
  auto [request, geometry] = world_edit_request(d, ctx.project);
  start_job(ctx, std::move(request), geometry);
}

void start_job(AppContext& ctx, WorldEditRequest request, bool geometry) {
  WorldJob job;
  job.kind = geometry ? 1 : 0;
  job.started_from = request.project;
  job.job = Job<std::shared_ptr<core::TerrainProject>>::start(
      [request = std::move(request)](io::Progress& progress) { return apply_world_edit(request, progress); });
  ctx.jobs.world = std::move(job);
}

}  // namespace quarrend::app::world_edit
