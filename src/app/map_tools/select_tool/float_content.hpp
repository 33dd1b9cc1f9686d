// Floating content: copied or lifted terrain placed on the map by a transform and shown live in the
// project while it is moved, scaled and rotated; committing writes it once more under one terrain
// undo step, cancelling restores the terrain and the selection from before. Also the frame math
// shared with the views: the destination rectangle, the snapping of the centre to whole cells,
// the frame's screen points and the scaling from a handle.
//
// Each preview restores the terrain the previous one covered (its backup) before writing anew, so
// the project always holds the terrain without the float plus at most one preview. Previews,
// commits and restores write only while no background job holds the project: a preview waits for
// the next frame, a commit is refused (the float stays).
//
// A big float's preview is worked out on a worker that reads the project as it is (the last
// preview in place, its backup standing for the terrain under it), while the window goes on
// drawing; the frame that finds it done writes it in. One such worker runs at a time: when it is
// done, its preview is written in a share per frame, and then the float's newest transform is
// asked for, so the positions a drag went through meanwhile are skipped. Committing or cancelling first waits for a running worker.
//
// Applying a big float from the window goes on beside the frames too (`apply_float`): the float
// holds its transform, the preview of that transform is finished as above, and since it already
// holds what committing would write, it is kept; only its undo step is worked out, on a worker
// holding the project, and the frame that finds it done closes the commit.
//
// UI thread only.
#pragma once

#include <imgui.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/kit/jobs/job.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/map_write.hpp"
#include "app/kit/view_kit/map_transform.hpp"
#include "core/edit/clipboard/clipboard.hpp"
#include "core/edit/clipboard/region_backup.hpp"
#include "core/edit/clipboard/float_step.hpp"
#include "core/edit/undo/patch.hpp"

namespace quarrend::render {
struct TerrainRenderer;
}

namespace quarrend::app {

// A drag on a part of the float's frame or height gizmo, with the transform as it was when the
// drag began.
struct FloatDrag {
  enum class Kind { Move, Scale, Rotate, Lift, HeightScale } kind = Kind::Move;
  core::PasteTransform start;
  float map_x = 0.0f, map_z = 0.0f;  // Move: the map point under the pointer at the start
  int u = 0, v = 0;                  // Scale: the grabbed handle
  float start_angle = 0.0f;          // Rotate
  // Lift and HeightScale: the gizmo's scale and direction and the pointer at the start.
  float pixels_per_block = 1.0f;
  ImVec2 start_pointer{}, direction{0.0f, -1.0f};
};

struct FloatRelief {
  bool heights = false;
  float min = 0.0f, max = 0.0f;
};

// The preview of one transform being worked out on a worker.
struct FloatPreview {
  core::FloatStep step;
  core::brush::SelectionCells footprint;  // the selection at the preview's transform
};
struct FloatPreviewJob {
  StopOnDropJob<FloatPreview> run;
  std::pair<core::PasteTransform, core::HeightBlend> at;
};

// A worked-out preview being written into the project a share per frame: the last preview is
// put back around it first, then its own rows are written.
struct FloatInstall {
  FloatPreview preview;
  std::pair<core::PasteTransform, core::HeightBlend> at;
  bool old_done = false;
  uint64_t next_row = 0;
};

// A cancel going on beside the frames: the backups that take the terrain back, each written a
// share per frame but for an area a later one covers.
struct FloatCancel {
  bool planned = false;  // the writes are known (no preview worker runs any more)
  std::vector<std::pair<std::shared_ptr<const core::RegionBackup>, core::RegionBackup::Area>> writes;
  size_t at = 0;
  uint64_t next_row = 0;
};

// The undo step of a float applied where its preview stands, worked out on a worker.
struct FloatApplied {
  std::optional<core::TiledPatch> patch;
  core::Losses lost;
};

struct FloatState {
  std::shared_ptr<const core::ClipboardData> data;
  std::optional<std::pair<uint64_t, uint64_t>> source;  // lifted content's origin cell
  core::PasteTransform transform;
  core::HeightBlend blend = core::HeightBlend::Merge;
  bool mask_only = false;    // only the selection's shape: writes no terrain
  bool auto_commit = false;  // commits as soon as buttons and modifiers are released
  bool select_after = false;
  core::brush::SelectionCells previous_selection;
  FloatRelief relief;
  // The terrain under the preview now in the project, as it was before the preview was written.
  std::shared_ptr<const core::RegionBackup> backup;
  std::optional<FloatPreviewJob> preview_job;
  std::optional<FloatInstall> installing;
  // What earlier previews left to free, handed to the next worker so that the frames do not free it.
  std::vector<std::shared_ptr<const void>> retired;
  std::optional<std::pair<core::PasteTransform, core::HeightBlend>> previewed;
  // The preview in the project was filtered by the tool constraints of its frame.
  bool previewed_filtered = false;
  // Apply asked for from the window and going on beside the frames: the transform applied (the
  // float holds it meanwhile), and the worker working out the undo step once it is shown.
  std::optional<std::pair<core::PasteTransform, core::HeightBlend>> applying;
  std::optional<StopOnDropJob<FloatApplied>> apply_job;
  std::optional<FloatCancel> cancelling;
  std::optional<FloatDrag> drag;
  // The float's own history of settled transforms.
  std::vector<std::pair<core::PasteTransform, core::HeightBlend>> undo, redo;
  std::optional<std::pair<core::PasteTransform, core::HeightBlend>> checkpoint;
};

// What the floats of a session share: the last copy, the blend the next paste starts with, and
// the float itself.
// Previews writing more cells than this are worked out on a worker; smaller ones in the frame.
inline constexpr uint64_t kFloatWorkerCells = 256 * 256;

struct FloatContent {
  std::shared_ptr<const core::ClipboardData> clipboard;
  uint64_t worker_cells = kFloatWorkerCells;
  // The time a frame may spend writing a worked-out preview in, or a cancel's backups back.
  std::chrono::nanoseconds write_share = kMapWriteShare;
  core::HeightBlend paste_height_mode = core::HeightBlend::Merge;
  std::optional<FloatState> floating;

