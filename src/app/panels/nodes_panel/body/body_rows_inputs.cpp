// The rows of the kinds that choose where something applies and of the constant sources: height
// and slope bounds, water, a point, layer zones, the selection, the neighbourhood of a layer, a
// layer as input, a constraint set, the distance mask, a number, a colour, a block colour and a
// material.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/panels/nodes_panel/body/body.hpp"
#include "app/panels/nodes_panel/body/body_rows_shared.hpp"
#include "app/panels/nodes_panel/drawing/canvas_layer.hpp"
#include "app/panels/nodes_panel/drawing/node_icons.hpp"
#include "app/kit/widgets/icon_buttons.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"

namespace quarrend::app::nodes_panel {

namespace {

using L = BodyLabel;
using K = core::NodeKindIndex;

void altitude_rows(RowContext& rc, core::kinds::Altitude& a) {
  const auto [lo, hi] = rc.v.height_limits;
  for (int16_t* f : {&a.min, &a.max}) {
    const std::string& label = rc.v.label(f == &a.min ? L::Min : L::Max);
    ImGui::PushID(f == &a.min ? "min" : "max");
    rc.req.changed |= labeled_slider(rc.area, label, [&] {
      return ImGui::SliderScalar("##v", ImGuiDataType_S16, f, &lo, &hi, "%d", ImGuiSliderFlags_AlwaysClamp);
    });
    ImGui::PopID();
  }
}

void slope_rows(RowContext& rc, core::kinds::Slope& sl) {
  for (float* f : {&sl.min, &sl.max}) {
    const std::string& label = rc.v.label(f == &sl.min ? L::Min : L::Max);
    ImGui::PushID(f == &sl.min ? "min" : "max");
    rc.req.changed |= labeled_slider(rc.area, label, [&] {
      return ImGui::SliderFloat("##v", f, 0.0f, 90.0f, "%.1f", ImGuiSliderFlags_AlwaysClamp);
    });
    ImGui::PopID();
  }
}

void water_rows(RowContext& rc, core::kinds::Water& w) {
  rc.req.changed |= named_checkbox(rc.v.label(L::WaterExclude), w.exclude);
  static constexpr std::array<std::string_view, 3> kKeys = {"nodes.water_scope_any", "nodes.water_scope_sea",
                                                            "nodes.water_scope_local"};
  rc.req.changed |= enum_combo(rc, "nwater", w.scope, kKeys);
}

void point_rows(RowContext& rc, core::kinds::Point& p) {
  for (int32_t* f : {&p.x, &p.z}) {
    const char* label = f == &p.x ? "X" : "Z";
    ImGui::PushID(label);
    rc.req.changed |= drag_row(rc, label, [&] {
      return ImGui::DragScalar("##v", ImGuiDataType_S32, f, 1.0f, nullptr, nullptr, "%d");
    });
    ImGui::PopID();
  }
}

// The combo of all layers, with "Water" first.
void near_target(RowContext& rc, core::kinds::NearLayer& n) {
  const std::string& water = rc.v.label(L::NearWater);
  rc.req.changed |= body_combo(rc.area, "nearlayer", rc.node, n.water ? water : all_layers_label(rc, n.target), [&] {
    bool clicked = false;
    if (widgets::toggle_label(n.water, water)) {
      widgets::named(widgets::last_item(), water);
      if (!n.water) {
        n.water = true;
        clicked = true;
      }
    } else {
      widgets::named(widgets::last_item(), water);
    }
    for (size_t i = 0; i < rc.v.all_layers.size(); ++i) {
      const auto& [ref, label] = rc.v.all_layers[i];
      const bool selected = !n.water && n.target == ref;
      ImGui::PushID(static_cast<int>(i));
      const bool hit = widgets::toggle_label(selected, label);
      widgets::named(widgets::last_item(), label);
      ImGui::PopID();
      if (hit && !selected) {
        n.target = ref;
        n.water = false;
        clicked = true;
      }
    }
    return clicked;
  });
}

void near_distance(RowContext& rc, core::kinds::NearLayer& n) {
  ImGui::PushID("dist");
  ImGui::AlignTextToFramePadding();
  const std::string& label = rc.v.label(L::Distance);
  ImGui::TextUnformatted(label.c_str());
  ImGui::SameLine();
  if (widgets::named(widgets::inline_icon_button(node_icon(rc.area.textures, "minus.svg"), "##minus"), "-").clicked) {
    n.dist = core::step_near_layer_dist(n.dist, -1);
    rc.req.changed = true;
  }
  ImGui::SameLine();
  const float plus_w = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.x;
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - plus_w, 16.0f * rc.area.s));
  const uint8_t lo = 0, hi = 255;
  const bool dragged = ImGui::DragScalar("##v", ImGuiDataType_U8, &n.dist, 0.25f, &lo, &hi, "%u",
                                         ImGuiSliderFlags_AlwaysClamp);
  rc.req.changed |= widgets::named_item(dragged, label);
  ImGui::SameLine();
  if (widgets::named(widgets::inline_icon_button(node_icon(rc.area.textures, "plus.svg"), "##plus"), "+").clicked) {
    n.dist = core::step_near_layer_dist(n.dist, 1);
    rc.req.changed = true;
  }
  ImGui::PopID();
}

