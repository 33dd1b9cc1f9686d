// The 3D pane of the layer editor windows: what a form hands it each frame (the layer's identity,
// the key of its scene and the one-shot scene builder) and the seam through which the pane is
// drawn. The pane itself (scene cache, GPU renderer, orbit camera) lives with the preview
// renderers; until the application connects it the editors draw an empty pane.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "app/kit/shell/active_layer.hpp"
#include "core/preview/preview_scene.hpp"

namespace quarrend::app::layers_editors {

// The editor windows with a 3D pane, each with its own cached scene and camera.
enum class PreviewKind : uint8_t { Material, Cover, Resource, Feature };

struct PreviewRequest {
  ActiveLayer identity = active::NoLayer{};  // a new identity re-frames the camera
  uint64_t key = 0;                          // a new key rebuilds the scene
  std::function<core::preview::PreviewScene()> build;  // run only when the key changed
};

// Draws the pane of `kind` into the current area at its available size.
using DrawLayerPreview = std::function<void(PreviewKind kind, PreviewRequest& request)>;

}  // namespace quarrend::app::layers_editors
