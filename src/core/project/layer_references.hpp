// What still names a layer by position after that layer's definition is removed. Cells, order
// lists and the panel's flags are renumbered by their owners; this moves the rest: combined-layer
// components and the layer parameters of the node graph. A reference to the removed layer falls
// back as a cell does (material or biome 0, stack id 0: no layer of the kind), higher ones move
// down by one, and combined components naming the removed layer are dropped.
//
// Plain functions over values; the caller holds the project and the graph exclusively.
#pragma once

#include <vector>

#include "core/layers/combined.hpp"
#include "core/layers/layer_ref.hpp"
#include "core/nodes/node_graph.hpp"

namespace quarrend::core {

// The category whose items are ids of the kind's stack grid (the inverse of `stack_kind`).
constexpr LayerCat layer_cat(LayerKind kind) {
  switch (kind) {
    case LayerKind::GroundCover: return LayerCat::Cover;
    case LayerKind::Object: return LayerCat::Object;
    case LayerKind::Resource: return LayerCat::Resource;
    case LayerKind::Feature: return LayerCat::Feature;
    case LayerKind::Combined: return LayerCat::Combined;
    case LayerKind::Annotation: return LayerCat::Annotation;
  }
  return LayerCat::Cover;
}

// `removed`: the deleted layer as a reference (material or biome index, stack id from 1).
// Returns false when `ref` named the removed layer (it is then set to the category's fallback).
bool shift_layer_ref(LayerRef& ref, LayerRef removed);

// Drops the components naming `removed` and moves higher ones of its category down.
void shift_combined_refs(std::vector<CombinedLayer>& combined, LayerRef removed);

// Every layer parameter of every node (zones, near-layer and layer inputs, sinks, the constant
// material, removals of one layer).
void shift_node_refs(NodeGraph& graph, LayerRef removed);

}  // namespace quarrend::core
