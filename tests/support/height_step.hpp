// One undo step of the terrain made by hand, for tests that need the history to hold something
// real: the application's context, or the narrow one a tool handler gets.
#pragma once

#include <utility>

#include "core/edit/undo/undo_redo.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::test {

// Raises cell 0 of the project by `delta` and records it as one undo step, so that Undo and Redo
// have something real to do; returns the height before.
template <class Context>
float push_height_step(Context& app, float delta = 5.0f) {
  core::TerrainProject& p = *app.project_mut();
  const float before = p.height_at(0);
  p.set_height_at(0, before + delta);
  core::SparsePatch::Heights h;
  h.cells.push_back({0, before, before + delta});
  h.rect = core::CellRect{0, 0, 0, 0};
  app.undo.push(core::Patch{core::SparsePatch{std::move(h)}});
  return before;
}

}  // namespace quarrend::test
