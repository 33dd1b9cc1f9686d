// The object layer editor window.
//
// Sections: texts of the frame · the form (settings, entry list, selected entry) · the preview
// pane · the window and what is applied after it.
#include "app/panels/layers_editors/object_editor.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/block_widgets/block_icons.hpp"
#include "app/views/layer_preview/orbit_preview.hpp"
#include "app/panels/layers_editors/preview_split.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/color_hex.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::object_editor {
namespace {

// ---- texts of the frame ---------------------------------------------------------------------------

struct Texts {
  std::string title, name, density, density_tip, rotation, rotation_tip, schematics, proportion, not_found, import,
      library, origin_y_all, origin, trunk, trunk_tip, trunk_max;
};

Texts texts(const core::localization::Locale& l) {
  const auto g = [&l](std::string_view key) { return l.get(key).str(); };
  return {g("layer_editor.edit_object"),    g("layer_editor.name"),
          g("layer_editor.density"),        g("layer_editor.density_tooltip"),
          g("layer_editor.random_rotation"), g("layer_editor.random_rotation_tooltip"),
          g("layer_editor.schematics"),     g("layer_editor.proportion"),
          g("layer_editor.file_not_found"), g("layer_editor.import_schem"),
          g("layer_editor.from_library"),   g("layer_editor.origin_y_all"),
          g("layer_editor.origin"),         g("layer_editor.random_trunk"),
          g("layer_editor.random_trunk_tooltip"), g("layer_editor.random_trunk_max")};
}

// One size text per entry: "WxHxL" for a loaded schematic, empty for a missing one.
std::vector<std::string> size_texts(const core::localization::Locale& l, const core::ObjectLayer& layer) {
  std::vector<std::string> out;
  out.reserve(layer.schematics.size());
  for (const core::SchematicEntry& e : layer.schematics) {
    if (!e.schematic) {
      out.emplace_back();
      continue;
    }
    const std::string w = std::to_string(e.schematic->size[0]), h = std::to_string(e.schematic->size[1]),
                      d = std::to_string(e.schematic->size[2]);
    out.push_back(l.getf("layer_editor.schem_dims", {w, h, d}));
  }
  return out;
}

// What the controls asked for this frame.
struct FrameRequests {
  bool changed = false;
  bool weights_changed = false;
  bool anchor_changed = false;
  std::optional<std::optional<uint64_t>> new_selection;
  bool import = false;
  bool library = false;
  std::optional<std::array<int32_t, 3>> anchor_pick;
};

bool is_loaded(const core::ObjectLayer& layer, std::optional<uint64_t> entry) {
  return entry && *entry < layer.schematics.size() && layer.schematics[*entry].schematic;
}

void hover_text(const std::string& text) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text.c_str());
}

// The entry's schematic with its anchor changed by `edit`: a copy, so that other holders of the
// schematic (the saved project, a job's copy) keep theirs.
template <class Edit>
void edit_anchor(core::SchematicEntry& entry, Edit&& edit) {
  auto copy = std::make_shared<core::Schematic>(*entry.schematic);
  edit(copy->origin);
  entry.schematic = std::move(copy);
}

// An integer field with a one-letter label before it.
bool anchor_field(const char* label, const char* id, int32_t& value) {
  ImGui::TextUnformatted(label);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(70.0f);
  int v = value;
  const bool moved = widgets::named_item(ImGui::DragInt(id, &v, 1.0f), id);
  if (moved) value = v;
  return moved;
}

// ---- the form -------------------------------------------------------------------------------------

void draw_settings(core::ObjectLayer& layer, const Texts& t, FrameRequests& req) {
  ImGui::TextUnformatted(t.name.c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-FLT_MIN);
  req.changed |= widgets::named_item(widgets::text_field("##object_name", layer.name), "object_name");
  req.changed |= widgets::color_edit_with_hex(layer.color);
  ImGui::TextUnformatted(t.density.c_str());
  hover_text(t.density_tip);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-FLT_MIN);
  req.changed |= widgets::named_item(ImGui::SliderFloat("##density", &layer.density, 0.0f, 1.0f), "density");
  hover_text(t.density_tip);
  req.changed |= widgets::named_item(ImGui::Checkbox(t.rotation.c_str(), &layer.random_rotation), t.rotation);
  hover_text(t.rotation_tip);
}

