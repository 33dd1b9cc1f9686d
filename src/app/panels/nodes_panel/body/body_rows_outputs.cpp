// The rows of the sinks, whose input is written into the terrain: the layer to apply, how heights
// are written, the water height and what Remove takes out.
#include <imgui.h>

#include <algorithm>
#include <variant>

#include "app/panels/nodes_panel/body/body.hpp"
#include "app/panels/nodes_panel/body/body_rows_shared.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::nodes_panel {

namespace {

using L = BodyLabel;
using K = core::NodeKindIndex;
namespace rt = core::remove_target;

constexpr std::array<std::string_view, 2> kHeightModeKeys = {"node.height_mode.replace", "node.height_mode.add"};

std::string remove_closed_text(const RowContext& rc, const core::RemoveTarget& t) {
  if (std::holds_alternative<rt::All>(t)) return rc.v.label(L::RemoveAll);
  if (const auto* c = std::get_if<rt::Category>(&t)) {
    for (const LayerCategory& cat : rc.v.categories) {
      if (cat.cat == c->cat) return cat.name;
    }
    return {};
  }
  return all_layers_label(rc, std::get<rt::Layer>(t).ref);
}

void remove_rows(RowContext& rc, core::kinds::Remove& r) {
  rc.req.changed |= body_combo(rc.area, "remove", rc.node, remove_closed_text(rc, r.target), [&] {
    bool clicked = false;
    auto entry = [&](const core::RemoveTarget& t, const std::string& text) {
      if (widgets::toggle_label(r.target == t, text)) {
        r.target = t;
        clicked = true;
      }
      widgets::named(widgets::last_item(), text);
    };
    entry(rt::All{}, rc.v.label(L::RemoveAll));
    for (const LayerCategory& cat : rc.v.categories) {
      ImGui::PushID(static_cast<int>(core::index_of(cat.cat)));
      ImGui::Separator();
      entry(rt::Category{cat.cat}, cat.name);
      const std::string_view key = core::kLayerCatLabelKeys[core::index_of(cat.cat)];
      ImGui::PushID(key.data(), key.data() + key.size());
      ImGui::Indent();
      for (size_t i = 0; i < cat.layers.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        entry(rt::Layer{cat.layers[i].first}, cat.layers[i].second);
        ImGui::PopID();
      }
      ImGui::Unindent();
      ImGui::PopID();
      ImGui::PopID();
    }
    return clicked;
  });
}

}  // namespace

void output_rows(RowContext& rc, core::NodeKind& kind) {
  using namespace core::kinds;
  const LayerLists& l = rc.lists;
  switch (kind.kind()) {
    case K::ApplyMaterial:
      if (!rc.v.is_wired(1)) layer_picker(rc, "nam", kind.get<ApplyMaterial>()->id, l.materials);
      return;
    case K::ApplyCover: layer_picker(rc, "nac", kind.get<ApplyCover>()->id, l.covers); return;
    case K::ApplyBiome: layer_picker(rc, "nab", kind.get<ApplyBiome>()->id, l.biomes); return;
    case K::ApplyObject: layer_picker(rc, "nao", kind.get<ApplyObject>()->id, l.objects); return;
    case K::ApplyResource: layer_picker(rc, "nares", kind.get<ApplyResource>()->id, l.resources); return;
    case K::ApplyFeature: layer_picker(rc, "nafeat", kind.get<ApplyFeature>()->id, l.features); return;
    case K::ApplyCombined: layer_picker(rc, "nacomb", kind.get<ApplyCombined>()->id, l.combined); return;
    case K::ApplyAnnotation: annotation_picker(rc, "naanno", kind.get<ApplyAnnotation>()->id); return;
    case K::ApplyHeight: rc.req.changed |= enum_combo(rc, "nah", kind.get<ApplyHeight>()->mode, kHeightModeKeys); return;
    case K::ApplyWater: {
      if (rc.v.is_wired(1)) return;
      float& depth = kind.get<ApplyWater>()->depth;
      rc.req.changed |= drag_row(rc, rc.v.label(L::WaterDepth), [&] {
        return ImGui::DragFloat("##depth", &depth, 0.1f, 0.0f, 256.0f, "%.1f", ImGuiSliderFlags_AlwaysClamp);
      });
      return;
    }
    case K::Remove: remove_rows(rc, *kind.get<Remove>()); return;
    default: return;
  }
}

}  // namespace quarrend::app::nodes_panel