  // Drops everything without restoring any terrain (the project is being replaced).
  void clear();
};

// The frame around the transformed content box, in screen points.
struct FloatFrame {
  struct Handle {
    int u = 0, v = 0;
    ImVec2 pos;
  };
  std::array<Handle, 8> handles;
  std::array<ImVec2, 4> corners;
  ImVec2 top_mid, knob;
};

namespace selection {

inline constexpr float kPickRadius = 9.0f;

// The inclusive map rectangle (x0, x1, z0, z1) a float writes: its destination, or for lifted
// content the source widened by the destination. None for a paste entirely off the map.
std::optional<std::array<int64_t, 4>> float_region(const core::ClipboardData& data, const core::PasteTransform& t,
                                                   const std::optional<std::pair<uint64_t, uint64_t>>& source,
                                                   uint64_t map_w, uint64_t map_d);
// Moves the centre so that the rotated content box starts on whole cells.
core::PasteTransform snap_centre(core::PasteTransform t, size_t w, size_t d);
// The transform after dragging handle (u, v) to map point (x, z), the opposite side held fixed.
core::PasteTransform scale_from_handle(const core::PasteTransform& start, size_t w, size_t d, bool keep_aspect, int u,
                                       int v, float x, float z);

// Starts a float (cancelling any other first) centred near (cx, cz) and previews it.
void begin_float(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer,
                 std::shared_ptr<const core::ClipboardData> data, bool mask_only,
                 std::optional<std::pair<uint64_t, uint64_t>> source, bool auto_commit, float cx, float cz,
                 const core::brush::ConstraintSet& constraints);
// Copies the selection's bounds into a float: the entries' parts (none: its outline only), lifted
// out of place when `lift`. False when the selection is empty.
bool float_selection(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer,
                     const std::vector<core::ClipboardEntry>& entries, bool lift, bool auto_commit,
                     const core::brush::ConstraintSet& constraints);
// Writes the float at its current transform when that changed since the last preview: at once,
// or for a big float by starting a worker, whose preview a later call writes in.
void update_float_preview(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer,
                          const core::brush::ConstraintSet& constraints);
// Whether a worker is working out the float's next preview, or it is being written in.
bool float_preview_running(const FloatContent& fc);
// Waits for a running preview worker and writes its preview in whole.
void finish_float_preview(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer);
// Applies the float for good as one terrain undo step. False (and the float kept) while a job
// holds the project.
bool commit_float(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer,
                  const core::brush::ConstraintSet& constraints);
// Applies the float as `commit_float` does, with the same terrain, selection and undo step; a
// big float unfiltered by constraints is applied beside the frames, which `update_float_preview`
// carries on until the float is gone. False (and the float kept) while a job holds the project.
bool apply_float(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer,
                 const core::brush::ConstraintSet& constraints);
// Whether the float is being applied beside the frames.
bool float_applying(const FloatContent& fc);
// Cancels the float as `cancel_float` does, with the same terrain and selection; a big float is
// taken back beside the frames, which `update_float_preview` carries on until the float is gone.
// A float being applied is not cancelled.
void cancel_float_beside(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer);
// Whether the float is being applied or cancelled beside the frames: it takes no input meanwhile.
bool float_ending(const FloatContent& fc);
// Restores the terrain and the selection from before the float, and drops it. A float being
// applied is not thrown away: its apply is finished at once instead.
void cancel_float(FloatContent& fc, AppContext& ctx, render::TerrainRenderer* renderer);

}  // namespace selection
}  // namespace quarrend::app
