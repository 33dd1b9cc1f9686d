// The brush stroke in progress, which the 2D and 3D views share: its pointer state, its undo
// capture, the flatten level and spray seeds, the cells it could not write and the dabs' scratch
// memory. Interface thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "app/kit/view_kit/view2d.hpp"
#include "core/edit/brush_scratch.hpp"

namespace quarrend::app {

struct BrushStrokeState {
  // The brush stroke, shared by the 2D and 3D views.
  view2d::StrokeState stroke;
  // The stroke's undo capture is open (its first brush dab opened it); the level a flatten stroke
  // levels to, taken at the stroke's first cell; the spray dabs' count, each spray dab's seed.
  bool stroke_open = false;
  std::optional<int16_t> flatten_target;
  uint64_t spray_counter = 0;
  // Cell writes of the stroke's dabs that met a tile which could not be read; told at its end.
  uint64_t stroke_lost_writes = 0;
  // The dabs' cell list, kept so its memory serves every dab.
  core::BrushScratch scratch;
};

}  // namespace quarrend::app
