#include "io/project_file/paged_load.hpp"

#include <sys/stat.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/codec/zstd.hpp"
#include "core/layers/layer_kind.hpp"
#include "core/project/paging.hpp"
#include "core/store/slot_file.hpp"
#include "core/store/tile_store.hpp"
#include "core/platform/file.hpp"
#include "io/project_file/apply_meta.hpp"
#include "io/project_file/container.hpp"
#include "io/project_file/meta.hpp"
#include "io/project_file/object_slots.hpp"
#include "io/project_file/region_slot.hpp"

namespace quarrend::io {
namespace {

constexpr uint64_t kCellPlaneSlots = 5;
constexpr float kBlankHeight = 64.0f;

std::string pair_text(uint64_t a, uint64_t b) { return "(" + std::to_string(a) + ", " + std::to_string(b) + ")"; }

// The map of the meta must be the one the header's region grid covers, and one cell indices
// address, before a store of that size is made.
Status check_map(const Meta& meta, const ProjectHeader& header) {
  if (regions_along(meta.width) != header.regions_x || regions_along(meta.depth) != header.regions_z) {
    return Error::invalid_data("a map of " + std::to_string(meta.width) + " x " + std::to_string(meta.depth) +
                               " cells needs " + std::to_string(regions_along(meta.width)) + " x " +
                               std::to_string(regions_along(meta.depth)) + " regions, the file holds " +
                               std::to_string(header.regions_x) + " x " + std::to_string(header.regions_z));
  }
  return core::TerrainProject::check_size(meta.width, meta.depth);
}

struct HeightRange {
  float lo = std::numeric_limits<float>::max();
  float hi = -std::numeric_limits<float>::max();
};

Status fold_heights(ByteSpan slot, const RegionRect& r, HeightRange& range) {
  QRN_TRY(Bytes raw, core::zstd::decompress(slot, static_cast<size_t>(r.w * r.d * 4)));
  for (size_t i = 0; i + 4 <= raw.size(); i += 4) {
    float h;
    std::memcpy(&h, raw.data() + i, 4);
    if (std::isnan(h)) continue;
    range.lo = std::min(range.lo, h);
    range.hi = std::max(range.hi, h);
  }
  return ok();
}

// The open project file as the backing of a store that reads its plane slots in place. The file's
// size and modification time when it was opened are its identity: a file rewritten in place since
// (an incremental save) could hand out slots of two saves under one index, so every later read
// fails instead. A file replaced by a rename keeps its old content under this handle.
struct RegionSource {
  core::File file;
  std::vector<SlotEntry> regions;  // the file's region table
  uint64_t size = 0;
  int64_t mtime_ns = 0;
};

Result<std::pair<uint64_t, int64_t>> identity_of(const core::File& file) {
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return Error::from_errno(errno, "reading the state of " + file.path().string());
  return std::pair<uint64_t, int64_t>{static_cast<uint64_t>(st.st_size),
                                      static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

Result<std::vector<Bytes>> read_plane_slots(const RegionSource& source, uint64_t t) {
  QRN_TRY(const auto now, identity_of(source.file));
  if (now.first != source.size || now.second != source.mtime_ns) {
    return Error::other(source.file.path().string() + " changed since it was opened; open it again");
  }
  std::vector<Bytes> blobs;
  blobs.reserve(kCellPlaneSlots);
  for (uint64_t p = 0; p < kCellPlaneSlots; ++p) {
    const SlotEntry& e = source.regions[t * kPlanesPerRegion + p];
    QRN_TRY(Bytes bytes, read_slot(source.file, e.offset, e.len).with_context([&] {
      return "region " + std::to_string(t) + " slot " + std::to_string(p);
    }));
    blobs.push_back(std::move(bytes));
  }
  return blobs;
}

// The five plane slots a save writes for a region that holds nothing but blank cells, by the
// region's extent (a map has at most four). The encoder gives the same bytes for the same cells,
// so a slot equal to these decodes to blank cells without being decoded.
class BlankSlots {
 public:
  Result<const std::vector<Bytes>*> of(const RegionRect& r) {
    for (const Extent& e : extents_) {
      if (e.w == r.w && e.d == r.d) return &e.blobs;
    }
    QRN_TRY(std::vector<Bytes> blobs, core::Tile::blank(r.w, r.d).encode_dense_all());
    extents_.push_back({r.w, r.d, std::move(blobs)});
    return &extents_.back().blobs;
  }

 private:
  struct Extent {
    uint64_t w, d;
    std::vector<Bytes> blobs;
  };
  std::vector<Extent> extents_;
};

// Region (rx, rz)'s cell slots: unless the store reads them from the project file itself
// (`in_place`), its five plane slots into the store's scratch file and its height range into the
// store (a store reading in place learns each range when it loads the tile, so the load reads no
// plane slot of painted cells). Its stack slots are read by read_stack_slots.
//
// A region whose every plane slot is empty or a blank region's own encoding is held as blank by
// the store, whichever way it reads: its reads share the store's blank tile instead of loading and
// decoding one per region, and nothing of it goes into the scratch file. Only slots of a blank
// slot's length are read to tell.
Status page_region(const core::File& file, core::TerrainProject& project, core::TileStore& store, const FileIndex& index,
                   uint64_t rx, uint64_t rz, uint64_t regions_x, bool in_place, BlankSlots& blank_slots,
                   Progress* progress) {
  const RegionRect r = region_rect(project.width, project.depth, rx, rz);
  const uint64_t t = rz * regions_x + rx;
  QRN_TRY(const std::vector<Bytes>* blank, blank_slots.of(r));
  std::vector<Bytes> blobs;
  blobs.reserve(kCellPlaneSlots);
  HeightRange range;
  bool all_blank = true;
  for (uint64_t p = 0; p < kCellPlaneSlots; ++p) {
    const SlotEntry& e = index.regions[t * kPlanesPerRegion + p];
    if (progress) progress->step();
    if (e.len == 0) {
      blobs.emplace_back();
      if (p == 0) range.lo = range.hi = kBlankHeight;
      continue;
    }
    const Bytes& blank_slot = (*blank)[p];
    const bool may_be_blank = all_blank && e.len == blank_slot.size();
    all_blank = may_be_blank;
    if (in_place && !may_be_blank) continue;
    auto where = [&] { return "region " + pair_text(rx, rz) + " slot " + std::to_string(p); };
    QRN_TRY(Bytes bytes, read_slot(file, e.offset, e.len).with_context(where));
    all_blank = may_be_blank && bytes == blank_slot;
    if (in_place) continue;
    if (p == 0) {
      if (all_blank) {
        range.lo = range.hi = kBlankHeight;
      } else {
        QRN_CHECK(fold_heights(bytes, r, range).with_context(where));
      }
    }
    blobs.push_back(std::move(bytes));
  }
  if (all_blank) store.hold_as_blank(t);
  if (in_place) return ok();
  if (!all_blank) {
    QRN_CHECK(store.write_backing_blobs(t, blobs).with_context([&] { return "region " + pair_text(rx, rz); }));
  }
  store.set_sidecar_minmax(t, range.lo, range.hi);
  return ok();
}

// The stack slots (5..10) of the regions before region `stop` (row by row), read and decoded in
// parallel on the work-stealing pool, each into its own region's blocks of its kind's grid, as the
// dense load decodes them: a painted map's layers are most of what a paged load reads. Fills
// `outcome` by slot number (region × 11 + slot).
void read_stack_slots(const core::File& file, core::TerrainProject& project, const FileIndex& index,
                      uint64_t regions_x, uint64_t stop, std::vector<Status>& outcome, Progress* progress) {
  std::atomic<uint64_t> table_bytes{0};
  std::array<std::optional<LoadingGrid>, core::kLayerKindCount> grids;
  for (size_t kind = 0; kind < core::kLayerKindCount; ++kind) grids[kind].emplace(project.stacks[kind], table_bytes);
  std::vector<uint64_t> slots;
  for (uint64_t t = 0; t < stop; ++t) {
    for (uint64_t p = kCellPlaneSlots; p < kPlanesPerRegion; ++p) slots.push_back(t * kPlanesPerRegion + p);
  }
  std::vector<int64_t> entries(slots.size(), 0);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, slots.size(), 1), [&](const tbb::blocked_range<size_t>& range) {
    for (size_t i = range.begin(); i != range.end(); ++i) {
      const uint64_t slot = slots[i];
      const uint64_t t = slot / kPlanesPerRegion, p = slot % kPlanesPerRegion;
      const SlotEntry& e = index.regions[slot];
      if (progress) progress->step();
      if (e.len == 0) continue;
      const RegionRect r = region_rect(project.width, project.depth, t % regions_x, t / regions_x);
      Result<Bytes> bytes = read_slot(file, e.offset, e.len);
      LoadingGrid& grid = *grids[p - kCellPlaneSlots];
      Status loaded = bytes ? load_stack_slot(grid, project.width, r, p, *bytes, entries[i])
                            : Status(std::move(bytes).error().context("region " + pair_text(r.x0 / kRegionSize,
                                                                                            r.z0 / kRegionSize) +
                                                                      " slot " + std::to_string(p)));
      if (loaded && grid.has_table()) {
        (void)grid.grid().settle_blocks(static_cast<uint32_t>(r.x0), static_cast<uint32_t>(r.w),
                                        static_cast<uint32_t>(r.z0), static_cast<uint32_t>(r.d));
      }
      outcome[slot] = std::move(loaded);
    }
  });
  for (size_t i = 0; i < slots.size(); ++i) {
    project.stacks[slots[i] % kPlanesPerRegion - kCellPlaneSlots].adjust_entries(entries[i]);
  }
}

Result<LoadedProject> load_paged_checked(const std::filesystem::path& path, Progress* progress, uint64_t budget,
                                         bool in_place) {
  const std::filesystem::path scratch = core::planes::fresh_scratch_path();
  auto source = std::make_shared<RegionSource>();
  QRN_TRY(source->file, core::File::open_regular(path));
  const core::File& file = source->file;
  QRN_TRY(std::tie(source->size, source->mtime_ns), identity_of(file));
  QRN_TRY(ProjectHeader header, read_header(file).context("reading the header"));
  QRN_CHECK(check_pageable_layout(header));
  QRN_TRY(IndexRead read, read_file_index(file, header).with_context([&] {
    return "reading the index at offset " + std::to_string(header.index_offset);
  }));
  const FileIndex& index = read.index;
  std::vector<std::string> warnings;
  QRN_TRY(Meta meta, read_meta_slot(file, index.meta, header.version, &warnings).context("meta"));
  QRN_CHECK(check_map(meta, header));
  if (progress) {
    uint64_t entries = meta.placed_schematics.size();
    for (const core::ObjectLayer& layer : meta.object_layers) entries += layer.schematics.size();
    progress->start(1 + index.regions.size() + entries);
  }

  QRN_TRY(core::TerrainProject project, core::TerrainProject::new_flat(1, 1));
  const uint64_t width = meta.width;
  const uint64_t depth = meta.depth;
  project.width = width;
  project.depth = depth;
  apply_meta(project, std::move(meta));
  for (core::StackGrid& grid : project.stacks) grid.fit(static_cast<uint32_t>(width), static_cast<uint32_t>(depth));
  if (progress) progress->step();

  std::unique_ptr<core::TileStore> store;
  if (in_place) {
    source->regions = index.regions;
    // No write hook: a changed tile cannot be written back and stays resident.
    core::ProjectRegions hooks;
    hooks.read_region_blobs = [source](uint64_t t) { return read_plane_slots(*source, t); };
    store = core::TileStore::with_backing(width, depth, core::Backing::project(std::move(hooks)), budget, true);
  } else {
    QRN_TRY(store, core::TileStore::scratch_planes_shell(width, depth, scratch, budget));
  }
  if (store->tiles_x() != header.regions_x || store->tiles_z() != header.regions_z) {
    return Error::invalid_data("grille de regions " + pair_text(header.regions_x, header.regions_z) +
                               " != grille de tuiles " + pair_text(store->tiles_x(), store->tiles_z()));
  }
  // The cell slots region by region, up to the first that fails; the stack slots before that
  // region in parallel; then the first failing slot in file order names the error.
  const uint64_t regions = uint64_t{header.regions_x} * header.regions_z;
  std::vector<Status> outcome(regions * kPlanesPerRegion);
  uint64_t stop = regions;
  BlankSlots blank_slots;
  for (uint64_t t = 0; t < regions && stop == regions; ++t) {
    Status paged = page_region(file, project, *store, index, t % header.regions_x, t / header.regions_x,
                               header.regions_x, in_place, blank_slots, progress);
    if (!paged) {
      outcome[t * kPlanesPerRegion] = std::move(paged);
      stop = t + 1;
    }
  }
  read_stack_slots(file, project, index, header.regions_x, stop, outcome, progress);
  for (Status& slot : outcome) {
    if (!slot) return std::move(slot).error();
  }
  project.planes = core::PlaneStorage(std::move(store));
  // The paged way only takes files of 512-cell regions and eleven slots, so the kept index is
  // the one a dense load keeps.
  QRN_TRY(LoadedProject loaded, finish_load(file, std::move(project), header, read, width, depth, progress));
  loaded.warnings = std::move(warnings);
  return loaded;
}

}  // namespace

Status check_pageable_layout(const ProjectHeader& header) {
  if (header.region_size != kRegionSize) {
    return Error(ErrorKind::Unsupported, "region size " + std::to_string(header.region_size) + " != " +
                                             std::to_string(kRegionSize) + ", paged load unsupported");
  }
  if (header.planes_per_region != kPlanesPerRegion) {
    return Error(ErrorKind::Unsupported, "slots per region " + std::to_string(header.planes_per_region) + " != " +
                                             std::to_string(kPlanesPerRegion) + ", paged load unsupported");
  }
  return ok();
}

std::optional<uint64_t> dense_estimate(const std::filesystem::path& path) {
  Result<core::File> file = core::File::open_regular(path);
  if (!file) return std::nullopt;
  Result<ProjectHeader> header = read_header(*file);
  if (!header) return std::nullopt;
  const unsigned __int128 bytes = static_cast<unsigned __int128>(header->region_size) * header->region_size *
                                  header->regions_x * header->regions_z * 9;
  if (bytes > std::numeric_limits<uint64_t>::max()) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(bytes);
}

Result<LoadedProject> load_project_paged(const std::filesystem::path& path, Progress* progress, uint64_t budget) {
  try {
    return load_paged_checked(path, progress, budget, false);
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::OutOfMemory, "not enough memory to read the project file");
  }
}

