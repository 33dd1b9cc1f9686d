// The node editor's live preview: a frame step that notices graph changes by a fingerprint of
// everything the previews show, waits until the graph has been quiet for 150 ms, runs the graph
// at 1:N on a detached worker thread named "node-preview" over copies, and adopts the result into
// the node pictures, the statistics, the 2D map's sink overlay and the preview project the views
// draw. The evaluation cache travels into each run and back with its result, cancelled or not.
//
//   NodePreviewDeps deps{...};   // the context, the node editor's state, the store, the clock
//   step_node_preview(deps);     // once per frame, after the dock area and before the dialogs
//
// The worker shares with the interface only the read-only project, the cancel flag, the progress
// counters and the one-message channel, polled without waiting. Textures are made and retired on
// the interface thread only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "app/kit/platform/clock.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/image/image.hpp"
#include "core/node_eval/eval_memo.hpp"
#include "core/node_eval/graph_eval.hpp"
#include "core/store/plane_storage.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::nodes_panel {

// The one message a preview run sends.
struct NodePreviewResult {
  std::vector<std::pair<uint32_t, core::image::Rgba8Image>> thumbnails;
  std::vector<std::pair<uint32_t, FieldStats>> field_stats;
  std::vector<std::tuple<uint32_t, core::image::Rgba8Image, std::vector<std::array<uint8_t, 3>>>> posterize_groups;
  std::shared_ptr<core::TerrainProject> project;  // the sinks applied; none without live preview
  std::optional<core::image::Rgba8Image> overlay_image;
  core::EvalCache cache;
  uint64_t generation = 0;
  bool cancelled = false;
};

// The worker's side of the channel: it fills `result` once, or marks itself gone.
struct PreviewChannel {
  std::mutex mutex;
  std::optional<NodePreviewResult> result;
  bool closed = false;  // the worker ended without sending
};

struct NodePreviewJob {
  std::shared_ptr<PreviewChannel> channel;
  platform::TimePoint started{};
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<core::ProgressPair> progress;
};

// What one run works on; the worker owns it.
struct PreviewRun {
  core::NodeGraph graph;
  std::shared_ptr<const core::TerrainProject> project;
  size_t step = 1;
  uint32_t grid_w = 0, grid_h = 0;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<core::ProgressPair> progress;
  core::EvalCache cache;
  uint64_t terrain_rev = 0, selection_rev = 0, constraints_rev = 0;
  uint64_t generation = 0;
  bool live = false;
  // The machine's memory at the start: the preview project is copied only when a full copy fits.
  std::optional<core::planes::MemFigures> memory;
};

// The live preview's state between frames.
struct NodePreviewState {
  std::optional<NodePreviewJob> job;
  std::optional<uint64_t> key;  // of the last accepted change
  uint64_t generation = 0;
  std::optional<platform::TimePoint> pending_since;
  std::optional<core::EvalCache> cache;  // absent while a run holds it
  std::optional<std::string> overlay;    // the "nodes_preview" texture while one is shown
  // Starts the worker (tests replace it to run a run in place); false when it could not start.
  std::function<bool(PreviewRun, std::shared_ptr<PreviewChannel>, std::function<void()>)> start_worker;
};

struct NodePreviewDeps {
  AppContext& ctx;
  NodesUiState& ui;
  NodePreviewState& state;
  bool live_preview = false;
  uint64_t constraints_revision = 0;
  platform::TimePoint now{};
  render::UiTextureStore* textures = nullptr;
  std::vector<std::string>& retired;  // released at the start of the next frame
  std::optional<render::UiTexture>& map_overlay;  // what the 2D map view draws
  std::function<void()> mark_all_dirty;
  std::function<void()> request_repaint;
  std::function<void(std::chrono::milliseconds)> request_repaint_after;
};

// The change key: the live flag and the output fingerprint, multiplied and rotated.
uint64_t preview_key(bool live, uint64_t fingerprint);
// The progress total of a run: every node's outputs (at least one each, at least 1 in all), plus
// the sinks and 3 when the run applies them.
uint64_t preview_progress_total(const core::NodeGraph& graph, bool apply);
// The preview grid of a width × depth map at step N (0 counts as 1): ceil(W / N) × ceil(H / N).
std::pair<uint32_t, uint32_t> preview_grid(uint64_t width, uint64_t depth, uint32_t n);

// One run, on the calling thread: the evaluation, the preview project, the overlay, the pictures
// and the statistics. Cancelled runs hand back only the cache and the generation.
NodePreviewResult run_node_preview(PreviewRun run);
// Starts `run_node_preview` on a detached thread named "node-preview" that fills the channel and
// then calls `repaint`; false when the thread could not be started.
bool start_preview_thread(PreviewRun run, std::shared_ptr<PreviewChannel> channel, std::function<void()> repaint);

// The frame step: request, progress label, poll and adoption, start.
void step_node_preview(NodePreviewDeps& deps);

// Forgets the key and the cache and asks for a new preview ("Recompute preview").
void refresh_node_preview(AppContext& ctx, NodePreviewState& state);

}  // namespace quarrend::app::nodes_panel
