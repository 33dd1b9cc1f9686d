#include "io/project_file/project_load.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <atomic>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "core/codec/zstd.hpp"
#include "core/layers/layer_kind.hpp"
#include "core/store/dense_planes.hpp"
#include "core/store/plane_pages.hpp"
#include "core/store/plane_storage.hpp"
#include "core/store/stack_grid.hpp"
#include "core/platform/file.hpp"
#include "io/project_file/apply_meta.hpp"
#include "io/project_file/meta.hpp"
#include "io/project_file/object_slots.hpp"
#include "io/project_file/region_slot.hpp"

namespace quarrend::io {
namespace {

std::string size_text(uint64_t w, uint64_t d) { return std::to_string(w) + " x " + std::to_string(d); }

Result<core::File> open_for_reading(const std::filesystem::path& path) {
  return core::File::open_regular(path);
}

// The region table is laid out for eleven slots per region; another count would hand the region
// decoder slots of the wrong kind.
Status check_planes(const ProjectHeader& header) {
  if (header.planes_per_region != kPlanesPerRegion) {
    return Error::invalid_data("project file has " + std::to_string(header.planes_per_region) +
                               " slots per region, expected " + std::to_string(kPlanesPerRegion));
  }
  return ok();
}

// `needed` is what the planes take, or planes and the stacks decoded so far.
Error not_enough_memory(uint64_t width, uint64_t depth, uint64_t needed,
                        const std::optional<core::planes::MemFigures>& figures) {
  std::string text = "not enough memory for a " + std::to_string(width) + " × " + std::to_string(depth) +
                     " project: " + std::to_string(needed) + " bytes needed";
  if (figures) text += ", " + std::to_string(figures->available) + " available";
  return Error(ErrorKind::OutOfMemory, text);
}

Error not_enough_memory(uint64_t width, uint64_t depth, const std::optional<core::planes::MemFigures>& figures) {
  return not_enough_memory(width, depth, core::planes::plane_bytes(width * depth), figures);
}

uint64_t saturating_add(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// The map size of the meta must be one the header's region grid covers exactly, one cell indices
// can address, and one whose planes fit in memory, before anything of that size is allocated (the
// stacks are counted as they are decoded).
Status check_map_size(const Meta& meta, const ProjectHeader& header,
                      const std::optional<core::planes::MemFigures>& figures) {
  if (regions_along(meta.width) != header.regions_x || regions_along(meta.depth) != header.regions_z) {
    return Error::invalid_data("a map of " + size_text(meta.width, meta.depth) + " cells needs " +
                               size_text(regions_along(meta.width), regions_along(meta.depth)) +
                               " regions, the file holds " + size_text(header.regions_x, header.regions_z));
  }
  QRN_CHECK(core::TerrainProject::check_size(meta.width, meta.depth));
  if (!core::planes::dense_copy_fits_with(meta.width * meta.depth, figures)) {
    return not_enough_memory(meta.width, meta.depth, figures);
  }
  return ok();
}

// One slot's compressed bytes, read into a buffer this thread reuses for every slot it reads (a
// fresh buffer per slot would be cleared and faulted in only to be overwritten). A slot past the
// end of the file is read the ordinary way, for its error.
Result<ByteSpan> read_slot_reusing(const core::File& file, uint64_t file_size, const SlotEntry& e) {
  if (e.len == 0) return ByteSpan();
  if (e.offset > file_size || e.len > file_size - e.offset) {
    QRN_TRY(Bytes never, read_slot(file, e.offset, e.len));
    (void)never;
  }
  thread_local Bytes buffer;
  if (buffer.size() < e.len) buffer.resize(e.len);
  QRN_CHECK(file.read_at(e.offset, buffer.data(), e.len));
  return ByteSpan(buffer.data(), e.len);
}

// Which cell slots (0..4) hold zero bytes in every region, so that their planes, mapped fresh and
// so zero already, need neither writing nor any memory until painted: a map without painted
// biomes or lava, or of a single material. Smaller planes come from the heap and would have to
// be cleared, which costs what decoding into them does; they are not looked at. Only a plane
// whose every slot is short is decoded for it (a region of one repeated value compresses to a few
// dozen bytes), so the check costs little when it finds nothing. A slot that cannot be read or
// decoded leaves its plane to the load, which names the error; so does a zero biome plane in a
// project without biomes, which the load refuses.
using ZeroSlots = std::array<bool, core::Tile::kPlaneSlotCount>;

// The index entry of slot `plane` of region k (regions numbered row by row).
const SlotEntry& region_entry(const ProjectHeader& header, const FileIndex& index, uint64_t k, uint64_t plane) {
  return index.regions[region_slot_number(k % header.regions_x, k / header.regions_x, plane, header.regions_x,
                                          header.planes_per_region)];
}

ZeroSlots find_zero_slots(const core::File& file, uint64_t file_size, const ProjectHeader& header, const FileIndex& index,
                          uint64_t width, uint64_t depth, size_t biome_count) {
  constexpr uint64_t kShortSlot = 512;
  const uint64_t regions = uint64_t{header.regions_x} * header.regions_z;
  std::array<std::atomic<bool>, core::Tile::kPlaneSlotCount> zero{};
  std::vector<std::pair<uint64_t, size_t>> slots;
  for (size_t plane = 0; plane < core::Tile::kPlaneSlotCount; ++plane) {
    if (slot_plane(plane) == core::Plane::Biome && biome_count == 0) continue;
    if (!core::plane_memory::zeroes_in_place(width * depth * region_plane_cell_bytes(plane))) continue;
    bool all_short = true;
    for (uint64_t k = 0; k < regions && all_short; ++k) all_short = region_entry(header, index, k, plane).len <= kShortSlot;
    if (!all_short) continue;
    zero[plane] = true;
    for (uint64_t k = 0; k < regions; ++k) slots.emplace_back(k, plane);
  }
  tbb::parallel_for(size_t{0}, slots.size(), [&](size_t i) {
    const auto [k, plane] = slots[i];
    if (!zero[plane].load(std::memory_order_relaxed)) return;
    Result<ByteSpan> bytes = read_slot_reusing(file, file_size, region_entry(header, index, k, plane));
    const RegionRect r = region_rect(width, depth, k % header.regions_x, k / header.regions_x);
    if (!bytes || !dense_slot_is_zero(r, plane, *bytes)) zero[plane].store(false, std::memory_order_relaxed);
  });
  ZeroSlots out{};
  for (size_t plane = 0; plane < out.size(); ++plane) out[plane] = zero[plane].load();
  return out;
}

// Every region slot, read and decoded in parallel into planes no one has written yet: slots are
// independent, each cell slot writes its own rectangle of its plane (all its cells, bytes or
// not), and each stack slot its own region's blocks of its grid, so a slot, not a region, is the
// unit of work, which keeps every core busy on a map of a few regions. The first failing slot in
// file order names the error, whatever the thread count.
//
// Stack slots go first. What a grid takes in memory depends on how its stacks fall into blocks,
// which only decoding tells (a lone stack in a block costs a hundred times its bytes in the file),
// so the memory check before the load counted the planes alone; each stack slot, once decoded,
// adds what its blocks hold, and the load stops with the memory error as soon as planes and
// stacks together pass the usable memory, before most of the planes, most of the map's memory,
// are written. Each stack slot's blocks are made uniform where they can be right away, which
// keeps a covered map's stacks from being held dense until the end.
//
// Slots are handed out from one queue, the stack slots first, then the cell slots, each part
// largest first: a height slot takes several times as long as the byte planes of its region, and
// one picked up last would leave the other cores idle while it decodes. A thread that finds no
// stack slot left goes on to the planes while the last stack slots decode, instead of waiting for
// them (on a busy machine a thread put aside with the last of them held every core up); once the
// memory check fails no thread takes anything further (the plane memory those first cell slots
// write was counted before the load began). Which thread loads a slot changes
// nothing in what is stored. Slots of the planes in `zero` are not read again: their planes
// already hold zero bytes.
//
// The pages of the planes (`pieces`) are mapped among the stack slots, one piece at a time
// between them, spread evenly over their bytes: the kernel clears each fresh page, which the
// memory's speed bounds, and beside slots that decode a few cores clearing at a time cost less
// than every core at once before the load. A piece is mapped by storing into its pages, so the
// cell slots wait for the pieces still being mapped when the first of them is taken. A load that
// stops on the memory check maps no further piece; where no stacks are, the pieces come first
// and take every core.
Status read_regions(const core::File& file, uint64_t file_size, core::TerrainProject& project, const ProjectHeader& header,
                    const FileIndex& index, const ZeroSlots& zero, std::span<const std::span<uint8_t>> pieces,
                    const std::optional<core::planes::MemFigures>& figures, Progress* progress) {
  const uint64_t planes = header.planes_per_region;
  const uint64_t regions = uint64_t{header.regions_x} * header.regions_z;
  core::DensePlanes& dense = *project.planes.dense();
  const size_t biome_count = project.biome_defs.size();
  std::vector<Status> outcome(regions * planes);
  std::vector<int64_t> entries(regions * planes, 0);  // per stack slot, added to its grid at the end
  const uint64_t plane_total = core::planes::plane_bytes(project.width * project.depth);
  const uint64_t usable = core::planes::usable_bytes(figures);
  std::atomic<uint64_t> stack_total{0};
  std::atomic<bool> over{false};
  // Only the grids some slot stores a stack in get their block table (16 bytes a block, 64 MiB at
  // 32768²): a save writes a slot for every kind, records or not.
  std::array<std::optional<LoadingGrid>, core::kLayerKindCount> grids;
  for (size_t kind = 0; kind < core::kLayerKindCount; ++kind) grids[kind].emplace(project.stacks[kind], stack_total);
  const auto entry_of = [&](uint64_t slot) -> const SlotEntry& {
    return region_entry(header, index, slot / planes, slot % planes);
  };
  const auto load_one = [&](uint64_t slot) {
    const uint64_t k = slot / planes;
    const uint64_t plane = slot % planes;
    const uint64_t rx = k % header.regions_x;
    const uint64_t rz = k / header.regions_x;
    if (plane < zero.size() && zero[plane]) {
      if (progress) progress->step();
      return;
    }
    const RegionRect r = region_rect(project.width, project.depth, rx, rz);
    Result<ByteSpan> bytes = read_slot_reusing(file, file_size, entry_of(slot));
    if (!bytes) {
      outcome[slot] = std::move(bytes).error().context("region (" + std::to_string(rx) + ", " + std::to_string(rz) +
                                                       ") slot " + std::to_string(plane));
    } else {
      LoadingGrid* grid =
          plane >= core::Tile::kPlaneSlotCount ? &*grids[plane - core::Tile::kPlaneSlotCount] : nullptr;
      outcome[slot] = load_dense_slot(dense, project.width, r, plane, *bytes, biome_count, grid, entries[slot]);
      if (grid && grid->has_table() && outcome[slot]) {
        const uint64_t held = grid->grid().settle_blocks(static_cast<uint32_t>(r.x0), static_cast<uint32_t>(r.w),
                                                  static_cast<uint32_t>(r.z0), static_cast<uint32_t>(r.d));
        if (saturating_add(plane_total, stack_total.fetch_add(held, std::memory_order_relaxed) + held) > usable) {
          over.store(true, std::memory_order_relaxed);
        }
      }
    }
    if (progress) progress->step();
  };
  // A queue item is a slot number, or kPieceItem + k for piece k of the plane pages.
  constexpr uint64_t kPieceItem = uint64_t{1} << 63;
  // Piece k goes before the first slot that starts past k / pieces of the slots' bytes.
  const auto with_pieces = [&](const std::vector<uint64_t>& slots, size_t piece_count) {
    uint64_t total = 0;
    for (const uint64_t slot : slots) total += entry_of(slot).len;
    std::vector<uint64_t> items;
    items.reserve(slots.size() + piece_count);
    uint64_t done = 0;
    size_t k = 0;
    for (const uint64_t slot : slots) {
      for (; k < piece_count && done * piece_count >= k * total; ++k) items.push_back(kPieceItem | k);
      items.push_back(slot);
      done += entry_of(slot).len;
    }
    for (; k < piece_count; ++k) items.push_back(kPieceItem | k);
    return items;
  };
  const auto largest_first = [&](std::vector<uint64_t>& slots) {
    std::stable_sort(slots.begin(), slots.end(),
                     [&](uint64_t a, uint64_t b) { return entry_of(a).len > entry_of(b).len; });
  };
  const auto run_queue = [&](std::vector<uint64_t> first, std::span<const std::span<uint8_t>> queue_pieces,
                             std::vector<uint64_t> then) {
    largest_first(first);
    largest_first(then);
    std::vector<uint64_t> order = with_pieces(first, queue_pieces.size());
    order.insert(order.end(), then.begin(), then.end());
    std::atomic<uint64_t> next{0};
    std::atomic<size_t> pieces_done{0};
    // Mapping a piece stores into its pages, so no cell slot writes a plane until every piece is
    // mapped; they all come before the cell slots in the queue, so a thread reaching the cell
    // slots waits at most for the pieces other threads are mapping. A load that stops (the
    // memory check, another thread's throw) may leave a piece taken and not mapped: no slot is
    // loaded then.
    const auto planes_mapped = [&] {
      while (pieces_done.load(std::memory_order_acquire) < queue_pieces.size()) {
        if (over.load(std::memory_order_relaxed) || tbb::is_current_task_group_canceling()) return false;
        std::this_thread::yield();
      }
      return true;
    };
    const auto workers = static_cast<uint64_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    // One task per thread, each taking slots from the queue until it is empty (or another thread
    // has thrown, which ends the load); a thread that joins late simply finds less left.
    tbb::parallel_for(
        tbb::blocked_range<uint64_t>(0, std::min<uint64_t>(workers, order.size()), 1),
        [&](const tbb::blocked_range<uint64_t>&) {
          for (uint64_t i = next.fetch_add(1, std::memory_order_relaxed);
               i < order.size() && !over.load(std::memory_order_relaxed) && !tbb::is_current_task_group_canceling();
               i = next.fetch_add(1, std::memory_order_relaxed)) {
            if ((order[i] & kPieceItem) != 0) {
              core::plane_memory::populate_piece(queue_pieces[order[i] & ~kPieceItem]);
              pieces_done.fetch_add(1, std::memory_order_release);
            } else if (order[i] % planes >= core::Tile::kPlaneSlotCount || planes_mapped()) {
              load_one(order[i]);
            }
          }
        },
        tbb::simple_partitioner());
  };
  std::vector<uint64_t> stack_slots;
  std::vector<uint64_t> cell_slots;
  for (uint64_t slot = 0; slot < regions * planes; ++slot) {
    (slot % planes >= core::Tile::kPlaneSlotCount ? stack_slots : cell_slots).push_back(slot);
  }
  run_queue(std::move(stack_slots), pieces, std::move(cell_slots));
  if (over.load()) {
    return not_enough_memory(project.width, project.depth, saturating_add(plane_total, stack_total.load()), figures);
  }
  for (Status& slot : outcome) {
    if (!slot) return std::move(slot).error();
  }
  for (uint64_t slot = 0; slot < entries.size(); ++slot) {
    const uint64_t plane = slot % planes;
    if (plane >= core::Tile::kPlaneSlotCount) project.stacks[plane - core::Tile::kPlaneSlotCount].adjust_entries(entries[slot]);
  }
  return ok();
}

// A project of the meta's size whose planes are not made yet (`unwritten_planes` makes them).
Result<core::TerrainProject> sized_project(uint64_t width, uint64_t depth) {
  QRN_CHECK(core::TerrainProject::check_size(width, depth));
  QRN_TRY(core::TerrainProject project, core::TerrainProject::new_flat(1, 1));
  project.width = width;
  project.depth = depth;
  for (core::StackGrid& grid : project.stacks) grid.fit(static_cast<uint32_t>(width), static_cast<uint32_t>(depth));
  return project;
}

// Planes of `cells` cells allocated but not yet written: every region, with slots or without,
// writes all its cells, except in the planes of `zero`, which hold zero already. Their pages are
// not mapped yet: `pieces` receives the pieces to map.
core::PlaneStorage unwritten_planes(uint64_t cells, const ZeroSlots& zero, std::vector<std::span<uint8_t>>& pieces) {
  std::vector<core::Plane> zeroed;
  for (size_t plane = 0; plane < zero.size(); ++plane) {
    if (zero[plane]) zeroed.push_back(slot_plane(plane));
  }
  return core::PlaneStorage(core::unfilled_planes_unmapped(cells, zeroed, pieces));
}

// The map size a load has read from its meta, for the error of an allocation that failed.
struct LoadSize {
  uint64_t width = 0;
  uint64_t depth = 0;
};

Result<LoadedProject> load_checked(const std::filesystem::path& path, Progress* progress,
                                   const std::optional<core::planes::MemFigures>& figures, LoadSize& size) {
  QRN_TRY(core::File file, open_for_reading(path));
  // Every failure names the part of the file it was reading: header, index, meta, a region's
  // slot with its plane, or an object slot.
  QRN_TRY(ProjectHeader header, read_header(file).context("reading the header"));
  QRN_CHECK(check_planes(header));
  QRN_TRY(IndexRead read, read_file_index(file, header).with_context([&] {
    return "reading the index at offset " + std::to_string(header.index_offset);
  }));
  const FileIndex& index = read.index;

  std::vector<std::string> warnings;
  QRN_TRY(Meta meta, read_meta_slot(file, index.meta, header.version, &warnings).context("meta"));
  QRN_CHECK(check_map_size(meta, header, figures));
  size = {meta.width, meta.depth};
  if (progress) {
    uint64_t entries = meta.placed_schematics.size();
    for (const core::ObjectLayer& layer : meta.object_layers) entries += layer.schematics.size();
    progress->start(1 + index.regions.size() + entries);
  }

  const uint64_t width = meta.width;
  const uint64_t depth = meta.depth;
  QRN_TRY(core::TerrainProject project, sized_project(width, depth));
  apply_meta(project, std::move(meta));
  QRN_TRY(const uint64_t file_size, file.size());
  const ZeroSlots zero = find_zero_slots(file, file_size, header, index, width, depth, project.biome_defs.size());
  std::vector<std::span<uint8_t>> pieces;
  project.planes = unwritten_planes(width * depth, zero, pieces);
  if (progress) progress->step();

  QRN_CHECK(read_regions(file, file_size, project, header, index, zero, pieces, figures, progress));
  QRN_TRY(LoadedProject loaded, finish_load(file, std::move(project), header, read, width, depth, progress));
  loaded.warnings = std::move(warnings);
  return loaded;
}

// The index a load keeps for the next incremental save, from the header and index it read.
QuarrendIndex kept_index_of(const ProjectHeader& header, const IndexRead& read, uint64_t width, uint64_t depth) {
  QuarrendIndex out;
  out.regions = read.index.regions;
  out.objects = read.index.objects;
  out.regions_x = header.regions_x;
  out.regions_z = header.regions_z;
  out.region_size = header.region_size;
  out.planes_per_region = header.planes_per_region;
  out.meta = read.index.meta;
  out.preview = header.preview;
  out.index_offset = header.index_offset;
  out.eof = compute_eof(header.index_offset, read.tail_len, read.index, header.preview.offset, header.preview.capacity);
  out.width = width;
  out.depth = depth;
  return out;
}

}  // namespace

Result<Meta> read_meta_slot(const core::File& file, const SlotEntry& entry, uint32_t version,
                            std::vector<std::string>* warnings) {
  QRN_TRY(Bytes compressed, read_slot(file, entry.offset, entry.len));
  QRN_TRY(Bytes text, core::zstd::decompress(compressed, static_cast<size_t>(kMaxMetaBytes)));
  return decode_meta(text, version, warnings);
}

Result<LoadedProject> finish_load(const core::File& file, core::TerrainProject project, const ProjectHeader& header,
                                  const IndexRead& read, uint64_t width, uint64_t depth, Progress* progress) {
  for (core::StackGrid& grid : project.stacks) grid.compact_uniform();
  QRN_CHECK(read_objects(file, project, read.index.objects, progress));
  project.range_dirty = true;
  QRN_CHECK(project.validate());
  return LoadedProject{std::move(project), kept_index_of(header, read, width, depth), {}};
}

Result<LoadedProject> load_project_within(const std::filesystem::path& path, Progress* progress,
                                          const std::optional<core::planes::MemFigures>& figures) {
  // The memory check before the planes are made is an estimate; an allocation that fails anyway
  // (a limit reached by what else the load holds, another thread's use) ends this load alone.
  LoadSize size;
  try {
    return load_checked(path, progress, figures, size);
  } catch (const std::bad_alloc&) {
    if (size.width == 0) return Error(ErrorKind::OutOfMemory, "not enough memory to read the project file");
    return not_enough_memory(size.width, size.depth, core::planes::ram_status());
  }
}

Result<LoadedProject> load_project(const std::filesystem::path& path, Progress* progress) {
  return load_project_within(path, progress, core::planes::ram_status());
}

Result<ProjectPreview> read_project_preview(const std::filesystem::path& path) {
  QRN_TRY(core::File file, open_for_reading(path));
  QRN_TRY(ProjectHeader header, read_header(file));
  ProjectPreview out;
  if (header.save_time != 0) out.save_time = header.save_time;
  if (header.preview.len != 0) {
    QRN_TRY(out.preview, read_slot(file, header.preview.offset, header.preview.len));
  }
  return out;
}

}  // namespace quarrend::io
