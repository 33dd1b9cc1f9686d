// Sections: drag codes and reordering, the item builders, the shared header and list row, then
// the nine sections.
#include "app/panels/layers_panel/tab/sections.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "app/panels/layers_panel/ops/layer_ops.hpp"
#include "app/panels/layers_panel/layer_selection.hpp"
#include "app/map_tools/tools/tool_and_layer.hpp"
#include "app/kit/widgets/layer_icons.hpp"
#include "app/panels/layers_panel/tab/layer_menus.hpp"
#include "app/panels/layers_panel/tab/tile_grid.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/icon_buttons.hpp"
#include "core/layers/annotations.hpp"

namespace quarrend::app::layers_panel {
namespace {

using core::LayerKind;

constexpr float kSwatch = 14.0f;  // points
constexpr float kButton = 20.0f;  // points: icon buttons and the blanks that stand in for them
constexpr float kMargin = 10.0f;  // points right of the right-aligned groups
constexpr float kAfterSection = 10.0f;

ImU32 rgb_u32(core::Rgb c) { return IM_COL32(c[0], c[1], c[2], 255); }

// ---- a flag of the display state ----------------------------------------------------------------

// One eye or solo flag: an entry of a per-layer list or a single flag (liquids).
struct FlagRef {
  std::vector<bool>* list = nullptr;
  uint64_t index = 0;
  bool* single = nullptr;
  bool exists() const { return single != nullptr || (list != nullptr && index < list->size()); }
  // A missing entry reads `missing`.
  bool get(bool missing) const {
    if (single) return *single;
    return exists() ? static_cast<bool>((*list)[index]) : missing;
  }
  void set(bool on) const {
    if (single) {
      *single = on;
    } else if (exists()) {
      (*list)[index] = on;
    }
  }
};

// The solo switch turns visibility on with it; turning it off leaves visibility.
void click_solo(const FlagRef& solo, const FlagRef& eye) {
  const bool now = !solo.get(false);
  solo.set(now);
  if (now) eye.set(true);
}

// ---- the right-aligned group --------------------------------------------------------------------

// Places the cursor so that `slots` 20-point items and the margin end at the right edge.
// Where a row's right-aligned group of `slots` icon buttons starts.
float right_group_left(size_t slots) {
  const float s = widgets::px_per_point();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  const float width = static_cast<float>(slots) * kButton * s + static_cast<float>(slots - 1) * spacing;
  return right - kMargin * s - width;
}
void start_right_group(float row_y, size_t slots) { ImGui::SetCursorScreenPos(ImVec2(right_group_left(slots), row_y)); }
void blank() {
  const float s = widgets::px_per_point();
  ImGui::Dummy(ImVec2(kButton * s, kButton * s));
}

// ---- the header ---------------------------------------------------------------------------------

struct HeaderSpec {
  std::string_view title;
  bool* visible = nullptr;
  bool* solo = nullptr;
  std::optional<uint8_t> library;  // the library category code, none without library button
  bool blanks = false;             // the two blanks over the rows' edit and delete buttons
};

void draw_header(LayersTab& tab, const HeaderSpec& h) {
  const float s = widgets::px_per_point();
  const core::localization::Locale& locale = tab.ctx.locale;
  ImGui::PushID("header");
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(kSwatch * s, kSwatch * s));
  ImGui::SameLine();
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, start.y + (kButton * s - ImGui::GetTextLineHeight()) * 0.5f));
  widgets::section_header(h.title);
  const size_t slots = (h.library ? 1 : 0) + 2 + (h.blanks ? 2 : 0);
  start_right_group(start.y, slots);
  bool open_library = false;
  if (h.library) {
    open_library = layers::library_icon(tab.textures, locale.get("layer.from_library")).clicked;
    ImGui::SameLine();
  }
  const bool eye = layers::eye_icon(tab.textures, *h.visible, locale.get("layer.visible")).clicked;
  ImGui::SameLine();
  const bool solo = layers::solo_icon(tab.textures, *h.solo, locale.get("layer.only_tooltip")).clicked;
  if (h.blanks) {
    ImGui::SameLine();
    blank();
    ImGui::SameLine();
    blank();
  }
  if (solo) click_solo(FlagRef{.single = h.solo}, FlagRef{.single = h.visible});
  if (eye) *h.visible = !*h.visible;
  // The last switch or blank ended the line: the cursor stands under the header.
  ImGui::PopID();
  if (open_library && tab.open_layer_library) tab.open_layer_library(*h.library);
}

