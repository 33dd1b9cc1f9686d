// What every feature of the window uses: the document (the project, its file, its history, the
// node graph and the selection it reads), the settings (options, language, key bindings), the
// native services, the status line with its progress, the message window and the job slots.
// Features receive it (and the host) as arguments; the application object owns it.
//
// The project is shared copy-on-write: background jobs hold a reference to it, and the interface
// changes it in place only through `project_mut`, which yields it only while the context holds the
// only reference (it alone hands references out, on this thread).
// UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/kit/keymap/keymap.hpp"
#include "app/kit/platform/native_services.hpp"
#include "app/kit/selection/selection_state.hpp"
#include "app/kit/settings/options.hpp"
#include "app/kit/shell/graph_inputs.hpp"
#include "app/kit/shell/job_slots.hpp"
#include "core/edit/undo/undo_redo.hpp"
#include "core/nodes/node_graph.hpp"
#include "core/platform/localization.hpp"
#include "core/project/terrain_project.hpp"
#include "io/project_file/container.hpp"
#include "io/project_file/progress.hpp"

namespace quarrend::app {

// The message window's text; it shows while one is set.
struct Message {
  std::string title;
  std::string body;
};

struct AppContext {
  // ---- document -------------------------------------------------------------------------------
  std::shared_ptr<core::TerrainProject> project;
  std::optional<std::filesystem::path> project_path;
  std::optional<io::QuarrendIndex> project_index;
  std::set<std::pair<int64_t, int64_t>> dirty_regions;
  bool dirty = false;
  bool layers_changed = false;
  // Bumped whenever another document takes the window's place (a load, a new project), so that a
  // box's answer that arrives later for the one before can be told apart and dropped.
  uint64_t document_serial = 0;
  uint64_t project_revision = 0;
  uint64_t selection_revision = 0;
  core::UndoRedo undo{100, 268435456};
  std::pair<int16_t, int16_t> height_range{0, 0};
  std::shared_ptr<const core::TerrainProject> preview_project;
  core::NodeGraph node_graph;
  // Nodes the agent tools placed themselves; a later wire into one places it again. Ids mean
  // nothing in another graph, so every replacement of the graph empties the set.
  std::set<uint32_t> mcp_auto_placed;
  bool node_inputs_changed = false;
  // The terrain selection, and the saved constraint sets by name (replaced whole, never changed
  // in place); the node graph reads both through its input slots.
  SelectionState selection;
  core::ConstraintPresetsSlot constraint_presets =
      std::make_shared<const std::unordered_map<std::string, core::brush::ConstraintPreset>>();
  // The other sources of the graph's inputs, kept for the whole run: decoded ImageInput pictures,
  // the block colour table (built from `block_color_source` on first need; unset: no blocks),
  // and the finished Script runs.
  NodeImageCache node_images;
  core::BlockColorsSlot block_color_cache;
  std::function<std::vector<core::BlockColor>()> block_color_source;
  core::ScriptResultsSlot script_results = std::make_shared<const core::ScriptResults>();

  // ---- settings -------------------------------------------------------------------------------
  Options options;
  bool options_dirty = false;
  bool keymap_dirty = false;
  core::localization::Locale locale;
  Keymap keymap;
  std::shared_ptr<platform::NativeServices> services;

  // ---- status line, message window, jobs ------------------------------------------------------
  std::string status;
  uint64_t status_progress_done = 0;
  uint64_t status_progress_total = 0;
  std::string status_progress_label;
  std::optional<Message> message;
  AsyncJobs jobs;

  // Floating content is shown by writing it into the project; a job that takes the project must
  // never see that preview, so every start of one cancels the float first (set by the owner of
  // the float).
  std::function<void()> settle_float;
  // Before a job that takes a share of the project (or replaces it) starts: false while a
  // whole-map write holds the map half written, with the busy text on the status line; the job
  // must then not start.
  [[nodiscard]] bool before_project_job();

  // Logs the text and shows it on the status line.
  void set_status(std::string text);
  // Shows a running job's progress under the label on the status line.
  void show_progress(const io::Progress& progress, std::string label);
  // The project for an in-place change, only while no job shares it.
  core::TerrainProject* project_mut();
  // Replaces the project whole (the old one stays with whoever still holds it).
  void replace_project(std::shared_ptr<core::TerrainProject> project);
  // True when a full copy of the project fits in memory; otherwise opens the low-memory message.
  bool can_copy_project();
  // Replaces the graph's runtime inputs with the current values, shared, not copied: the
  // selection (absent when empty), the constraint sets (always present), the block colours (only
  // while some node is a NearestBlockColor), the ImageInput pictures and the script results.
  // Run before the graph is copied for a bake, a preview or an export.
  void sync_node_graph_inputs();
  // The block colour table, built once from `block_color_source` (empty without one).
  core::BlockColorsSlot script_block_colors();
};

// ---- answers that arrive in a later frame ---------------------------------------------------------

// True while the document numbered `serial` is still the window's; otherwise logs that the answer
// of a box asked for it was dropped.
bool same_document(const AppContext& ctx, uint64_t serial);
// `then` wrapped for a box's answer: it runs only while the document the box was opened for is
// still the window's, since an answer that arrives after another project took its place would act
// on one it was never meant for. The context must outlive the box (the application owns both).
template <class Then>
auto for_this_document(AppContext& ctx, Then then) {
  return [&ctx, serial = ctx.document_serial, then = std::move(then)](auto answer) mutable {
    if (same_document(ctx, serial)) then(std::move(answer));
  };
}

// ---- the bookkeeping every edit of the terrain shares --------------------------------------------

// Adds every 512 × 512 region the inclusive cell rectangle meets to the save's dirty regions.
void mark_regions_dirty(AppContext& ctx, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1);
// The height range shown by the status bar, refreshed from the project when it is stale.
void refresh_height_range(AppContext& ctx, core::TerrainProject& project);
// The undo-loss text for what a step or a stroke could not keep; empty when it kept everything.
std::string undo_loss_text(const AppContext& ctx, const core::Losses& losses, uint64_t lost_writes);

}  // namespace quarrend::app
