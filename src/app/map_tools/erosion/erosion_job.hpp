// The whole-map erosion job: the start from the erosion options (`spawn_erosion_job`) and the
// worker's work (`erode_project`, `erosion_difference`). The worker erodes the project's heights,
// then writes them into a full copy of the project for the cells the tool constraints let
// through, limited to the project's height bounds, and hands back the copy's difference from the
// project; the dialog host writes it into the map (a share per frame for a big one) as one undo
// step (document::step_erosion_job).
//
//   if (erosion::can_start(ctx)) erosion::spawn_erosion_job(ctx, tools);
//   ...Cancel: ctx.jobs.erosion->cancel->store(true);
//
// Memory: the start refuses with the low-memory message, before anything is copied, when the
// job's peak (`job_peak_bytes`) does not fit in the usable memory.
// UI thread, apart from `erode_project`, which runs on the worker and touches only its request.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/kit/settings/options.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/edit/undo/patch.hpp"
#include "core/erosion/erosion.hpp"
#include "core/layers/constraints.hpp"
#include "core/result.hpp"
#include "core/store/plane_storage.hpp"

namespace quarrend::app {
struct ConstraintsState;
}  // namespace quarrend::app

namespace quarrend::app::erosion {

// What the worker receives, all by value or shared reference.
struct ErosionRequest {
  core::brush::ConstraintSet constraints;
  SharedProject project;
  core::erosion::ErosionParams params;
  std::shared_ptr<const std::atomic<bool>> cancel;
};

// The four options with the project's water level; a cell is one block.
core::erosion::ErosionParams erosion_params(const Options& options, const core::TerrainProject& project);

// The bytes the job holds at its peak, the largest of its three steps: the simulation on the
// handed-over heights; the project's dense copy with the eroded heights written into it; the copy
// compared with the project into the undo step. Saturates at the largest u64.
uint64_t job_peak_bytes(uint64_t width, uint64_t depth, const core::erosion::ErosionParams& params);
// Whether that peak fits the usable share of `figures`; unknown figures let it through.
bool job_fits(uint64_t width, uint64_t depth, const core::erosion::ErosionParams& params,
              const std::optional<core::planes::MemFigures>& figures);

// The eroded copy, or null when cancelled or when no height changed. `done` gains one per pass.
// A copy that cannot be made is an error.
Result<std::shared_ptr<core::TerrainProject>> erode_project(const ErosionRequest& request,
                                                            std::atomic<uint64_t>* done);

// The eroded copy's difference from the request's project, the copy let go on the worker; null
// when `erode_project` gives nothing.
Result<std::shared_ptr<core::UndoDiff>> erosion_difference(const ErosionRequest& request, std::atomic<uint64_t>* done);

// Whether "Apply to whole map" may start a job: a project with cells, and neither an erosion
// job nor a node-graph bake running.
bool can_start(const AppContext& ctx);

// Starts the job when `can_start` allows and the memory check passes: the Near rows' masks are
// computed afresh first, so every row filters the job; status "Eroding…". A thread that cannot
// start records no job and shows the erosion failure.
void spawn_erosion_job(AppContext& ctx, ConstraintsState& tools);

}  // namespace quarrend::app::erosion