void draw_entry_row(core::ObjectLayer& layer, size_t i, const std::string& size_text, float total, bool single,
                    const Texts& t, const ObjectEditorDeps& deps, std::optional<uint64_t> selected,
                    FrameRequests& req, std::optional<size_t>& removal) {
  core::SchematicEntry& e = layer.schematics[i];
  ImGui::PushID(static_cast<int>(i));
  if (single) {
    e.weight = 1.0f;
  } else {
    ImGui::SetNextItemWidth(70.0f);
    if (widgets::named_item(ImGui::DragFloat("##weight", &e.weight, 0.05f, 0.0f, 1000.0f, "×%.2f"), "weight")) {
      e.weight = std::max(e.weight, 0.0f);
      req.weights_changed = true;
    }
    hover_text(t.proportion);
    const std::string share = weight_share(layer, i, total);
    if (!share.empty()) {
      ImGui::SameLine();
      ImGui::TextDisabled("%s", share.c_str());
      widgets::named_item(false, "share:" + share);
    }
    ImGui::SameLine();
  }
  // The rest of the row from the right edge inwards: delete, size (or "file not found"), name.
  const ImGuiStyle& style = ImGui::GetStyle();
  const std::string& status = e.schematic ? size_text : t.not_found;
  const float delete_w = std::max(ImGui::GetFrameHeight(), 20.0f);
  const float status_w = ImGui::CalcTextSize(status.c_str()).x;
  const float name_w = std::max(ImGui::GetContentRegionAvail().x - delete_w - status_w - 2 * style.ItemSpacing.x, 1.0f);
  const bool is_selected = selected == i;
  if (widgets::named_item(ImGui::Selectable(("##name" + std::to_string(i)).c_str(), is_selected, 0,
                                            ImVec2(name_w, 0)),
                          e.name)) {
    req.new_selection.emplace(is_selected ? std::nullopt : std::optional<uint64_t>(i));
  }
  // The name drawn cut to the selectable's width.
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImGui::RenderTextClipped(min, max, e.name.c_str(), nullptr, nullptr, ImVec2(0.0f, 0.5f));
  ImGui::SameLine();
  if (e.schematic) {
    ImGui::TextDisabled("%s", size_text.c_str());
  } else {
    ImGui::TextColored(theme::tk().error.vec4(), "%s", t.not_found.c_str());
    hover_text(e.source_path);
  }
  ImGui::SameLine();
  if (block_widgets::delete_button(deps.textures, "##delete", "", "delete_entry").clicked) removal = i;
  ImGui::PopID();
}

void draw_entry_list(AppContext& ctx, core::ObjectLayer& layer, const std::vector<std::string>& sizes,
                     const Texts& t, const ObjectEditorDeps& deps, LayerEditors& editors, FrameRequests& req) {
  const float total = loaded_weight_total(layer);
  const bool single = layer.schematics.size() < 2;
  std::optional<size_t> removal;
  for (size_t i = 0; i < layer.schematics.size(); ++i) {
    draw_entry_row(layer, i, i < sizes.size() ? sizes[i] : std::string(), total, single, t, deps,
                   editors.object_selected_entry, req, removal);
  }
  if (req.weights_changed) {
    req.changed = true;
    ctx.layers_changed = true;
  }
  if (!removal) return;
  const size_t k = *removal;
  layer.schematics.erase(layer.schematics.begin() + static_cast<std::ptrdiff_t>(k));
  req.changed = true;
  req.weights_changed = true;
  std::optional<uint64_t>& sel = editors.object_selected_entry;
  if (sel == k) {
    sel.reset();
  } else if (sel && *sel > k) {
    --*sel;
  }
}

