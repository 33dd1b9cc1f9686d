// Opening a project file into memory: the whole project with dense planes (`load_project`), and
// the saved preview image with the save time alone (`read_project_preview`, for the recent-files
// cards of the start screen).
//
// Everything a file claims is checked before it is relied on: the header's region grid against
// the index and against the map size the meta gives, the map size against what cell indices
// address and what memory holds, every decompression against the size its content may have. A
// file that disagrees with itself is an error, never a write outside the map.
//
// Both hold no lock; load_project decodes regions on the work-stealing pool as well as on its
// caller's thread, and the progress counters are the only state it shares. Nothing is written; the file is closed on every path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/bytes.hpp"
#include "core/project/terrain_project.hpp"
#include "core/result.hpp"
#include "core/store/plane_storage.hpp"
#include "io/project_file/container.hpp"
#include "io/project_file/meta.hpp"
#include "io/project_file/progress.hpp"

namespace quarrend::io {

struct LoadedProject {
  core::TerrainProject project;
  QuarrendIndex index;
  // What the user must know before saving over the file (parts read with a fall-back); shown once
  // the project is adopted.
  std::vector<std::string> warnings;
};

// Reads the whole file into a project with dense planes. When `progress` is given, total is set to
// 1 (meta) + region slot entries + schematic entries and done reaches it exactly on success.
//
// Failures: "opening <path>" with the system's error, or "not a regular file" (a FIFO, a device
// or a folder, refused before it can block the open); a file shorter than its header (the read
// error); "not a Quarrend project file"; a version newer than this build reads; planes per region
// other than 11; an index that does not decode or whose region table does not match the header;
// a meta that cannot be decompressed or decoded; a map size the header's region grid does not
// fit, that cell indices cannot address, or whose planes do not fit in memory; the first region
// slot or object slot that cannot be read or decoded (named); a cell whose biome index lies past
// the biome list (named with its region and cell); an inconsistent project (a minimum height above
// the maximum among them).
//
// Regions are decoded in parallel on the work-stealing pool; the first failing region in file
// order names the error, whatever the thread count.
//
// Memory: the planes must fit in four fifths of the available memory of `planes::ram_status` (the
// machine's, cut down to the process's limits), else the load fails before allocating them; an
// allocation that fails anywhere in the load becomes the same OutOfMemory error ("not enough
// memory for a W × D project: N bytes needed, M available"), never an abort.
[[nodiscard]] Result<LoadedProject> load_project(const std::filesystem::path& path, Progress* progress);
// load_project with given memory figures in place of the process's own (none: unknown, every size
// passes the check before allocating).
[[nodiscard]] Result<LoadedProject> load_project_within(const std::filesystem::path& path, Progress* progress,
                                                        const std::optional<core::planes::MemFigures>& figures);

// The meta of a file: its slot read, decompressed (at most kMaxMetaBytes) and decoded; what the
// user must be told about parts left out goes into `warnings` when given (decode_meta).
[[nodiscard]] Result<Meta> read_meta_slot(const core::File& file, const SlotEntry& entry, uint32_t version,
                                          std::vector<std::string>* warnings = nullptr);
// The end the dense and the paged load share, once the regions are in: stacks compacted, the
// objects read, the project checked, and the index kept for the next incremental save.
[[nodiscard]] Result<LoadedProject> finish_load(const core::File& file, core::TerrainProject project,
                                                const ProjectHeader& header, const IndexRead& read, uint64_t width,
                                                uint64_t depth, Progress* progress);

struct ProjectPreview {
  std::optional<uint64_t> save_time;  // absent when the header holds 0
  std::optional<Bytes> preview;       // the stored bytes, unchecked; absent when there is none
};

// Reads the header (checked as load_project checks it, apart from the region grid) and the
// preview slot.
[[nodiscard]] Result<ProjectPreview> read_project_preview(const std::filesystem::path& path);

}  // namespace quarrend::io
