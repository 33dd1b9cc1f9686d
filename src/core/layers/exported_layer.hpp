// A layer definition as it travels between projects (layer files, the layer library): which
// definition list it belongs to and its name. This form carries only what the dropped-file and
// clash checks read; the full definition and a combined layer's dependencies come with the layer
// files themselves.
#pragma once

#include <string>

#include "core/layers/layer_kind.hpp"

namespace quarrend::core {

struct TerrainProject;

struct ExportedLayer {
  LayerKind kind = LayerKind::GroundCover;
  std::string name;
};

// True when the project's definition list of the record's kind holds a definition whose name
// equals the record's byte for byte.
bool has_layer_named(const TerrainProject& project, LayerKind kind, std::string_view name);

}  // namespace quarrend::core