void near_rows(RowContext& rc, core::kinds::NearLayer& n) {
  if (!rc.v.is_wired(0)) near_target(rc, n);
  if (!rc.v.is_wired(1)) near_distance(rc, n);
  // Two buttons sharing the row (a selectable of no width would take all of it).
  const float half = std::max((ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f, 1.0f);
  for (bool value : {false, true}) {
    if (value) ImGui::SameLine();
    const std::string& label = rc.v.label(value ? L::Beyond : L::Within);
    const bool clicked = widgets::toggle_label(n.beyond == value, label, half);
    widgets::named(widgets::last_item(), label);
    if (clicked && n.beyond != value) {
      n.beyond = value;
      rc.req.changed = true;
    }
  }
  rc.req.changed |= named_checkbox(rc.v.label(L::ExcludeTarget), n.exclude_target);
}

void layer_input_rows(RowContext& rc, core::kinds::LayerInput& li) {
  rc.req.changed |= body_combo(rc.area, "layerinput", rc.node, all_layers_label(rc, li.target), [&] {
    bool clicked = false;
    for (size_t i = 0; i < rc.v.all_layers.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (widgets::toggle_value(li.target, rc.v.all_layers[i].first, rc.v.all_layers[i].second).clicked) {
        li.target = rc.v.all_layers[i].first;
        clicked = true;
      }
      ImGui::PopID();
    }
    return clicked;
  });
}

void constraint_set_rows(RowContext& rc, core::kinds::ConstraintSet& cs) {
  const std::string& shown = cs.name.empty() ? rc.v.label(L::SetNone) : cs.name;
  rc.req.changed |= body_combo(rc.area, "constraintset", rc.node, shown, [&] {
    bool clicked = false;
    for (size_t i = 0; i < rc.v.set_names.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (widgets::toggle_value(cs.name, rc.v.set_names[i], rc.v.set_names[i]).clicked) {
        cs.name = rc.v.set_names[i];
        clicked = true;
      }
      ImGui::PopID();
    }
    return clicked;
  });
}

void constant_rows(RowContext& rc, core::kinds::Constant& c) {
  rc.req.changed |= drag_row(rc, rc.v.label(L::Value), [&] {
    return ImGui::DragFloat("##v", &c.value, 0.5f, -4096.0f, 4096.0f, "%.3f", ImGuiSliderFlags_AlwaysClamp);
  });
}

void color_rows(RowContext& rc, core::kinds::ConstantColor& cc) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float side_min = 12.0f * rc.area.s;
  const ImVec2 size(std::max(avail.x, side_min), std::max(avail.y, side_min));
  rc.req.changed |= color_button(rc, "ncolor", cc.rgb, size);
}

void block_swatches(RowContext& rc, core::kinds::NearestBlockColor& nb) {
  const auto& blocks = rc.v.nearest_blocks;
  if (blocks.empty()) return;
  const ImGuiStyle& st = ImGui::GetStyle();
  const float cell = std::max((ImGui::GetContentRegionAvail().x - 4.0f * st.ItemSpacing.x) / 5.0f, 8.0f);
  const float inner = std::max(cell - 2.0f * st.FramePadding.x - 1.0f, 4.0f);
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i % 5 != 0) ImGui::SameLine();
    const auto& [block, tex] = blocks[i];
    const bool selected = nb.pick && *nb.pick == block;
    ImGui::PushID(static_cast<int>(i));
    if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
    const bool clicked = tex ? ImGui::ImageButton(*tex, ImVec2(inner, inner)) : ImGui::Button("?", ImVec2(cell, cell));
    if (selected) ImGui::PopStyleColor();
    widgets::named(widgets::last_item(), block);
    if (ImGui::IsItemHovered()) canvas_tooltip(rc.area.layer, block);
    ImGui::PopID();
    if (clicked) {
      if (selected) {
        nb.pick.reset();
      } else {
        nb.pick = block;
      }
      rc.req.changed = true;
    }
  }
}

}  // namespace

void input_rows(RowContext& rc, core::NodeKind& kind) {
  using namespace core::kinds;
  const LayerLists& l = rc.lists;
  switch (kind.kind()) {
    case K::Altitude: altitude_rows(rc, *kind.get<Altitude>()); return;
    case K::Slope: slope_rows(rc, *kind.get<Slope>()); return;
    case K::Water: water_rows(rc, *kind.get<Water>()); return;
    case K::Point: point_rows(rc, *kind.get<Point>()); return;
    case K::MaterialZone: layer_picker(rc, "nz", kind.get<MaterialZone>()->id, l.materials); return;
    case K::CoverZone: layer_picker(rc, "czone", kind.get<CoverZone>()->id, l.covers); return;
    case K::BiomeZone: layer_picker(rc, "bzone", kind.get<BiomeZone>()->id, l.biomes); return;
    case K::ObjectZone: layer_picker(rc, "ozone", kind.get<ObjectZone>()->id, l.objects); return;
    case K::AnnotationZone: annotation_picker(rc, "azone", kind.get<AnnotationZone>()->id); return;
    case K::ConstantMaterial: layer_picker(rc, "ncmat", kind.get<ConstantMaterial>()->id, l.materials); return;
    case K::Selection:
      rc.req.changed |= named_checkbox(rc.v.label(L::SelectionExclude), kind.get<Selection>()->exclude);
      return;
    case K::NearLayer: near_rows(rc, *kind.get<NearLayer>()); return;
    case K::LayerInput: layer_input_rows(rc, *kind.get<LayerInput>()); return;
    case K::ConstraintSet: constraint_set_rows(rc, *kind.get<ConstraintSet>()); return;
    case K::MaskDistance:
      rc.req.changed |= named_checkbox(rc.v.label(L::DistanceSigned), kind.get<MaskDistance>()->signed_);
      return;
    case K::Constant: constant_rows(rc, *kind.get<Constant>()); return;
    case K::ConstantColor: color_rows(rc, *kind.get<ConstantColor>()); return;
    case K::NearestBlockColor: block_swatches(rc, *kind.get<NearestBlockColor>()); return;
    default: return;
  }
}

}  // namespace quarrend::app::nodes_panel
