// An export never leaves a damaged or mixed world behind: it writes into a hidden staging folder
// on the destination's own file system and moves the result in only when the whole world is
// written. A failed export removes the staging folder and leaves the destination as it was.
//
// Sections: where the staging goes · one export per destination · the journal · re-export.
//
// Where the staging goes. The destination's real path is resolved first (links followed), and
// the staging folder goes beside it, so that every move is a rename within one mount; when the
// destination is itself a mount point, beside it is another file system and the staging folder
// goes inside it instead.
//
// One export per destination. A staging holds an exclusive `flock` on a lock file beside its
// staging folder for as long as it lives; a second staging of the same destination fails at once
// ("another export is writing into <folder>") and makes nothing. The lock file is removed when the
// lock is released.
//
// The journal. Before the first move, the staging folder records its destination and the moves it
// is about to make. An export killed during the moves leaves that folder behind; the next staging
// of the destination (under the lock, so that folder's owner is gone) finishes the moves when the
// new world had begun to move in, else puts the moved-aside items back, then removes the folder.
// What it did is in `recovery_notes()`. The journal stays until every move is settled and goes
// first when a staging folder is removed, so a death anywhere in the clean-up leaves either a
// journal whose moves are all settled or a folder without one, which is simply removed; recovery
// itself can be killed and run again. An item moved in is never moved aside by a recovery, even
// when a folder left by an older build lost its moved-aside items before its journal.
//
// Re-export. A re-export into an existing world replaces everything an export writes, as a whole
// (the items of `kExportedWorldItems`: both layouts of region and entity folders, level.dat, the
// separate world-generation file and the height datapack), whether or not the new export writes
// each of them, so nothing of an earlier export survives beside the new one (no stale region file
// of a larger map, no datapack of another height range). Everything else in the destination
// (player data, other datapacks, the game's own files) is left alone.
//
// Single threaded: one staging per export, used on the export's thread.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "io/anvil/export_sink.hpp"

namespace quarrend::io::anvil {

// What an export owns in a world folder, as "/"-separated paths relative to its root. No item
// lies inside another.
inline constexpr std::array<std::string_view, 7> kExportedWorldItems = {
    "region",
    "entities",
    "dimensions/minecraft/overworld/region",
    "dimensions/minecraft/overworld/entities",
    "level.dat",
    "data/minecraft/world_gen_settings.dat",
    "datapacks/quarrend",
};

// rename(2): 0, or -1 with errno set.
int rename_path(const std::filesystem::path& from, const std::filesystem::path& to);
// remove(3) (unlink, or rmdir for a folder, links not followed): 0, or -1 with errno set.
int remove_path(const std::filesystem::path& path);
// Whether two existing paths lie on one mount, so that a rename between them cannot fail with
// EXDEV (a bind mount of the same file system counts as another mount).
bool on_same_mount(const std::filesystem::path& a, const std::filesystem::path& b);

// The file-system calls whose outcome decides where a staging goes, whether its moves land and how
// far its clean-up got, replaceable so that tests can fake another mount or stop the process after
// a move or a removal.
struct StagingFileOps {
  std::function<int(const std::filesystem::path&, const std::filesystem::path&)> rename = rename_path;
  std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> same_mount = on_same_mount;
  std::function<int(const std::filesystem::path&)> remove = remove_path;
};

class ExportLock;

class ExportStaging {
 public:
  // Resolves the destination, creates its missing parent folders, takes the destination's lock,
  // finishes or undoes what an interrupted export into it left, then creates a new hidden staging
  // folder with a unique name (mkdir, which never reuses or follows an existing entry). Fails,
  // making nothing, when the destination exists and is not a folder, names no folder of its own
  // (a file-system root), or cannot be written into (checked as `check` does), or when another
  // export holds its lock.
  [[nodiscard]] static Result<ExportStaging> begin(const std::filesystem::path& destination,
                                                   StagingFileOps ops = {});

  // What `begin` would refuse about the destination, found without creating anything (a dry
  // run): a destination that is not a folder, or a folder the export could not write into (the
  // nearest existing one when folders are missing).
  [[nodiscard]] static Status check(const std::filesystem::path& destination);

  ExportStaging(ExportStaging&& other) noexcept;
  ExportStaging& operator=(ExportStaging&&) = delete;
  ExportStaging(const ExportStaging&) = delete;
  ExportStaging& operator=(const ExportStaging&) = delete;
  // Removes the staging folder and everything in it (an export that did not commit), then
  // releases the lock.
  ~ExportStaging();

  // Where the export writes.
  const ExportSink& sink() const { return sink_; }
  const std::filesystem::path& folder() const { return folder_; }
  // The destination's real path, where `commit` moves the world.
  const std::filesystem::path& destination() const { return destination_; }
  // One line for every interrupted export that `begin` finished or undid.
  const std::vector<std::string>& recovery_notes() const { return notes_; }

  // Moves the staged world into the destination. Without a destination folder the staging folder
  // itself becomes it. Otherwise every item of `kExportedWorldItems` already in the destination
  // is moved aside into the staging folder, then every staged item is moved in; when a move fails
  // the moves already made are undone and the error returned (when even the undo fails, the
  // staging folder is kept for the next export to finish the undo). On success the staging
  // folder, with the replaced items, is removed and the lock released.
  [[nodiscard]] Status commit();

 private:
  ExportStaging(std::filesystem::path destination, std::filesystem::path folder, StagingFileOps ops,
                std::unique_ptr<ExportLock> lock, std::vector<std::string> notes);

  [[nodiscard]] Status merge_into_destination();
  void remove_folder();

  std::filesystem::path destination_;
  std::filesystem::path folder_;  // empty once committed, kept or moved from
  ExportSink sink_;
  StagingFileOps ops_;
  std::unique_ptr<ExportLock> lock_;  // released after the folder is gone
  std::vector<std::string> notes_;
};

}  // namespace quarrend::io::anvil
