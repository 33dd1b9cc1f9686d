// An export never leaves a damaged or mixed world behind: it writes into a hidden staging folder
// beside the destination (same parent folder, so every move is a rename within one file system)
// and moves the result in only when the whole world is written. A failed export removes the
// staging folder and leaves the destination as it was.
//
// A re-export into an existing world replaces everything an export writes, as a whole (the items
// of `kExportedWorldItems`: both layouts of region and entity folders, level.dat, the separate
// world-generation file and the height datapack), whether or not the new export writes each of
// them, so nothing of an earlier export survives beside the new one (no stale region file of a
// larger map, no datapack of another height range). Everything else in the destination (player
// data, other datapacks, the game's own files) is left alone.
//
// Single threaded: one staging per export, used on the export's thread.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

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

class ExportStaging {
 public:
  // Creates the parent folder of `destination` when missing, then a new hidden folder in it with a
  // unique name (mkdir, which never reuses or follows an existing entry). Fails when the
  // destination exists and is not a folder, or names no folder at all (a file-system root).
  [[nodiscard]] static Result<ExportStaging> begin(const std::filesystem::path& destination);

  ExportStaging(ExportStaging&& other) noexcept;
  ExportStaging& operator=(ExportStaging&&) = delete;
  ExportStaging(const ExportStaging&) = delete;
  ExportStaging& operator=(const ExportStaging&) = delete;
  // Removes the staging folder and everything in it (an export that did not commit).
  ~ExportStaging();

  // Where the export writes.
  const ExportSink& sink() const { return sink_; }
  const std::filesystem::path& folder() const { return folder_; }

  // Moves the staged world into the destination. Without a destination folder the staging folder
  // itself becomes it. Otherwise every item of `kExportedWorldItems` already in the destination
  // is moved aside into the staging folder, then every staged item is moved in; when a move fails
  // the moves already made are undone (as far as the file system allows) and the error returned.
  // On success the staging folder, with the replaced items, is removed.
  [[nodiscard]] Status commit();

 private:
  ExportStaging(std::filesystem::path destination, std::filesystem::path folder)
      : destination_(std::move(destination)), folder_(folder), sink_(std::move(folder)) {}

  [[nodiscard]] Status merge_into_destination();
  void remove_folder();

  std::filesystem::path destination_;
  std::filesystem::path folder_;  // empty once committed or moved from
  ExportSink sink_;
};

}  // namespace quarrend::io::anvil
