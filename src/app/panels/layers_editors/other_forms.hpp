// The resource, feature and combined forms of the layer editor windows, and the labelled list of
// what a combined layer may reference. UI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/kit/block_widgets/layer_lists.hpp"
#include "app/panels/layers_editors/editor_common.hpp"

namespace quarrend::app::layers_editors {

namespace detail {

// Each returns its preview request, none when it drew no layer.
std::optional<PreviewRequest> resource_form(LayerEditorDeps& deps, EditorFrame& frame, const LayerEditTarget& target,
                                            WindowAsks& asks);
std::optional<PreviewRequest> feature_form(LayerEditorDeps& deps, EditorFrame& frame, const LayerEditTarget& target,
                                           WindowAsks& asks);
void combined_form(LayerEditorDeps& deps, EditorFrame& frame, const LayerEditTarget& target, WindowAsks& asks);

}  // namespace detail

// Every material, every biome, then every ground cover, object, resource and feature layer of the
// project, labelled "<category>: <name>" with the texts of `locale`; combined layers and
// annotations are never candidates, nor a layer whose position does not fit a reference's byte.
std::vector<block_widgets::CombinedCandidate> combined_candidates(const core::TerrainProject& project,
                                                                  const core::localization::Locale& locale);
// The read-only label of a library entry's reference, made like a candidate's.
std::string named_ref_label(const core::NamedLayerRef& ref, const core::localization::Locale& locale);

}  // namespace quarrend::app::layers_editors