Result<LoadedProject> load_project_paged_in_place(const std::filesystem::path& path, Progress* progress,
                                                  uint64_t budget) {
  try {
    return load_paged_checked(path, progress, budget, true);
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::OutOfMemory, "not enough memory to read the project file");
  }
}

OpenWay choose_open_way(std::optional<uint64_t> estimate, const std::optional<core::planes::MemFigures>& figures,
                        std::optional<uint64_t> budget) {
  const uint64_t paging = budget.value_or(core::paging_budget_for(figures));
  if (!estimate || (*estimate <= paging && *estimate <= core::planes::usable_bytes(figures))) return {};
  if (budget) return {true, *budget};  // a budget asked for is kept as it is
  uint64_t resident = paging;
  if (figures) resident = std::min(resident, figures->available / 2);
  return {true, std::max(resident, kMinResidentTiles * core::TileStore::kTileBytes)};
}

namespace {

using FiguresNow = std::function<std::optional<core::planes::MemFigures>()>;

// Opens the file as choose_open_way decides for the figures of the moment, paging with `page`. A
// dense load that runs out of memory after its checks (the stacks it decodes count against the
// memory too, and so do the threads' own arenas, which may not exist yet when the figures are
// first read) is made again paged, under a budget of the figures read afresh.
template <class Dense, class Page>
Result<LoadedProject> open_as(std::optional<uint64_t> estimate, const FiguresNow& figures_now,
                              std::optional<uint64_t> budget, Dense&& dense, Page&& page) {
  const std::optional<core::planes::MemFigures> figures = figures_now();
  if (const OpenWay way = choose_open_way(estimate, figures, budget); way.paged) return page(way.budget);
  Result<LoadedProject> loaded = dense(figures);
  if (loaded || loaded.error().kind() != ErrorKind::OutOfMemory) return loaded;
  const OpenWay paged = choose_open_way(std::numeric_limits<uint64_t>::max(), figures_now(), budget);
  Result<LoadedProject> retried = page(paged.budget);
  return retried ? std::move(retried) : std::move(loaded);
}

}  // namespace

