// The record types the two record targets read, in the order the first input byte picks them
// (modulo the count). The seed writer (tools/make_fuzz_seeds.cpp) walks the same lists, so a seed
// it writes for a type lands on that type's decoder.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/layers/combined.hpp"
#include "core/layers/materials.hpp"
#include "core/layers/objects.hpp"
#include "core/layers/resources.hpp"

namespace quarrend::fuzz {

template <class... T>
struct TypeList {
  static constexpr size_t kSize = sizeof...(T);
};

// The table of `Each<T>::run` for every type of a list, in list order.
template <template <class> class Each, class Fn, class... T>
constexpr std::array<Fn, sizeof...(T)> table_of(TypeList<T...>) {
  return {&Each<T>::run...};
}

using core::AltitudePoint, core::BiomeDef, core::BlockMix, core::BlockProperty, core::CombinedLayer;
using core::CombinedRef, core::Disposition, core::ExportSteps, core::FeatureBatch, core::FeatureKind;
using core::FeatureLayer, core::GroundCover, core::LayerKind, core::Material, core::NamedLayerRef;
using core::ObjectLayer, core::PlacedObject, core::PropType, core::ResourceBlock, core::ResourceLayer;
using core::SchematicEntry, core::TrunkVariation;

// Every record with a fixed-width form, then lists of two of them.
using FixedRecordTypes =
    TypeList<Material, GroundCover, BiomeDef, ObjectLayer, SchematicEntry, TrunkVariation, PlacedObject,
             ResourceLayer, ResourceBlock, AltitudePoint, FeatureLayer, FeatureBatch, FeatureKind, CombinedLayer,
             CombinedRef, NamedLayerRef, std::optional<ExportSteps>, BlockMix, BlockProperty, Disposition,
             LayerKind, PropType, std::vector<Material>, std::vector<NamedLayerRef>>;

// The same records through their JSON form; the last list is of placed objects.
using JsonRecordTypes =
    TypeList<Material, GroundCover, BiomeDef, ObjectLayer, SchematicEntry, TrunkVariation, PlacedObject,
             ResourceLayer, ResourceBlock, AltitudePoint, FeatureLayer, FeatureBatch, FeatureKind, CombinedLayer,
             CombinedRef, NamedLayerRef, std::optional<ExportSteps>, BlockMix, BlockProperty, Disposition,
             LayerKind, PropType, std::vector<Material>, std::vector<PlacedObject>>;

}  // namespace quarrend::fuzz
