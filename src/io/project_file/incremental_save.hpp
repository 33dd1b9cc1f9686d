// The save thread's work: the numbered backups of the target, then either a whole new file or,
// when the file on disk still has the project's shape, an incremental save that copies the file
// and rewrites only the meta, the slots of the changed regions, the preview, the index and the
// header before renaming the copy over the target.
//
// Both ways keep the target whole: it is either the old file or the complete new one. The
// incremental way writes into a copy, never into the target itself, and only while the file is
// still the one its kept layout was read from; dead space left by slots that moved to the end
// stays until the next full save. Either way the new file is read back before it replaces the
// target, and backups are made whole before any older one moves.
//
// Runs on the save thread; only reads the project (shared, not changed meanwhile). The progress
// pair is the only state shared with other threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>

#include "core/bytes.hpp"
#include "core/project/terrain_project.hpp"
#include "core/result.hpp"
#include "io/project_file/container.hpp"
#include "io/project_file/meta.hpp"
#include "io/project_file/progress.hpp"
#include "io/project_file/slot_layout.hpp"

namespace quarrend::io {

using DirtyRegions = std::set<std::pair<int64_t, int64_t>>;  // (region x, region z)

// Backup number i of `target` (1 is the newest): the target's file name followed by ".bak<i>",
// in the target's folder.
std::filesystem::path bak_path(const std::filesystem::path& target, uint64_t i);

// When the target exists and `count` is not 0: copies the target (content and permission bits)
// under a temporary name beside backup 1 and syncs it; only once it is whole, moves each backup
// i - 1 to i from the oldest down (backup `count` drops out) and renames the copy to backup 1.
// Every step leaves each backup file whole, and a failure stops the rotation there: the error
// ("keeping a backup of <target> as <backup 1>", with the cause, a full disk as DiskFull) comes
// back, the temporary copy is removed and the backups made before stay.
[[nodiscard]] Status rotate_backups(const std::filesystem::path& target, uint64_t count);

// The incremental save with the kept index `kept` of the file at `target`. When the file is no
// longer the one `kept` describes (its header, index or length differ: another editor saved it, it
// was truncated or replaced) or its slots are not sound (slot_layout_sound), the project is
// written whole by the full save instead; the copy is checked again once made. Failures: the copy
// ("copy <target> -> <tmp>" with the system's error; the partial copy is removed), an invalid
// project, "project dimensions changed, full save required", "region grid changed, full save
// required", "region size changed, full save required", opening the copy ("opening <tmp>"), any
// encoding or write (the copy is then removed), the rename ("rename <tmp> -> <target>", the
// complete copy stays). `progress` goes from 0 to dirty regions × planes per region.
[[nodiscard]] Result<QuarrendIndex> save_project_incremental_atomic_with_progress(
    const std::filesystem::path& target, const core::TerrainProject& project, Progress* progress,
    std::optional<ByteSpan> preview, const QuarrendIndex& kept, const DirtyRegions& dirty,
    MetaOverrides overrides = {});

// What the interface hands the save thread, captured when the save starts.
struct SaveInputs {
  std::filesystem::path target;
  std::optional<ByteSpan> preview;        // PNG; absent or empty: the file keeps its old preview
  std::optional<QuarrendIndex> kept;      // of the last save or load of this project
  DirtyRegions dirty;                     // regions whose cells changed since then
  bool same_path = false;                 // the target is the file `kept` describes
  bool objects_changed = false;           // object layers, schematics or placed objects changed
  uint64_t object_count = 0;              // schematic entries the project has now
  uint64_t backups = 0;                   // backups to keep (0: none)
  const core::NodeGraph* graph = nullptr; // stored in place of the project's own graph
  const core::PathSet* river_paths = nullptr;  // stored in place of the project's own paths
  const core::PathSet* curve_paths = nullptr;
  MetaOverrides overrides() const {
    MetaOverrides o(graph);
    o.river_paths = river_paths;
    o.curve_paths = curve_paths;
    return o;
  }
};

// The save thread body: rotates the backups (a backup that fails fails the save before the target
// is touched), then takes the full save when there is no kept index, the path differs, objects
// changed or the kept object list has another length, else the incremental save. Its shape
// errors reach the caller: it never falls back to a full save itself.
[[nodiscard]] Result<QuarrendIndex> run_save(const SaveInputs& inputs, const core::TerrainProject& project,
                                             Progress& progress);

}  // namespace quarrend::io