void draw_selected_entry(core::ObjectLayer& layer, size_t s, const Texts& t, FrameRequests& req) {
  ImGui::Separator();
  if (layer.schematics.size() >= 2) {
    ImGui::TextUnformatted(t.origin_y_all.c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80.0f);
    int common = common_anchor_y(layer);
    if (widgets::named_item(ImGui::DragInt("##anchor_y_all", &common, 1.0f), "anchor_y_all")) {
      for (core::SchematicEntry& e : layer.schematics) {
        if (e.schematic) edit_anchor(e, [&](std::array<int32_t, 3>& o) { o[1] = common; });
      }
      req.anchor_changed = true;
    }
  }
  core::SchematicEntry& entry = layer.schematics[s];
  ImGui::TextUnformatted(t.origin.c_str());
  std::array<int32_t, 3> anchor = entry.schematic->origin;
  bool moved = anchor_field("X", "##anchor_x", anchor[0]);
  ImGui::SameLine();
  moved |= anchor_field("Y", "##anchor_y", anchor[1]);
  ImGui::SameLine();
  moved |= anchor_field("Z", "##anchor_z", anchor[2]);
  if (moved) {
    edit_anchor(entry, [&](std::array<int32_t, 3>& o) { o = anchor; });
    req.anchor_changed = true;
  }
  if (!entry.schematic->trunk_base()) return;
  core::TrunkVariation& trunk = entry.trunk_variation;
  req.changed |= widgets::named_item(ImGui::Checkbox(t.trunk.c_str(), &trunk.enabled), t.trunk);
  hover_text(t.trunk_tip);
  if (!trunk.enabled) return;
  ImGui::SameLine();
  ImGui::SetNextItemWidth(80.0f);
  int extra = trunk.max_extra;
  if (widgets::named_item(ImGui::DragInt("##trunk_max", &extra, 0.1f, 1, 64, "%d", ImGuiSliderFlags_AlwaysClamp),
                          "trunk_max")) {
    trunk.max_extra = static_cast<uint8_t>(std::clamp(extra, 1, 64));
    req.changed = true;
  }
  hover_text(t.trunk_max);
}

// The form: settings, the list and the selected entry need the writable layer (`layer`); the
// heading and the import row are drawn in every frame.
void draw_form(AppContext& ctx, core::ObjectLayer* layer, const std::vector<std::string>& sizes, const Texts& t,
               const ObjectEditorDeps& deps, LayerEditors& editors, FrameRequests& req) {
  if (layer) draw_settings(*layer, t, req);
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  ImGui::TextUnformatted(t.schematics.c_str());
  if (layer) draw_entry_list(ctx, *layer, sizes, t, deps, editors, req);
  if (widgets::named_item(ImGui::Button(t.import.c_str()), t.import)) req.import = true;
  ImGui::SameLine();
  if (widgets::named_item(ImGui::Button(t.library.c_str()), t.library)) req.library = true;
  if (layer && is_loaded(*layer, editors.object_selected_entry)) {
    draw_selected_entry(*layer, static_cast<size_t>(*editors.object_selected_entry), t, req);
  }
}

// ---- the preview pane -----------------------------------------------------------------------------

