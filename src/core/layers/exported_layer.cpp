#include "core/layers/exported_layer.hpp"

#include <algorithm>

#include "core/project/terrain_project.hpp"

namespace quarrend::core {
namespace {

template <class T>
bool named_in(const std::vector<T>& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(), [&](const T& d) { return d.name == name; });
}

}  // namespace

bool has_layer_named(const TerrainProject& project, LayerKind kind, std::string_view name) {
  switch (kind) {
    case LayerKind::GroundCover: return named_in(project.ground_covers, name);
    case LayerKind::Object: return named_in(project.object_layers, name);
    case LayerKind::Resource: return named_in(project.resource_layers, name);
    case LayerKind::Feature: return named_in(project.feature_layers, name);
    case LayerKind::Combined: return named_in(project.combined_layers, name);
    case LayerKind::Annotation: return false;  // the sixteen annotation names are fixed
  }
  return false;
}

}  // namespace quarrend::core
