// The deletion and erasure questions.
#include <imgui.h>

#include <string>
#include <vector>

#include "app/kit/commands/command.hpp"
#include "app/panels/layers_panel/ops/layer_ops.hpp"
#include "app/panels/layers_panel/layer_selection.hpp"
#include "app/kit/widgets/modal_confirm.hpp"

namespace quarrend::app::layers {

namespace {

// The names of the entries that still exist.
std::vector<std::string> existing_names(const std::vector<ActiveLayer>& layers, const AppContext& ctx) {
  std::vector<std::string> names;
  for (const ActiveLayer& l : layers) {
    if (auto name = layer_display_name(l, *ctx.project, ctx.locale)) names.push_back(std::move(*name));
  }
  return names;
}

// Asks the question; true once confirmed. `warning_one` takes the name, `warning_multi` the count.
std::optional<bool> ask(const AppContext& ctx, std::string_view prefix, const std::vector<std::string>& names,
                        std::string warning) {
  const auto& loc = ctx.locale;
  const std::string p(prefix);
  return widgets::modal_confirm(
      loc.get(p + ".title").view(),
      [&] {
        ImGui::TextWrapped("%s", warning.c_str());
        if (names.size() > 1) {
          for (const std::string& n : names) ImGui::TextDisabled("%s", n.c_str());
        }
        ImGui::TextWrapped("%s", loc.get(p + ".description").str().c_str());
        ImGui::Dummy(ImVec2(0.0F, 12.0F));
      },
      loc.get(p + ".confirm").view(), loc.get(p + ".cancel").view());
}

std::string warning_for(const AppContext& ctx, std::string_view prefix, const std::vector<std::string>& names) {
  const std::string p(prefix);
  if (names.size() == 1) return ctx.locale.getf(p + ".warning", {names[0]});
  return ctx.locale.getf(p + ".warning_multi", {std::to_string(names.size())});
}

}  // namespace

void draw_delete_layer_dialog(LayerOpsDeps d, std::optional<std::vector<ActiveLayer>>& pending) {
  if (!pending) return;
  const std::vector<std::string> names = existing_names(*pending, d.ctx);
  if (names.empty()) {
    pending.reset();
    return;
  }
  const std::optional<bool> yes = ask(d.ctx, "layer_delete", names, warning_for(d.ctx, "layer_delete", names));
  if (!yes) return;
  const std::vector<ActiveLayer> layers = std::move(*pending);
  pending.reset();
  if (!*yes) return;
  // Each deletion says how it went on the status line; a refused one (busy project) stops there.
  for (const ActiveLayer& l : layers) {
    if (!d.ctx.project_mut()) {
      d.ctx.set_status(d.ctx.locale.get("status.project_busy").str());
      break;
    }
    (void)delete_layer(d, l);
  }
  d.panel.layer_selection.clear();
}

void draw_clear_layer_dialog(LayerOpsDeps d, std::optional<LayerClearRequest>& pending) {
  if (!pending) return;
  std::vector<std::string> names;
  std::string warning;
  if (const auto* c = std::get_if<layer_clear::Category>(&*pending)) {
    const std::string name = d.ctx.locale.get(kLayerCategoryKeys[static_cast<size_t>(c->category)]).str();
    names.push_back(name);
    warning = d.ctx.locale.getf("layer_clear.warning_category", {name});
  } else {
    names = existing_names(std::get<layer_clear::Layers>(*pending).layers, d.ctx);
    if (names.empty()) {
      pending.reset();
      return;
    }
    warning = warning_for(d.ctx, "layer_clear", names);
  }
  const std::optional<bool> yes =
      ask(d.ctx, "layer_clear", std::holds_alternative<layer_clear::Category>(*pending)
                                    ? std::vector<std::string>{}
                                    : names,
          warning);
  if (!yes) return;
  const LayerClearRequest request = std::move(*pending);
  pending.reset();
  if (*yes) (void)erase_from_map(d, request);
}

}  // namespace quarrend::app::layers