// ---- the list row -------------------------------------------------------------------------------

struct RowSpec {
  ActiveLayer layer;
  std::string_view name;
  core::Rgb color{};
  uint64_t position = 0;  // in the order list, filtered rows counted
  FlagRef eye, solo;
  bool editable = false;   // edit button and double click
  bool deletable = false;  // delete button (else a blank)
  bool row_menu = false;   // the context menu opens anywhere on the row, not only on the name
  std::optional<uint8_t> drag_code;
  std::string_view drop_literal;  // "dnd_mat", "dnd_bio", "dnd_stack"
  std::optional<std::string> extra;  // weak text after the name
};

struct RowEvents {
  bool select = false;
  bool open = false;
  bool menu = false;
  bool remove = false;
  std::optional<uint64_t> dropped_from;
};

void drag_source(const RowSpec& row, bool& dragging) {
  if (!row.drag_code || !ImGui::BeginDragDropSource()) return;
  const LayerDragPayload payload{*row.drag_code, row.position};
  ImGui::SetDragDropPayload(drag_payload_type(*row.drag_code).c_str(), &payload, sizeof payload);
  ImGui::TextUnformatted(row.name.data(), row.name.data() + row.name.size());
  ImGui::EndDragDropSource();
  dragging = true;
}

RowEvents draw_row(LayersTab& tab, const RowSpec& row) {
  const float s = widgets::px_per_point();
  const core::localization::Locale& locale = tab.ctx.locale;
  const theme::ThemeTokens t = theme::tk();
  const theme::Style style = theme::style_for(theme::variant_of(ImGui::GetStyle()));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  RowEvents ev;

  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float h = kButton * s;
  const ImVec2 end(start.x + width, start.y + h);
  // A row scrolled out of view only keeps its place: hundreds of rows cost nothing to skip.
  if (!ImGui::IsRectVisible(start, end)) {
    ImGui::Dummy(ImVec2(width, h));
    return ev;
  }
  const bool selected = std::find(tab.panel.layer_selection.begin(), tab.panel.layer_selection.end(), row.layer) !=
                        tab.panel.layer_selection.end();
  if (selected) {
    dl->AddRectFilled(start, end, t.accent_tint.u32());
  } else if (row.position % 2 == 1) {
    dl->AddRectFilled(start, end, style.faint_bg.u32());
  }

  // The whole row senses clicks and drags; the controls drawn on it take their own clicks.
  ImGui::InvisibleButton("##row", ImVec2(width, h),
                         ImGuiButtonFlags_MouseButtonLeft | static_cast<int>(ImGuiButtonFlags_AllowItemOverlap));
  ImGui::SetItemAllowOverlap();
  const bool row_hovered = ImGui::IsItemHovered();
  bool dragging = false;
  drag_source(row, dragging);
  const ImVec2 next = ImGui::GetCursorScreenPos();
  if (row.row_menu && row_hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ev.menu = true;

  // Swatch, name and the schematic count.
  const ImVec2 sw(start.x, start.y + (h - kSwatch * s) * 0.5f);
  dl->AddRectFilled(sw, ImVec2(sw.x + kSwatch * s, sw.y + kSwatch * s), rgb_u32(row.color), 2.0f * s);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  ImGui::SetCursorScreenPos(ImVec2(start.x + kSwatch * s + spacing, start.y + (h - ImGui::GetTextLineHeight()) * 0.5f));
  const bool active = tab.tools.active_layer == row.layer;
  const std::string name(row.name);
  // The name and its count stop short of the icons: in a narrow column a long name is cut, and
  // never lies under the eye switch, where it would take the switch's clicks.
  constexpr size_t kRightSlots = 4;
  const float text_right = std::max(right_group_left(kRightSlots) - spacing, ImGui::GetCursorScreenPos().x + 1.0f);
  const float name_width =
      std::min(ImGui::CalcTextSize(name.c_str()).x, text_right - ImGui::GetCursorScreenPos().x);
  ev.select = widgets::toggle_label(active, name, name_width);
  const widgets::Response name_r = widgets::named(widgets::last_item(), name);
  drag_source(row, dragging);
  if (name_r.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && row.editable) ev.open = true;
  if (name_r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ev.menu = true;
  if (row.extra) {
    ImGui::SameLine();
    ImGui::PushClipRect(start, ImVec2(text_right, end.y), true);
    ImGui::PushStyleColor(ImGuiCol_Text, style.weak_text.vec4());
    ImGui::TextUnformatted(row.extra->c_str());
    ImGui::PopStyleColor();
    ImGui::PopClipRect();
    widgets::named(widgets::last_item(), *row.extra);
  }

  // Eye, solo, edit, delete, margin.
  start_right_group(start.y, kRightSlots);
  const bool eye = layers::eye_icon(tab.textures, row.eye.get(true), locale.get("layer.visible")).clicked;
  ImGui::SameLine();
  const bool solo = layers::solo_icon(tab.textures, row.solo.get(false), locale.get("layer.only_tooltip")).clicked;
  ImGui::SameLine();
  if (row.editable) {
    const std::string edit = locale.get("layer.edit").str();
    widgets::Response r = widgets::icon_button(layers::layer_icon(tab.textures, layers::LayerIcon::Edit), "##edit");
    if (r.hovered) ImGui::SetTooltip("%s", edit.c_str());
    ev.open = widgets::named(r, edit).clicked || ev.open;
  } else {
    blank();
  }
  ImGui::SameLine();
  if (row.deletable) {
    const std::string del = locale.get("layer.delete").str();
    widgets::Response r = widgets::icon_button(layers::layer_icon(tab.textures, layers::LayerIcon::Delete), "##delete");
    if (r.hovered) ImGui::SetTooltip("%s", del.c_str());
    ev.remove = widgets::named(r, del).clicked;
  } else {
    blank();
  }
  if (solo) click_solo(row.solo, row.eye);
  if (eye) row.eye.set(!row.eye.get(true));

  // Dragging and dropping.
  if (dragging) dl->AddRectFilled(start, end, t.accent_tint.u32());
  if (row.drag_code) {
    ImGui::PushID(row.drop_literal.data(), row.drop_literal.data() + row.drop_literal.size());
    ImGui::PushID(static_cast<int>(row.position));
    const ImGuiID drop_id = ImGui::GetID("##drop");
    ImGui::PopID();
    ImGui::PopID();
    if (ImGui::BeginDragDropTargetCustom(ImRect(start, end), drop_id)) {
      const std::string type = drag_payload_type(*row.drag_code);
      const ImGuiPayload* p = ImGui::AcceptDragDropPayload(
          type.c_str(), ImGuiDragDropFlags_AcceptBeforeDelivery | ImGuiDragDropFlags_AcceptNoDrawDefaultRect);
      if (p && p->DataSize == static_cast<int>(sizeof(LayerDragPayload))) {
        LayerDragPayload d;
        std::memcpy(&d, p->Data, sizeof d);
        if (d.kind == *row.drag_code && d.position != row.position) {
          dl->AddLine(start, ImVec2(end.x, start.y), IM_COL32(0, 255, 0, 255), 2.0f * s);
          if (p->IsDelivery()) ev.dropped_from = d.position;
        }
      }
      ImGui::EndDragDropTarget();
    }
  }
  ImGui::SetCursorScreenPos(next);
  return ev;
}

// ---- what each section lists --------------------------------------------------------------------

// A section with definitions: its lists and how its rows behave.
struct SectionSpec {
  PanelCategory category = PanelCategory::Materials;
  std::string_view title_key, add_key;
  uint8_t library = 0;
  uint8_t drag_code = 0;
  std::string_view drop_literal;
  size_t limit = 0;
  render::LayerGroupState* flags = nullptr;
  std::vector<uint64_t> core::ProjectDefinitions::*order = nullptr;
  size_t count = 0;
  // Definition i's row: its layer, name and colour; the weak text after its name.
  std::function<ActiveLayer(uint64_t)> layer;
  std::function<std::string_view(uint64_t)> name;
  std::function<core::Rgb(uint64_t)> color;
  std::function<std::optional<std::string>(uint64_t)> extra;
  bool plane = false;  // materials and biomes: index 0 cannot be deleted, menu on the whole row
  std::function<void()> add;
  std::vector<GridItem> items;
};

void handle_events(LayersTab& tab, const ActiveLayer& layer, const RowEvents& ev, DeleteRequest& del) {
  if (ev.select) layers::click_layer(tab.panel, tab.tools, ImGui::GetIO().KeyCtrl, layer);
  if (ev.open) open_layer_editor(tab.editors, layer);
  if (ev.remove) del = std::vector<ActiveLayer>{layer};
  if (ev.menu) ImGui::OpenPopup("layer_menu");
  if (ImGui::BeginPopup("layer_menu")) {
    layer_context_menu(tab, layer, del);
    ImGui::EndPopup();
  }
}

// A drop moves the dragged row; it needs the project alone.
void reorder(LayersTab& tab, std::vector<uint64_t> core::ProjectDefinitions::*order, uint64_t from, uint64_t to) {
  core::TerrainProject* p = tab.ctx.project_mut();
  if (!p) {
    tab.ctx.set_status(tab.ctx.locale.get("status.project_busy").str());
    return;
  }
  move_in_order((*p).*order, from, to);
}

void draw_section(LayersTab& tab, SectionSpec& sec, const std::optional<std::string>& filter, DeleteRequest& del) {
  const core::localization::Locale& locale = tab.ctx.locale;
  const bool grid = tab.panel.layer_view_grid;
  ImGui::PushID(static_cast<int>(sec.category));
  const std::string title = locale.get(sec.title_key).str();
  draw_header(tab, {title, &sec.flags->visible, &sec.flags->isolate, sec.library, !grid});
  const bool room = sec.count < sec.limit;
  const std::string add = locale.get(sec.add_key).str();
  if (grid) {
    if (draw_grid(tab, sec.items, del, room ? std::optional<std::string_view>(add) : std::nullopt)) sec.add();
  } else {
    // A copy: a drop changes the project's list while later rows are still drawn.
    const std::vector<uint64_t> order = (*tab.ctx.project).*sec.order;
    for (uint64_t p = 0; p < order.size(); ++p) {
      const uint64_t i = order[p];
      if (i >= sec.count) continue;
      const std::string_view name = sec.name(i);
      if (!passes_filter(name, filter)) continue;
      RowSpec row;
      row.layer = sec.layer(i);
      row.name = name;
      row.color = sec.color(i);
      row.position = p;
      row.eye = FlagRef{&sec.flags->eye, i};
      row.solo = FlagRef{&sec.flags->only, i};
      row.editable = true;
      row.deletable = !(sec.plane && i == 0);
      row.row_menu = sec.plane;
      row.drag_code = sec.drag_code;
      row.drop_literal = sec.drop_literal;
      if (sec.extra) row.extra = sec.extra(i);
      ImGui::PushID(static_cast<int>(i));
      const RowEvents ev = draw_row(tab, row);
      handle_events(tab, row.layer, ev, del);
      ImGui::PopID();
      if (ev.dropped_from) reorder(tab, sec.order, *ev.dropped_from, p);
    }
    if (room && widgets::named_item(ImGui::Button(add.c_str()), add)) sec.add();
  }
  ImGui::Dummy(ImVec2(0.0f, kAfterSection * widgets::px_per_point()));
  ImGui::PopID();
}

template <class T>
void fill_defs(SectionSpec& sec, const std::vector<T>& defs) {
  sec.count = defs.size();
  sec.name = [&defs](uint64_t i) { return std::string_view(defs[i].name); };
  sec.color = [&defs](uint64_t i) { return defs[i].color; };
}

template <class T>
std::vector<GridItem> items_of(const std::vector<T>& defs, const std::vector<uint64_t>& order,
                               const std::vector<bool>& eyes, const std::optional<std::string>& filter,
                               const std::function<ActiveLayer(uint64_t)>& layer) {
  std::vector<GridItem> out;
  for (const uint64_t i : order) {
    if (i >= defs.size() || !passes_filter(defs[i].name, filter)) continue;
    out.push_back({layer(i), defs[i].name, defs[i].color, i < eyes.size() && !eyes[i]});
  }
  return out;
}

// The stacked kind's definitions, order and library code.
template <class F>
void with_kind(const core::ProjectDefinitions& p, LayerKind kind, F&& f) {
  switch (kind) {
    case LayerKind::GroundCover: f(p.ground_covers, &core::ProjectDefinitions::cover_order); return;
    case LayerKind::Object: f(p.object_layers, &core::ProjectDefinitions::object_order); return;
    case LayerKind::Resource: f(p.resource_layers, &core::ProjectDefinitions::resource_order); return;
    case LayerKind::Feature: f(p.feature_layers, &core::ProjectDefinitions::feature_order); return;
    case LayerKind::Combined: f(p.combined_layers, &core::ProjectDefinitions::combined_order); return;
    case LayerKind::Annotation: return;
  }
}

struct KindText {
  PanelCategory category;
  std::string_view title, add;
  uint8_t library;
};
KindText kind_text(LayerKind kind) {
  switch (kind) {
    case LayerKind::GroundCover:
      return {PanelCategory::GroundCovers, "layer.ground_covers", "layer.add_ground_cover", 1};
    case LayerKind::Object: return {PanelCategory::Objects, "layer.objects", "layer.add_object_layer", 3};
    case LayerKind::Resource: return {PanelCategory::Resources, "layer.resources", "layer.add_resource_layer", 4};
    case LayerKind::Feature: return {PanelCategory::Features, "layer.features", "layer.add_feature_layer", 5};
    case LayerKind::Combined: return {PanelCategory::Combined, "layer.combined", "layer.add_combined_layer", 6};
    case LayerKind::Annotation: break;
  }
  return {PanelCategory::Annotations, "layer.annotations", "", 0};
}

// The loaded / total count after an object layer's name.
std::string schem_count(const core::localization::Locale& locale, const core::ObjectLayer& layer) {
  const auto loaded = static_cast<uint64_t>(std::count_if(layer.schematics.begin(), layer.schematics.end(),
                                                          [](const core::SchematicEntry& e) { return e.schematic != nullptr; }));
  const std::string a = std::to_string(loaded), b = std::to_string(layer.schematics.size());
  return locale.getf("layer.schem_count", {a, b});
}

}  // namespace

// ---- drag codes and reordering --------------------------------------------------------------------

uint8_t stack_drag_code(LayerKind kind) { return static_cast<uint8_t>(core::index_of(kind)); }

std::string drag_payload_type(uint8_t kind) { return "layer_row_" + std::to_string(kind); }

bool move_in_order(std::vector<uint64_t>& order, uint64_t from, uint64_t to) {
  if (from == to || from >= order.size() || to >= order.size()) return false;
  const uint64_t moved = order[from];
  order.erase(order.begin() + static_cast<ptrdiff_t>(from));
  order.insert(order.begin() + static_cast<ptrdiff_t>(to), moved);
  return true;
}

// ---- item builders ------------------------------------------------------------------------------

std::vector<GridItem> liquid_items(const render::LayerDisplayState& display, const core::localization::Locale& locale,
                                   const std::optional<std::string>& filter) {
  std::vector<GridItem> out;
  const std::array<std::pair<std::string, core::Rgb>, 2> rows = {
      {{locale.get("layer.water").str(), layers::kWaterColor}, {locale.get("layer.lava").str(), layers::kLavaColor}}};
  for (uint8_t id = 0; id < 2; ++id) {
    if (!passes_filter(rows[id].first, filter)) continue;
    const bool eye = id == 0 ? display.water_eye : display.lava_eye;
    out.push_back({active::Liquid{id}, rows[id].first, rows[id].second, !eye});
  }
  return out;
}

std::vector<GridItem> material_items(const core::ProjectDefinitions& project, const render::LayerDisplayState& display,
                                     const std::optional<std::string>& filter) {
  return items_of(project.materials, project.material_order, display.materials.eye, filter,
                  [](uint64_t i) -> ActiveLayer { return active::Material{i}; });
}

std::vector<GridItem> biome_items(const core::ProjectDefinitions& project, const render::LayerDisplayState& display,
                                  const std::optional<std::string>& filter) {
  return items_of(project.biome_defs, project.biome_order, display.biomes.eye, filter,
                  [](uint64_t i) -> ActiveLayer { return active::Biome{i}; });
}

std::vector<GridItem> stack_items(const core::ProjectDefinitions& project, const render::LayerDisplayState& display,
                                  LayerKind kind, const std::optional<std::string>& filter) {
  std::vector<GridItem> out;
  const std::vector<bool>& eyes = display.kinds[core::index_of(kind)].eye;
  with_kind(project, kind, [&](const auto& defs, auto order) {
    out = items_of(defs, project.*order, eyes, filter,
                   [kind](uint64_t i) -> ActiveLayer { return active::Stack{kind, i + 1}; });
  });
  return out;
}

core::Rgb annotation_color(uint64_t type) {
  if (type >= core::ANNOTATION_PALETTE.size()) return {220, 60, 50};
  return core::ANNOTATION_PALETTE[type].color;
}

// ---- the sections -------------------------------------------------------------------------------

void draw_liquids_section(LayersTab& tab, const std::optional<std::string>& filter, DeleteRequest& del) {
  const core::localization::Locale& locale = tab.ctx.locale;
  render::LayerDisplayState& d = tab.panel.layer_display;
  const bool grid = tab.panel.layer_view_grid;
  ImGui::PushID(static_cast<int>(PanelCategory::Liquids));
  const std::string title = locale.get("layer.liquids").str();
  draw_header(tab, {title, &d.liquids_visible, &d.liquids_isolate, std::nullopt, !grid});
  if (grid) {
    const std::vector<GridItem> items = liquid_items(d, locale, filter);
    draw_grid(tab, items, del, std::nullopt);
  } else {
    const std::array<std::string, 2> names = {locale.get("layer.water").str(), locale.get("layer.lava").str()};
    for (uint8_t id = 0; id < 2; ++id) {
      if (!passes_filter(names[id], filter)) continue;
      RowSpec row;
      row.layer = active::Liquid{id};
      row.name = names[id];
      row.color = id == 0 ? layers::kWaterColor : layers::kLavaColor;
      row.position = id;
      row.eye = FlagRef{.single = id == 0 ? &d.water_eye : &d.lava_eye};
      row.solo = FlagRef{.single = id == 0 ? &d.water_only : &d.lava_only};
      ImGui::PushID(id);
      const RowEvents ev = draw_row(tab, row);
      handle_events(tab, row.layer, ev, del);
      ImGui::PopID();
    }
  }
  ImGui::Dummy(ImVec2(0.0f, kAfterSection * widgets::px_per_point()));
  ImGui::PopID();
}

void draw_materials_section(LayersTab& tab, const std::optional<std::string>& filter, DeleteRequest& del) {
  const core::ProjectDefinitions& p = *tab.ctx.project;
  SectionSpec sec;
  sec.category = PanelCategory::Materials;
  sec.title_key = "layer.materials";
  sec.add_key = "layer.add_material";
  sec.library = 0;
  sec.drag_code = kMaterialDragCode;
  sec.drop_literal = "dnd_mat";
  sec.limit = layers::kMaxPlaneLayers;
  sec.flags = &tab.panel.layer_display.materials;
  sec.order = &core::ProjectDefinitions::material_order;
  sec.plane = true;
  sec.layer = [](uint64_t i) -> ActiveLayer { return active::Material{i}; };
  fill_defs(sec, p.materials);
  sec.add = [&tab] { layers::add_material(tab.ops()); };
  if (tab.panel.layer_view_grid) sec.items = material_items(p, tab.panel.layer_display, filter);
  draw_section(tab, sec, filter, del);
}

void draw_biomes_section(LayersTab& tab, const std::optional<std::string>& filter, DeleteRequest& del) {
  const core::ProjectDefinitions& p = *tab.ctx.project;
  SectionSpec sec;
  sec.category = PanelCategory::Biomes;
  sec.title_key = "layer.biomes";
  sec.add_key = "layer.add_biome";
  sec.library = 2;
  sec.drag_code = kBiomeDragCode;
  sec.drop_literal = "dnd_bio";
  sec.limit = layers::kMaxPlaneLayers;
  sec.flags = &tab.panel.layer_display.biomes;
  sec.order = &core::ProjectDefinitions::biome_order;
  sec.plane = true;
  sec.layer = [](uint64_t i) -> ActiveLayer { return active::Biome{i}; };
  fill_defs(sec, p.biome_defs);
  sec.add = [&tab] { layers::add_biome(tab.ops()); };
  if (tab.panel.layer_view_grid) sec.items = biome_items(p, tab.panel.layer_display, filter);
  draw_section(tab, sec, filter, del);
}

void draw_stack_section(LayersTab& tab, LayerKind kind, const std::optional<std::string>& filter, DeleteRequest& del) {
  if (kind == LayerKind::Annotation) return;
  const core::ProjectDefinitions& p = *tab.ctx.project;
  const KindText text = kind_text(kind);
  SectionSpec sec;
  sec.category = text.category;
  sec.title_key = text.title;
  sec.add_key = text.add;
  sec.library = text.library;
  sec.drag_code = stack_drag_code(kind);
  sec.drop_literal = "dnd_stack";
  sec.limit = layers::kMaxStackLayers;
  sec.flags = &tab.panel.layer_display.kinds[core::index_of(kind)];
  sec.layer = [kind](uint64_t i) -> ActiveLayer { return active::Stack{kind, i + 1}; };
  with_kind(p, kind, [&](const auto& defs, auto order) {
    fill_defs(sec, defs);
    sec.order = order;
  });
  if (kind == LayerKind::Object) {
    const core::localization::Locale& locale = tab.ctx.locale;
    sec.extra = [&p, &locale](uint64_t i) -> std::optional<std::string> {
      return schem_count(locale, p.object_layers[i]);
    };
  }
  sec.add = [&tab, kind] { layers::add_stack_layer(tab.ops(), kind); };
  if (tab.panel.layer_view_grid) sec.items = stack_items(p, tab.panel.layer_display, kind, filter);
  // The stacked kinds' drop targets also carry the kind, so that their ids never meet.
  ImGui::PushID(static_cast<int>(core::index_of(kind)));
  draw_section(tab, sec, filter, del);
  ImGui::PopID();
}

void draw_annotation_row(LayersTab& tab, std::string_view visible_text, std::string_view only_text) {
  const float s = widgets::px_per_point();
  const core::localization::Locale& locale = tab.ctx.locale;
  render::LayerGroupState& g = tab.panel.layer_display.kinds[core::index_of(LayerKind::Annotation)];
  const uint64_t type = tab.ctx.options.annotation_color;
  const core::Rgb color = annotation_color(type);
  const bool current = tab.tools.tool == Tool::Annotation;
  const std::string title = locale.get("layer.annotations").str();
  bool pick = false;
  ImGui::PushID(static_cast<int>(PanelCategory::Annotations));
  if (tab.panel.layer_view_grid) {
    draw_header(tab, {title, &g.visible, &g.isolate, std::nullopt, false});
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3.0f * s, 3.0f * s));
    TileLook look;
    look.name = title;
    look.fill = color;
    look.contrast = color;
    look.selected = current;
    look.hidden = !g.visible;
    pick = layer_tile(look).response.clicked;
    ImGui::PopStyleVar();
  } else {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float h = kButton * s;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 sw(start.x, start.y + (h - kSwatch * s) * 0.5f);
    dl->AddRectFilled(sw, ImVec2(sw.x + kSwatch * s, sw.y + kSwatch * s), rgb_u32(color), 2.0f * s);
    ImGui::SetCursorScreenPos(
        ImVec2(start.x + kSwatch * s + ImGui::GetStyle().ItemSpacing.x, start.y + (h - ImGui::GetTextLineHeight()) * 0.5f));
    pick = widgets::toggle_label(current, title, ImGui::CalcTextSize(title.c_str()).x);
    widgets::named(widgets::last_item(), title);
    start_right_group(start.y, 4);
    const bool eye = layers::eye_icon(tab.textures, g.visible, visible_text).clicked;
    ImGui::SameLine();
    const bool solo = layers::solo_icon(tab.textures, g.isolate, only_text).clicked;
    ImGui::SameLine();
    blank();
    ImGui::SameLine();
    blank();
    if (solo) click_solo(FlagRef{.single = &g.isolate}, FlagRef{.single = &g.visible});
    if (eye) g.visible = !g.visible;
  }
  ImGui::PopID();
  if (pick) {
    if (tab.cancel_float) tab.cancel_float();
    tab.tools.tool = Tool::Annotation;
    tab.tools.active_layer = active::Stack{LayerKind::Annotation, type + 1};
  }
}

}  // namespace quarrend::app::layers_panel
