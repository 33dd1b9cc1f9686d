// Snapshots of the project's layer names and the choices a layer parameter offers.
#include "scripting/layer_lists.hpp"

#include <string_view>

#include "core/layers/annotations.hpp"

namespace quarrend::scripting {

namespace {

template <class List>
std::vector<std::pair<int64_t, std::string>> names_of(const List& list, int64_t first_id) {
  std::vector<std::pair<int64_t, std::string>> out;
  out.reserve(list.size());
  for (size_t k = 0; k < list.size(); ++k) out.emplace_back(static_cast<int64_t>(k) + first_id, std::string(list[k].name));
  return out;
}

constexpr std::array<std::string_view, 8> kAnyPrefixes = {"Mat: ",      "Cover: ",   "Biome: ",    "Schem: ",
                                                          "Resource: ", "Feature: ", "Combined: ", "Annotation: "};

}  // namespace

LayerLists LayerLists::from_project(const core::ProjectDefinitions& p) {
  LayerLists l;
  l.lists[0] = names_of(p.materials, 0);
  l.lists[1] = names_of(p.ground_covers, 1);
  l.lists[2] = names_of(p.biome_defs, 0);
  l.lists[3] = names_of(p.object_layers, 1);
  l.lists[4] = names_of(p.resource_layers, 1);
  l.lists[5] = names_of(p.feature_layers, 1);
  l.lists[6] = names_of(p.combined_layers, 1);
  l.lists[7] = names_of(core::ANNOTATION_PALETTE, 1);
  return l;
}

std::vector<LayerChoice> LayerLists::options_for(core::LayerPick pick) const {
  std::vector<LayerChoice> out;
  if (pick != core::LayerPick::Any) {
    for (const auto& [id, name] : lists[static_cast<size_t>(pick)]) out.push_back({pick, id, name});
    return out;
  }
  for (size_t c = 0; c < lists.size(); ++c) {
    for (const auto& [id, name] : lists[c]) {
      out.push_back({static_cast<core::LayerPick>(c), id, std::string(kAnyPrefixes[c]) + name});
    }
  }
  return out;
}

}  // namespace quarrend::scripting
