// The map tools' state in one record. Each part is a record of its own room: the tool in hand,
// what the painting tools paint with, the brush, the tool constraints, the stroke in progress, the
// eyedropper, copy and paste, the image overlays, the placement tool and the hooks the application
// sets; beside them the ruler's and the symmetry tool's guides, the river and curve paths and the
// annotation gesture. The application object holds one. Code that needs one part takes that part
// (a ToolsState converts to each), so only what uses several of them includes this header.
#pragma once

#include <cstdint>

#include "app/map_tools/annotation/annotation_tool.hpp"
#include "app/map_tools/copy_model/copy_state.hpp"
#include "app/map_tools/eyedropper/eyedropper_state.hpp"
#include "app/map_tools/overlays/image_overlay.hpp"
#include "app/map_tools/paths/state.hpp"
#include "app/map_tools/place_object/place_state.hpp"
#include "app/map_tools/ruler/ruler.hpp"
#include "app/map_tools/tools/brush_choice.hpp"
#include "app/map_tools/tools/brush_state.hpp"
#include "app/map_tools/tools/constraints_state.hpp"
#include "app/map_tools/tools/symmetry.hpp"
#include "app/map_tools/tools/tool_and_layer.hpp"
#include "app/map_tools/tools/tool_hooks.hpp"

namespace quarrend::app {

struct ToolsState : ToolAndLayer, BrushChoice, ConstraintsState, BrushStrokeState, EyedropperState,
                    CopyPasteState, OverlayState, PlaceState, ToolHooks {
  // The select tool's shape as the options store it (SelectShape through select_shape_of).
  uint64_t select_shape = 0;
  RulerState ruler;
  SymmetryState symmetry;
  // The river and curve tools' paths, their histories and the applied paths.
  PathsState paths;
  // The annotation tool's gesture in progress.
  annotation::AnnotationGesture annotation;
};

}  // namespace quarrend::app