void draw_preview_pane(AppContext& ctx, const core::SchematicEntry& entry, LayerEditors& editors,
                       const ObjectEditorDeps& deps, FrameRequests& req) {
  const float size = std::clamp(ImGui::GetContentRegionAvail().x, 160.0f, 560.0f);
  const std::optional<preview_widget::TrunkVariant> variant = preview_widget::trunk_cycle(deps.host, entry);
  const core::Schematic& shown = variant ? variant->schematic : *entry.schematic;
  const uint8_t extra = variant ? variant->extra : 0;
  const std::optional<preview_widget::OrbitFrame> frame = preview_widget::draw_orbit_preview(
      ctx.keymap, deps.input, deps.gpu, shown, size,
      {editors.orbit_yaw, editors.orbit_pitch, editors.orbit_distance, editors.orbit_pan}, true);
  if (!frame || !deps.gpu) return;
  const ViewResponse& r = frame->response;
  if (!r.hovered || !ImGui::IsMousePosValid()) return;
  const ImVec2 p = ImGui::GetIO().MousePos;
  const float w = std::max(r.max.x - r.min.x, 1.0f), h = std::max(r.max.y - r.min.y, 1.0f);
  const std::array<float, 2> ndc{2.0f * (p.x - r.min.x) / w - 1.0f, 1.0f - 2.0f * (p.y - r.min.y) / h};
  const layer_preview::OrbitView view{frame->target, editors.orbit_yaw, editors.orbit_pitch, editors.orbit_distance,
                                      1.0f};
  const std::optional<layer_preview::VoxelHit> hit = deps.gpu->pick_voxel(shown, ndc, view);
  if (!hit) return;
  if (hit->palette_index < shown.palette.size()) {
    const std::string& block = shown.palette[hit->palette_index];
    const std::string id = block.substr(0, block.find('['));
    ImGui::SetTooltip("%s", id.c_str());
  }
  if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    req.anchor_pick = std::array<int32_t, 3>{
        hit->pos[0], stored_anchor_y(hit->pos[1], entry.schematic->trunk_base(), extra), hit->pos[2]};
  }
}

// ---- after the window -----------------------------------------------------------------------------

core::ObjectLayer* library_layer(const layers_editors::LibraryEntry& library) {
  return library.layer ? std::get_if<core::ObjectLayer>(&library.layer->kind) : nullptr;
}

// The object layer a target names, for writing: the library entry, or a project layer only while
// the context holds the project alone.
core::ObjectLayer* writable_layer(AppContext& ctx, const LayerEditTarget& target,
                                  const layers_editors::LibraryEntry& library) {
  const auto* project = std::get_if<edit_target::Project>(&target);
  if (!project) return library_layer(library);
  core::TerrainProject* p = ctx.project_mut();
  if (!p || project->index >= p->object_layers.size()) return nullptr;
  return &p->object_layers[project->index];
}

void apply_requests(AppContext& ctx, LayerEditors& editors, const LayerEditTarget& target,
                    const layers_editors::LibraryEntry& library, FrameRequests& req) {
  if (req.new_selection && *req.new_selection != editors.object_selected_entry) {
    editors.orbit_distance = 0.0f;
    editors.object_selected_entry = *req.new_selection;
  }
  if (req.import) editors.schematic_import = target;
  if (req.anchor_pick) {
    core::ObjectLayer* layer = writable_layer(ctx, target, library);
    if (layer && is_loaded(*layer, editors.object_selected_entry)) {
      edit_anchor(layer->schematics[*editors.object_selected_entry],
                  [&](std::array<int32_t, 3>& o) { o = *req.anchor_pick; });
      req.anchor_changed = true;
    }
  }
  if (req.anchor_changed || req.weights_changed) ctx.layers_changed = true;
  // A library layer's change is marked on its entry, which the library writes back to its file.
  if (req.anchor_changed || req.changed) {
    if (std::holds_alternative<edit_target::Project>(target)) {
      ctx.dirty = true;
    } else if (library.changed) {
      *library.changed = true;
    }
  }
}

}  // namespace

// ---- pure helpers ---------------------------------------------------------------------------------

const core::ObjectLayer* resolve_layer(const AppContext& ctx, const LayerEditTarget& target,
                                       const layers_editors::LibraryEntry& library) {
  const auto* project = std::get_if<edit_target::Project>(&target);
  if (!project) return library_layer(library);
  if (!ctx.project || project->index >= ctx.project->object_layers.size()) return nullptr;
  return &ctx.project->object_layers[project->index];
}

