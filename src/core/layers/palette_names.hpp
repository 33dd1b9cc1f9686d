// Layer references by name, for definitions that travel between projects (layer files, the
// layers library, importing from another project file). Positions mean nothing in another
// project, so a combined layer's components leave as NamedLayerRef (to_named) and come back by
// name in the receiving project (resolve_named). References that do not convert are dropped by
// the callers.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/layers/combined.hpp"
#include "core/layers/materials.hpp"
#include "core/layers/objects.hpp"
#include "core/layers/resources.hpp"

namespace quarrend::core {

// A read-only view of one project's definition lists, held for the duration of a conversion (the
// lists must outlive it). Combined layers are not in it: they do not nest.
//
//   PaletteNames names{.materials = p.materials, .biomes = p.biome_defs, ...};
struct PaletteNames {
  std::span<const Material> materials = {};
  std::span<const BiomeDef> biomes = {};
  std::span<const GroundCover> ground_covers = {};
  std::span<const ObjectLayer> object_layers = {};
  std::span<const ResourceLayer> resource_layers = {};
  std::span<const FeatureLayer> feature_layers = {};

  // The reference by name: a material or biome index inside its list, or a stack id 1..count of
  // a ground-cover, object, resource or feature layer. Anything else (id 0, past the list, the
  // kinds Combined and Annotation) gives nothing.
  std::optional<NamedLayerRef> to_named(const CombinedRef& ref) const;
  // The reference by position of the first definition whose name equals the given one byte for
  // byte. Nothing when no definition matches, the position does not fit (material and biome
  // indices up to 255, stack ids up to 255), or the kind is Combined or Annotation.
  std::optional<CombinedRef> resolve_named(const NamedLayerRef& ref) const;

  // to_named of each component in order, those without a name left out.
  std::vector<NamedLayerRef> to_named_list(std::span<const CombinedRef> refs) const;
  // resolve_named of each reference in order, those that do not resolve left out.
  std::vector<CombinedRef> resolve_named_list(std::span<const NamedLayerRef> refs) const;
};

}  // namespace quarrend::core
