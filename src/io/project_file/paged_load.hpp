// Opening a project file whose cell planes exceed the memory budget: the plane slots are copied,
// still compressed, into a paging scratch file (a region of the file is exactly one tile of the
// store and both use the same slot encoding); only the layer stacks, the meta and the objects are
// decoded into memory, and the height slot only to record each tile's height range.
//
// `open_project` is the load thread's body: it loads densely what fits the budget and pages the
// rest. The checks of the dense load hold here too: the region table against the header, eleven
// slots per region, the map size against the region grid and the cell-index limit, output caps
// on every decompression, stack records inside their region.
//
// Runs on its caller's thread, the only user of the file, the new project and the new store until
// it returns; the progress pair is the only shared state. The scratch file belongs to the store
// and is deleted with it, also when the load fails after creating it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/result.hpp"
#include "core/store/plane_storage.hpp"
#include "io/project_file/progress.hpp"
#include "io/project_file/project_load.hpp"

namespace quarrend::io {

// A tile of the store is exactly one region of the file, with the file's five plane slots first:
// "region size {} != 512, paged load unsupported", "slots per region {} != 11, paged load
// unsupported" otherwise.
[[nodiscard]] Status check_pageable_layout(const ProjectHeader& header);

// What a dense load of the file's region grid would hold: 512 × 512 × regions × 9 bytes,
// saturating. Nothing when the header cannot be read or checked.
std::optional<uint64_t> dense_estimate(const std::filesystem::path& path);

// The paged load with the given budget of resident tiles. Failures: those of the dense load
// (opening, header, index, meta, region and object slots, validation), and "region size {} !=
// 512, paged load unsupported", "slots per region {} != 11, paged load unsupported", "grille de
// regions (x, z) != grille de tuiles (x, z)", the scratch file's errors. `progress`, when given,
// ends at total = 1 + region slots + schematic entries.
[[nodiscard]] Result<LoadedProject> load_project_paged(const std::filesystem::path& path, Progress* progress,
                                                       uint64_t budget);

// The paged load whose store reads the plane slots from the project file itself, kept open (read
// only) until the store goes: nothing is copied, so the map takes no room on disk beside its file,
// and the load reads no plane slot (a tile's height range is known once the tile was read). For a
// reader that leaves the planes as they are and needs no height range of the whole map before it
// has read it: a changed tile cannot be written back and stays resident. The same failures as load_project_paged but the scratch file's; once the file has
// changed in place (its size or modification time), every tile load fails with "{path} changed
// since it was opened; open it again".
[[nodiscard]] Result<LoadedProject> load_project_paged_in_place(const std::filesystem::path& path, Progress* progress,
                                                                uint64_t budget);

// How a file is opened: whole, or paged with a budget of resident tiles.
struct OpenWay {
  bool paged = false;
  uint64_t budget = 0;  // of resident tiles, when paged
  friend bool operator==(const OpenWay&, const OpenWay&) = default;
};

// The open decision for a file whose dense load holds `estimate` bytes of planes (dense_estimate;
// none when the header cannot be read, which the dense load then reports). Paged when the estimate
// exceeds the paging budget of `figures` (core::paging_budget_for), or a given `budget` in its
// place, or when the dense planes would not fit in the memory the figures leave usable
// (core::planes::usable_bytes): a map between the two is paged rather than refused. The budget
// of resident tiles is then the given `budget`, or else the paging budget, cut to half of the
// available memory when that is less (the paging budget never drops below 1 GiB, which a small
// process limit may not have), and never below kMinResidentTiles tiles.
inline constexpr uint64_t kMinResidentTiles = 8;
[[nodiscard]] OpenWay choose_open_way(std::optional<uint64_t> estimate,
                                      const std::optional<core::planes::MemFigures>& figures,
                                      std::optional<uint64_t> budget = std::nullopt);

// The load thread's body: the decision of choose_open_way for `figures`; a dense load that runs
// out of memory anyway (the layer stacks it counts as it decodes them) is made again paged.
[[nodiscard]] Result<LoadedProject> open_project_within(const std::filesystem::path& path, Progress* progress,
                                                        const std::optional<core::planes::MemFigures>& figures);
// The same with the machine's memory figures.
[[nodiscard]] Result<LoadedProject> open_project(const std::filesystem::path& path, Progress* progress);
// The same decision against a given budget of resident tiles, and the machine's memory figures.
[[nodiscard]] Result<LoadedProject> open_project_with_budget(const std::filesystem::path& path, Progress* progress,
                                                             uint64_t budget);
// The open decision of a reader that does not change the planes (the headless export): that of
// open_project_with_budget, or of open_project when no budget is given; a paged map is paged in
// place (load_project_paged_in_place), or through a scratch copy when it has combined-layer cells
// (their folding writes the planes).
[[nodiscard]] Result<LoadedProject> open_project_to_read(const std::filesystem::path& path, Progress* progress,
                                                         std::optional<uint64_t> budget);

}  // namespace quarrend::io