int32_t stored_anchor_y(int32_t y, std::optional<uint16_t> trunk_base, uint8_t extra) {
  if (!trunk_base) return y;
  const int32_t b = *trunk_base;
  if (y > b + extra) return y - extra;
  return std::min(y, b);
}

int32_t common_anchor_y(const core::ObjectLayer& layer) {
  std::optional<int32_t> first;
  for (const core::SchematicEntry& e : layer.schematics) {
    if (!e.schematic) continue;
    if (!first) {
      first = e.schematic->origin[1];
    } else if (*first != e.schematic->origin[1]) {
      return 0;
    }
  }
  return first.value_or(0);
}

float loaded_weight_total(const core::ObjectLayer& layer) {
  float total = 0.0f;
  for (const core::SchematicEntry& e : layer.schematics) {
    if (e.schematic) total += std::max(e.weight, 0.0f);
  }
  return total;
}

std::string weight_share(const core::ObjectLayer& layer, size_t entry, float total) {
  if (entry >= layer.schematics.size() || !layer.schematics[entry].schematic || !(total > 0.0f)) return {};
  const float percent = std::max(layer.schematics[entry].weight, 0.0f) / total * 100.0f;
  char text[32];
  std::snprintf(text, sizeof text, "%.0f%%", static_cast<double>(percent));
  return text;
}

// ---- the window -----------------------------------------------------------------------------------

ObjectEditorOutcome draw_object_editor_dialog(AppContext& ctx, LayerEditors& editors, const ObjectEditorDeps& deps) {
  ObjectEditorOutcome out;
  if (!editors.object_editor) return out;
  const LayerEditTarget target = *editors.object_editor;
  const core::ObjectLayer* read = resolve_layer(ctx, target, deps.library);
  if (!read) {
    editors.object_editor.reset();
    return out;
  }
  const Texts t = texts(ctx.locale);
  const std::vector<std::string> sizes = size_texts(ctx.locale, *read);
  FrameRequests req;

  const ImGuiViewport* screen = ImGui::GetMainViewport();
  const ImVec2 centre(screen->WorkPos.x + screen->WorkSize.x * 0.5f, screen->WorkPos.y + screen->WorkSize.y * 0.5f);
  ImGui::SetNextWindowSize(ImVec2(900.0f, 450.0f), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(centre.x - 450.0f, centre.y - 225.0f), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f),
                                      ImVec2(FLT_MAX, std::max(screen->WorkSize.y - 80.0f, 200.0f)));
  bool open = true;
  if (ImGui::Begin(t.title.c_str(), &open)) {
    const bool has_preview = is_loaded(*read, editors.object_selected_entry);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float W = std::max(avail.x, 1.0f), H = std::max(avail.y, 1.0f);
    const float left = has_preview ? preview_split_left(deps.split, W, kMinForm, kMinPreview) : W;
    core::ObjectLayer* layer = writable_layer(ctx, target, deps.library);
    ImGui::BeginChild("##object_form", ImVec2(left, H), false);
    draw_form(ctx, layer, sizes, t, deps, editors, req);
    ImGui::EndChild();
    if (has_preview) {
      // The split's divider keeps the share within 20–80 %; this editor keeps at least 25 %.
      draw_preview_split(
          deps.split,
          [&](float, float) {
            // A removal in the form may have taken the selected entry away this frame.
            const core::ObjectLayer* now = resolve_layer(ctx, target, deps.library);
            if (now && is_loaded(*now, editors.object_selected_entry)) {
              draw_preview_pane(ctx, now->schematics[*editors.object_selected_entry], editors, deps, req);
            }
          },
          W, H, left);
      deps.split = std::max(deps.split, kMinShare);
    }
  }
  ImGui::End();

  apply_requests(ctx, editors, target, deps.library, req);
  out.library_requested = req.library;
  if (!open) {
    editors.object_editor.reset();
    out.closed = true;
  }
  return out;
}

}  // namespace quarrend::app::object_editor