Result<LoadedProject> open_project_within(const std::filesystem::path& path, Progress* progress,
                                          const std::optional<core::planes::MemFigures>& figures) {
  return open_as(
      dense_estimate(path), [&] { return figures; }, std::nullopt,
      [&](const auto& f) { return load_project_within(path, progress, f); },
      [&](uint64_t budget) { return load_project_paged(path, progress, budget); });
}

Result<LoadedProject> open_project(const std::filesystem::path& path, Progress* progress) {
  return open_as(
      dense_estimate(path), [] { return core::planes::ram_status(); }, std::nullopt,
      [&](const auto& f) { return load_project_within(path, progress, f); },
      [&](uint64_t budget) { return load_project_paged(path, progress, budget); });
}

Result<LoadedProject> open_project_with_budget(const std::filesystem::path& path, Progress* progress,
                                               uint64_t budget) {
  return open_as(
      dense_estimate(path), [] { return core::planes::ram_status(); }, budget,
      [&](const auto& f) { return load_project_within(path, progress, f); },
      [&](uint64_t b) { return load_project_paged(path, progress, b); });
}

Result<LoadedProject> open_project_to_read(const std::filesystem::path& path, Progress* progress,
                                           std::optional<uint64_t> budget) {
  const auto page = [&](uint64_t b) -> Result<LoadedProject> {
    QRN_TRY(LoadedProject loaded, load_project_paged_in_place(path, progress, b));
    // Combined layers are folded into the surface and biome planes before an export: planes that
    // change need a store that can write tiles back.
    if (loaded.project.stacks[core::index_of(core::LayerKind::Combined)].entries() == 0) return loaded;
    return load_project_paged(path, progress, b);
  };
  return open_as(
      dense_estimate(path), [] { return core::planes::ram_status(); }, budget,
      [&](const auto& f) { return load_project_within(path, progress, f); }, page);
}

}  // namespace quarrend::io
