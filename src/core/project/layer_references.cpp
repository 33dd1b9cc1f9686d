#include "core/project/layer_references.hpp"

#include <algorithm>
#include <variant>

namespace quarrend::core {

namespace {

// Shifts a bare id parameter of the category `cat`.
void shift_id(uint8_t& id, LayerCat cat, LayerRef removed) {
  if (cat != removed.cat) return;
  LayerRef ref{cat, id};
  shift_layer_ref(ref, removed);
  id = ref.index;
}

}  // namespace

bool shift_layer_ref(LayerRef& ref, LayerRef removed) {
  if (ref.cat != removed.cat) return true;
  if (ref.index == removed.index) {
    ref.index = 0;  // material 0, biome 0, or no layer of a stack kind
    return false;
  }
  if (ref.index > removed.index) --ref.index;
  return true;
}

void shift_combined_refs(std::vector<CombinedLayer>& combined, LayerRef removed) {
  for (CombinedLayer& layer : combined) {
    std::erase_if(layer.components, [&](CombinedRef& component) {
      return std::visit(
          [&](auto& c) {
            using C = std::decay_t<decltype(c)>;
            LayerRef ref;
            if constexpr (std::is_same_v<C, combined_ref::Material>) {
              ref = LayerRef::Material(c.index);
            } else if constexpr (std::is_same_v<C, combined_ref::Biome>) {
              ref = LayerRef::Biome(c.index);
            } else {
              ref = {layer_cat(c.kind), c.id};
            }
            const bool kept = shift_layer_ref(ref, removed);
            if constexpr (std::is_same_v<C, combined_ref::Stack>) {
              c.id = ref.index;
            } else {
              c.index = ref.index;
            }
            return !kept;
          },
          component);
    });
  }
}

void shift_node_refs(NodeGraph& graph, LayerRef removed) {
  using C = LayerCat;
  for (Node& node : graph.nodes) {
    std::visit(
        [&](auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, kinds::NearLayer> || std::is_same_v<K, kinds::LayerInput>) {
            shift_layer_ref(k.target, removed);
          } else if constexpr (std::is_same_v<K, kinds::Remove>) {
            if (auto* layer = std::get_if<remove_target::Layer>(&k.target)) shift_layer_ref(layer->ref, removed);
          } else if constexpr (std::is_same_v<K, kinds::MaterialZone> || std::is_same_v<K, kinds::ApplyMaterial> ||
                               std::is_same_v<K, kinds::ConstantMaterial>) {
            shift_id(k.id, C::Material, removed);
          } else if constexpr (std::is_same_v<K, kinds::BiomeZone> || std::is_same_v<K, kinds::ApplyBiome>) {
            shift_id(k.id, C::Biome, removed);
          } else if constexpr (std::is_same_v<K, kinds::CoverZone> || std::is_same_v<K, kinds::ApplyCover>) {
            shift_id(k.id, C::Cover, removed);
          } else if constexpr (std::is_same_v<K, kinds::ObjectZone> || std::is_same_v<K, kinds::ApplyObject>) {
            shift_id(k.id, C::Object, removed);
          } else if constexpr (std::is_same_v<K, kinds::ApplyResource>) {
            shift_id(k.id, C::Resource, removed);
          } else if constexpr (std::is_same_v<K, kinds::ApplyFeature>) {
            shift_id(k.id, C::Feature, removed);
          } else if constexpr (std::is_same_v<K, kinds::ApplyCombined>) {
            shift_id(k.id, C::Combined, removed);
          }
        },
        node.kind.params);
  }
}

}  // namespace quarrend::core
