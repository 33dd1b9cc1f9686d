// The hide/solo/isolate rule of the layers panel.
#include "render/terrain/layer_visibility.hpp"

#include <algorithm>

#include "core/layers/annotations.hpp"

namespace quarrend::render {
namespace {

LayerGroupState shown(size_t n) { return LayerGroupState{std::vector<bool>(n, true), std::vector<bool>(n, false)}; }

bool any_only(const LayerGroupState& g) {
  return g.isolate || std::find(g.only.begin(), g.only.end(), true) != g.only.end();
}

std::vector<bool> mask_of(const LayerGroupState& g, bool solo) {
  const size_t n = solo ? std::min(g.eye.size(), g.only.size()) : g.eye.size();
  std::vector<bool> mask(n);
  for (size_t i = 0; i < n; ++i) mask[i] = g.visible && g.eye[i] && (!solo || g.isolate || g.only[i]);
  return mask;
}

}  // namespace

LayerDisplayState LayerDisplayState::all_visible(const core::ProjectDefinitions& project) {
  LayerDisplayState s;
  s.materials = shown(project.materials.size());
  s.biomes = shown(project.biome_defs.size());
  const std::array<size_t, core::kLayerKindCount> sizes = {
      project.ground_covers.size(),   project.object_layers.size(),   project.resource_layers.size(),
      project.feature_layers.size(), project.combined_layers.size(), core::ANNOTATION_PALETTE.size()};
  for (size_t k = 0; k < sizes.size(); ++k) s.kinds[k] = shown(sizes[k]);
  return s;
}

LayerVisibility layer_visibility(const LayerDisplayState& state) {
  bool solo = any_only(state.materials) || any_only(state.biomes) || state.water_only || state.lava_only ||
              state.liquids_isolate;
  for (const LayerGroupState& g : state.kinds) solo = solo || any_only(g);

  LayerVisibility v;
  v.materials = mask_of(state.materials, solo);
  v.biomes = mask_of(state.biomes, solo);
  for (size_t k = 0; k < state.kinds.size(); ++k) v.kinds[k] = mask_of(state.kinds[k], solo);
  if (!state.liquids_visible) {
    v.liquids = {false, false};
  } else if (!solo) {
    v.liquids = {state.water_eye, state.lava_eye};
  } else {
    v.liquids = {state.water_eye && (state.liquids_isolate || state.water_only),
                 state.lava_eye && (state.liquids_isolate || state.lava_only)};
  }
  return v;
}

}  // namespace quarrend::render
