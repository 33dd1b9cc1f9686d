// Combined layers and the references they hold: `CombinedLayer` bundles components by position in
// the project's lists (`CombinedRef`); `NamedLayerRef` is the same reference by name, for
// definitions that travel between projects. `ExportSteps` holds a project's export switches.
// Plain values, described once for every stored form (core/codec/record.hpp); member initialisers
// are the JSON defaults.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/codec/record.hpp"
#include "core/layers/layer_kind.hpp"
#include "core/layers/rgb.hpp"

namespace quarrend::core {

// The alternatives of `CombinedRef`: {"Material": 3}, {"Biome": 1}, {"Stack": ["Object", 4]}.
namespace combined_ref {

struct Material {
  uint8_t index = 0;  // 0-based position in the project's materials
  static constexpr rec::VariantInfo kVariant{"CombinedRef", "Material", rec::Shape::Newtype};
  template <class F>
  static void fields(F&& f) {
    f("0", &Material::index, rec::required);
  }
  friend bool operator==(const Material&, const Material&) = default;
};

struct Biome {
  uint8_t index = 0;  // 0-based position in the project's biomes
  static constexpr rec::VariantInfo kVariant{"CombinedRef", "Biome", rec::Shape::Newtype};
  template <class F>
  static void fields(F&& f) {
    f("0", &Biome::index, rec::required);
  }
  friend bool operator==(const Biome&, const Biome&) = default;
};

struct Stack {
  LayerKind kind = LayerKind::GroundCover;
  uint8_t id = 0;  // 1-based layer id within the kind, as in stacks
  static constexpr rec::VariantInfo kVariant{"CombinedRef", "Stack", rec::Shape::Tuple};
  template <class F>
  static void fields(F&& f) {
    f("0", &Stack::kind, rec::required);
    f("1", &Stack::id, rec::required);
  }
  friend bool operator==(const Stack&, const Stack&) = default;
};

}  // namespace combined_ref

// One component of a combined layer, by position in the project's lists.
using CombinedRef = std::variant<combined_ref::Material, combined_ref::Biome, combined_ref::Stack>;

// The alternatives of `NamedLayerRef`: the same references by name.
namespace named_ref {

struct Material {
  std::string name;
  static constexpr rec::VariantInfo kVariant{"NamedLayerRef", "Material", rec::Shape::Newtype};
  template <class F>
  static void fields(F&& f) {
    f("0", &Material::name, rec::required);
  }
  friend bool operator==(const Material&, const Material&) = default;
};

struct Biome {
  std::string name;
  static constexpr rec::VariantInfo kVariant{"NamedLayerRef", "Biome", rec::Shape::Newtype};
  template <class F>
  static void fields(F&& f) {
    f("0", &Biome::name, rec::required);
  }
  friend bool operator==(const Biome&, const Biome&) = default;
};

struct Stack {
  LayerKind kind = LayerKind::GroundCover;
  std::string name;
  static constexpr rec::VariantInfo kVariant{"NamedLayerRef", "Stack", rec::Shape::Tuple};
  template <class F>
  static void fields(F&& f) {
    f("0", &Stack::kind, rec::required);
    f("1", &Stack::name, rec::required);
  }
  friend bool operator==(const Stack&, const Stack&) = default;
};

}  // namespace named_ref

// A layer reference by name, for definitions that travel between projects.
using NamedLayerRef = std::variant<named_ref::Material, named_ref::Biome, named_ref::Stack>;

// A named, coloured bundle of references to other layers of the same project.
struct CombinedLayer {
  std::string name;
  Rgb color{};
  std::vector<CombinedRef> components;  // applied in list order

  static constexpr std::string_view kRecordName = "CombinedLayer";
  template <class F>
  static void fields(F&& f) {
    f("name", &CombinedLayer::name, rec::required);
    f("color", &CombinedLayer::color, rec::required);
    f("components", &CombinedLayer::components, rec::required);
  }
  friend bool operator==(const CombinedLayer&, const CombinedLayer&) = default;
};
template <>
inline constexpr bool rec::kCompiledOnce<CombinedLayer> = true;

// The per-project switches of the world-export passes; every field has a default, so any object
// (and any array of up to nine values) reads.
struct ExportSteps {
  bool vanilla_caves = false;
  bool vanilla_ores = false;
  bool cactus = false;
  bool grass_patches = false;
  bool flowers = false;
  bool sugar_cane = false;
  bool animals = false;
  std::vector<std::string> feature_layers;   // names of the feature layers selected for export
  std::vector<std::string> resource_layers;  // names of the resource layers selected for export

  static constexpr std::string_view kRecordName = "ExportSteps";
  template <class F>
  static void fields(F&& f) {
    f("vanilla_caves", &ExportSteps::vanilla_caves, rec::defaulted);
    f("vanilla_ores", &ExportSteps::vanilla_ores, rec::defaulted);
    f("cactus", &ExportSteps::cactus, rec::defaulted);
    f("grass_patches", &ExportSteps::grass_patches, rec::defaulted);
    f("flowers", &ExportSteps::flowers, rec::defaulted);
    f("sugar_cane", &ExportSteps::sugar_cane, rec::defaulted);
    f("animals", &ExportSteps::animals, rec::defaulted);
    f("feature_layers", &ExportSteps::feature_layers, rec::defaulted);
    f("resource_layers", &ExportSteps::resource_layers, rec::defaulted);
  }
  friend bool operator==(const ExportSteps&, const ExportSteps&) = default;
};
template <>
inline constexpr bool rec::kCompiledOnce<ExportSteps> = true;

}  // namespace quarrend::core
