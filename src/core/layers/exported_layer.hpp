// One layer definition as it travels between projects (layer files, the layers library, layer
// import from another project): a full copy of the definition with its kind. A combined layer's
// components are positions in the project it came from, so its record also carries them by name
// (`refs`) and the records of the layers they name (`deps`), which the receiving project adds or
// finds by name before it resolves `refs` again.
//
//   ExportedLayer rec{ExportedLayer::Combined{layer, refs, deps}};
//   rec.name();              // the definition's own name
//   rec.kind_index();        // 0 Material .. 6 Combined, the order of the layer file's kind tag
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "core/layers/combined.hpp"
#include "core/layers/materials.hpp"
#include "core/layers/objects.hpp"
#include "core/layers/resources.hpp"

namespace quarrend::core {

struct ExportedLayer {
  // A combined layer with its components by name and the records of the layers they name; an
  // entry of `deps` may itself be Combined with its own `deps`.
  struct Combined {
    CombinedLayer layer;
    std::vector<NamedLayerRef> refs;
    std::vector<ExportedLayer> deps;
    friend bool operator==(const Combined&, const Combined&) = default;
  };
  using Kind = std::variant<Material, GroundCover, BiomeDef, ObjectLayer, ResourceLayer, FeatureLayer, Combined>;

  Kind kind;

  // The `name` of the definition (for Combined, of `layer`).
  const std::string& name() const;
  size_t kind_index() const { return kind.index(); }

  friend bool operator==(const ExportedLayer&, const ExportedLayer&) = default;
};

}  // namespace quarrend::core
