// The document: opening (with the lock check), saving (the request the save thread receives),
// creating a new project on a worker, installing a finished project, the unsaved-changes guard,
// autosave, and the load, save, world, bake and erosion jobs' completion at their places in the
// dialog host pass. Free functions over the application's context and the hooks below.
// UI thread only; workers own their inputs and share only their progress pair.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/kit/shell/mcp_call.hpp"
#include "app/kit/document/pending_action.hpp"
#include "app/kit/platform/clock.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"
#include "core/bytes.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::document {

// The path tools' paths as a save writes them.
struct LivePaths {
  core::PathSet river;
  core::PathSet curve;
};

// What the document reaches besides the context: the renderer, the readers and writers (tests
// replace them), the lock file, the save's thumbnail, and what a replaced terrain resets in the
// views, tools and node editor.
struct Hooks {
  render::TerrainRenderer& renderer;
  const ProjectLoader& project_loader;
  const SaveWriter& save_writer;
  // The next save keeps a backup of the file it replaces (after a paging read fault); the save
  // clears it.
  bool& backup_next_save;
  std::function<std::filesystem::path(const std::filesystem::path&)> lock_path;
  std::function<void()> create_lock;
  std::function<void()> clean_lock;
  // Starts the save's thumbnail, which the frames then draw a share at a time; none (the worker
  // starts at once, without a thumbnail) once the device is lost or when it cannot be drawn.
  std::function<ThumbnailSteps()> thumbnail;
  // Every view framed anew on the project.
  std::function<void()> reframe_views;
  // The brush stroke ended, the picked object dropped, the node editor's history and the hovered
  // cell forgotten.
  std::function<void()> end_stroke;
  std::function<void()> forget_pick;
  std::function<void()> forget_node_history;
  std::function<void()> forget_hover;
  // The symmetry tool's points dropped, its copies back to 2, nothing dragged or selected.
  std::function<void()> forget_symmetry;
  // The ruler's measurements and the copied content belong to the map being replaced: measured
  // cells and a paste would mean nothing (or land off the map) on the next one.
  std::function<void()> forget_ruler;
  std::function<void()> forget_clipboard;
  // Pictures still being decoded for an import let go: their window would open on another map.
  // Unset: they are kept.
  std::function<void()> forget_imports;
  // The path tools take the installed project's paths (histories emptied); a save writes their
  // live paths. Unset: neither happens.
  std::function<void()> adopt_paths;
  std::function<LivePaths()> live_paths;
};

// ---- open -----------------------------------------------------------------------------------
// Starts loading the path in the load slot (a load already there is dropped unjoined); a file
// another instance holds opens the "File locked" message with the path in `locked_path` instead.
// Nothing else changes until the result is adopted.
void load_and_open(AppContext& ctx, std::optional<std::filesystem::path>& locked_path, const Hooks& hooks,
                   const std::filesystem::path& path);
// The file-open picker, then load_and_open with its answer (in a later frame when the picker runs
// beside the frames). An answer for a project no longer open is dropped; one that would replace
// changes made while the picker was up holds the open in `pending_action` instead.
void open_dialog(AppContext& ctx, std::optional<std::filesystem::path>& locked_path, const Hooks& hooks,
                 std::optional<PendingAction>& pending_action);
// Installs a loaded project: the lock moves from the old file to the new, which goes first in the
// recent files.
void apply_load_result(AppContext& ctx, const Hooks& hooks, io::LoadedProject loaded,
                       const std::filesystem::path& path);

// ---- save -----------------------------------------------------------------------------------
// Saves to `project_path`, or asks for a path first.
void save(AppContext& ctx, const Hooks& hooks);
// The "Save As" picker, then save_to_path; a cancelled picker starts nothing, nor one whose answer
// arrives after another project took the window.
// `then` (may be empty) runs after the answer was acted on, whether or not a save started.
void save_dialog(AppContext& ctx, const Hooks& hooks, std::function<void()> then = {});
// Who asked for a save besides the window: `waiter` is told its end; `full` writes the whole
// file anew rather than only the regions changed since the last save.
struct SaveCaller {
  std::shared_ptr<SaveWaiter> waiter;
  bool full = false;
};
// Starts the save of the project as it is now to the path: its thumbnail is drawn over the next
// frames, then the worker encodes it and writes the file; nothing while a save runs (or a
// whole-map write holds the map). True when it started.
bool save_to_path(AppContext& ctx, const Hooks& hooks, const std::filesystem::path& path, SaveCaller caller = {});
// Draws this frame's share of a waiting save's thumbnail (with `finish`, all that is left) and
// starts the save's worker once the picture is done. Nothing without a save that waits.
void advance_save(AppContext& ctx, const Hooks& hooks, bool finish);

// ---- new project and adoption ---------------------------------------------------------------
// Deletes the open project's lock and starts the new-project worker in the world slot.
void new_project(AppContext& ctx, const Hooks& hooks, const NewProjectSettings& settings);
// Installs a finished project as a new document without a file (the old file's lock removed).
void adopt_new_project(AppContext& ctx, const Hooks& hooks, std::shared_ptr<core::TerrainProject> made);
// The shared part of both adoptions (`loaded`: from its file).
void adopt_common(AppContext& ctx, const Hooks& hooks, std::shared_ptr<core::TerrainProject> next, bool loaded);

// ---- guard and autosave -----------------------------------------------------------------------
// False lets the caller act now; true means the action is held in `pending_action` (replacing
// any held before) until the user answers.
bool guard_dirty(const AppContext& ctx, std::optional<PendingAction>& pending_action, PendingAction action);
// Saves an open file with changes once the interval since `last_autosave` has passed.
void step_autosave(AppContext& ctx, AppHost& host, platform::TimePoint& last_autosave, const Hooks& hooks);

// ---- job steps --------------------------------------------------------------------------------
// Each polls its slot (which must hold a job): progress while it runs; once finished, the join,
// the adoption and the status line or message.
// True when a project was loaded and adopted.
bool step_load_job(AppContext& ctx, const Hooks& hooks);
// True when the save succeeded, false when it failed; none while it runs.
std::optional<bool> step_save_job(AppContext& ctx, const Hooks& hooks);
void step_world_job(AppContext& ctx, const Hooks& hooks);
// The node graph's bake: the baked project adopted with its undo step, the baked sinks disabled
// and recorded against that step in `baked_sinks`. Answers the agent's reply once finished.
using BakedSinks = std::map<uint64_t, std::vector<uint32_t>>;
std::optional<McpReply> step_bake_job(AppContext& ctx, render::TerrainRenderer& renderer, BakedSinks& baked_sinks);
// The whole-map erosion: the worker's difference written into the map (a share per frame through
// the map-write slot when it spans many tiles) and pushed as one undo step, "status.erosion_applied"
// once written; a worker refusal shows its text, a worker that died "status.erosion_failed", a
// cancelled run "status.erosion_cancelled" and no result "Nothing to apply".
void step_erosion_job(AppContext& ctx, render::TerrainRenderer& renderer);
using app::mark_regions_dirty;
// A changed area: redrawn, its 512 × 512 regions marked for the next save, the revision raised.
void mark_changed_area(AppContext& ctx, render::TerrainRenderer& renderer, const core::CellRect& rect);

}  // namespace quarrend::app::document
