// The heightmap import job at its place in the dialog host pass: its progress while the worker
// resamples, and the adoption of the result into the project once the interface holds the project
// alone (a result that arrives while a save or another job shares the project waits in its slot).
// UI thread only.
#pragma once

#include <functional>

#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::heightmap_import {

// What an adoption resets outside the context: the renderer's terrain, and after a whole-map
// import the views framed anew and the picked object dropped (`reframe`).
struct ImportAdoption {
  render::TerrainRenderer& renderer;
  std::function<void()> reframe;
};

// Polls the import slot (which must hold a job).
void step_job(AppContext& ctx, AppHost& host, const ImportAdoption& views);

}  // namespace quarrend::app::heightmap_import
