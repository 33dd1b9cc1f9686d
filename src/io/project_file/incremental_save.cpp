#include "io/project_file/incremental_save.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "core/platform/file.hpp"
#include "core/platform/file_faults.hpp"
#include "io/project_file/meta.hpp"
#include "io/project_file/project_save.hpp"
#include "io/project_file/region_slot.hpp"
#include "io/project_file/slot_layout.hpp"
#include "io/project_file/slot_queue.hpp"

namespace quarrend::io {
namespace fs = std::filesystem;

std::filesystem::path bak_path(const std::filesystem::path& target, uint64_t i) {
  fs::path out = target;
  out += ".bak" + std::to_string(i);
  return out;
}

namespace {

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Copies `from` (content and permission bits) into `to` through the file layer and syncs it, so a
// copy that reports success is whole on stable storage.
Status copy_synced(const fs::path& from, const fs::path& to) {
  QRN_TRY(core::File in, core::File::open_regular(from));
  QRN_TRY(uint64_t size, in.size());
  QRN_TRY(core::File out, core::File::open(to, core::File::Mode::Create).context("creating " + to.string()));
  constexpr uint64_t kChunk = uint64_t{1} << 20;
  Bytes buffer(static_cast<size_t>(std::min(size, kChunk)));
  for (uint64_t at = 0; at < size; at += kChunk) {
    const size_t n = static_cast<size_t>(std::min(kChunk, size - at));
    QRN_CHECK(in.read_at(at, buffer.data(), n).context("reading " + from.string()));
    QRN_CHECK(out.write(ByteSpan(buffer.data(), n)).context("writing " + to.string()));
  }
  std::error_code ec;
  fs::permissions(to, fs::status(from, ec).permissions(), ec);
  QRN_CHECK(out.sync().context("writing " + to.string()));
  return out.close().context("writing " + to.string());
}

// Backup i - 1 takes the place of backup i. A hard link keeps backup i - 1 under its own name
// until its successor replaces it, so every step leaves every backup file whole; where links are
// not available the backup is renamed.
Status shift_backup(const fs::path& target, uint64_t i) {
  const fs::path from = bak_path(target, i - 1);
  const fs::path to = bak_path(target, i);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(from, ec))) return ok();
  const fs::path linked = core::temp_path_for(to);
  remove_quietly(linked);
  if (::link(from.c_str(), linked.c_str()) != 0) return core::rename_file(from, to);
  Status moved = core::rename_file(linked, to);
  // Where an interrupted rotation left both names on one file, the rename leaves the link as it is.
  remove_quietly(linked);
  return moved;
}

}  // namespace

Status rotate_backups(const std::filesystem::path& target, uint64_t count) {
  std::error_code ec;
  if (count == 0 || !fs::exists(fs::status(target, ec))) return ok();
  // The new backup is made whole under a temporary name first: only then do the older ones move
  // up, so a kill or a full disk during the copy never costs a backup that was whole before.
  const fs::path fresh = core::temp_path_for(bak_path(target, 1));
  auto failed = [&](Error error) {
    remove_quietly(fresh);
    return std::move(error).context("keeping a backup of " + target.string() + " as " +
                                    bak_path(target, 1).string());
  };
  if (Status copied = copy_synced(target, fresh); !copied) return failed(std::move(copied).error());
  for (uint64_t i = count; i >= 2; --i) {
    if (Status shifted = shift_backup(target, i); !shifted) return failed(std::move(shifted).error());
  }
  if (Status placed = core::rename_file(fresh, bak_path(target, 1)); !placed) return failed(std::move(placed).error());
  return ok();
}

namespace {

Status check_shape(const core::TerrainProject& project, const QuarrendIndex& kept) {
  QRN_CHECK(project.validate());
  if (project.width != kept.width || project.depth != kept.depth) {
    return Error(ErrorKind::Unsupported, "project dimensions changed, full save required");
  }
  if (regions_along(project.width) != kept.regions_x || regions_along(project.depth) != kept.regions_z) {
    return Error(ErrorKind::Unsupported, "region grid changed, full save required");
  }
  if (kept.region_size != kRegionSize) {
    return Error(ErrorKind::Unsupported, "region size changed, full save required");
  }
  return ok();
}

// The slots of the dirty regions inside the grid, in the set's order.
std::vector<RegionSlotRef> dirty_slots(const QuarrendIndex& kept, const DirtyRegions& dirty) {
  std::vector<RegionSlotRef> slots;
  for (const auto& [x, z] : dirty) {
    if (x < 0 || z < 0 || static_cast<uint64_t>(x) >= kept.regions_x || static_cast<uint64_t>(z) >= kept.regions_z) {
      continue;
    }
    for (uint64_t p = 0; p < kept.planes_per_region; ++p) {
      slots.push_back({p, static_cast<uint64_t>(x), static_cast<uint64_t>(z)});
    }
  }
  return slots;
}

// Writes a payload into new room and points its entry there.
Status place(core::File& file, FreeRoom& room, SlotEntry& entry, ByteSpan payload) {
  QRN_TRY(SlotEntry placed, room.place_slot(payload.size()));
  QRN_CHECK(file.write_at(placed.offset, payload));
  entry = placed;
  return ok();
}

// The new generation on the open target: meta, dirty regions, preview and index into room the kept
// layout does not use (the old slots stay readable under the old header), the length, one sync;
// then the header that makes them the file's, and a second sync.
Result<QuarrendIndex> write_generation(core::File& file, FreeRoom& room, const core::TerrainProject& project,
                                       Progress* progress, std::optional<ByteSpan> preview, const QuarrendIndex& kept,
                                       const DirtyRegions& dirty, MetaOverrides overrides) {
  QuarrendIndex out = kept;
  {
    QRN_TRY(Bytes meta, build_meta_blob(project, overrides));
    QRN_CHECK(place(file, room, out.meta, meta).context("meta"));
  }
  const uint64_t planes = kept.planes_per_region;
  if (progress) progress->start(dirty.size() * planes);
  // The slots are encoded ahead of the writes, a window at a time, and written in the set's order as
  // each is ready: a save of a map changed everywhere holds a window of slots, not the whole map's.
  // The first failing slot in that order gives the error, so the result never depends on the
  // threads.
  const std::vector<RegionSlotRef> slots = dirty_slots(kept, dirty);
  uint64_t unhanded = 0;
  QRN_CHECK(encode_slots_in_order(
      project, slots.size(), save_window(), [&](uint64_t k) { return slots[k]; },
      [&](uint64_t k, Bytes& bytes) -> Status {
        const RegionSlotRef& job = slots[k];
        const auto where = [&] {
          return "region (" + std::to_string(job.rx) + ", " + std::to_string(job.rz) + ") slot " +
                 std::to_string(job.plane);
        };
        const uint64_t slot = region_slot_number(job.rx, job.rz, job.plane, kept.regions_x, planes);
        if (slot >= kept.regions.size()) return Error::invalid_data("the kept index has no slot for " + where());
        QRN_CHECK(place(file, room, out.regions[slot], bytes).with_context(where));
        // The slots go into room anywhere in the file: the whole file is handed to the system for
        // writing out, which only starts writing what is dirty.
        unhanded += bytes.size();
        if (unhanded >= kWritebackStep) {
          file.start_writeback(0, room.end());
          unhanded = 0;
        }
        if (progress) progress->step();
        return ok();
      }));
  if (preview && !preview->empty()) QRN_CHECK(place(file, room, out.preview, *preview).context("preview"));

  const Bytes index = encode_file_index(FileIndex{out.meta, out.regions, out.objects});
  QRN_TRY(out.index_offset, room.place_bytes(index.size()));
  QRN_CHECK(file.write_at(out.index_offset, index));
  const uint64_t end = room.end();
  QRN_TRY(uint64_t size, file.size());
  if (size < end) QRN_CHECK(file.truncate(end));
  QRN_CHECK(file.sync());
  QRN_CHECK(write_header(file, kept.regions_x, kept.regions_z, planes, out.objects.size(), out.index_offset,
                         out.preview, now_unix()));
  QRN_CHECK(file.sync());
  out.region_size = kRegionSize;
  out.eof = end;
  out.width = project.width;
  out.depth = project.depth;
  QRN_CHECK(read_back(file, out).context("reading back"));
  return out;
}

// Puts the target back as the kept layout left it after a failed generation: the old header and
// the old length. The new slots written into unused room are then unused room again.
void restore(core::File& file, ByteSpan header, const QuarrendIndex& kept) {
  if (file.write_at(0, header)) {
    if (file.truncate(kept.eof)) (void)file.sync();
  }
}

// Whether the open file still is the one `kept` describes: the header's grid, index offset and
// preview, the index's every entry and the file's length, with sound slots.
bool still_the_kept_file(const core::File& file, const QuarrendIndex& kept) {
  Result<ProjectHeader> header = read_header(file);
  if (!header || header->index_offset != kept.index_offset || header->preview != kept.preview ||
      header->regions_x != kept.regions_x || header->regions_z != kept.regions_z ||
      header->planes_per_region != kept.planes_per_region) {
    return false;
  }
  Result<IndexRead> read = read_file_index(file, *header);
  Result<uint64_t> size = file.size();
  if (!read || !size || *size != kept.eof || read->index.meta != kept.meta || read->index.regions != kept.regions ||
      read->index.objects != kept.objects) {
    return false;
  }
  return slot_layout_sound(read->index, header->preview, header->index_offset,
                           file_index_size(read->index.regions.size(), read->index.objects.size()), *size);
}

}  // namespace

Result<QuarrendIndex> save_project_incremental_atomic_with_progress(const std::filesystem::path& target,
                                                                    const core::TerrainProject& project,
                                                                    Progress* progress, std::optional<ByteSpan> preview,
                                                                    const QuarrendIndex& kept, const DirtyRegions& dirty,
                                                                    MetaOverrides overrides) {
  QRN_CHECK(check_shape(project, kept));
  auto whole = [&] { return save_project_atomic_with_progress(target, project, progress, preview, overrides); };
  QRN_TRY(core::File file,
          core::File::open(target, core::File::Mode::ReadWrite).context("opening " + target.string()));
  // New slots go where the kept layout says nothing is, which is sound only in the file that
  // layout was read from: a file changed since is written whole instead.
  if (!still_the_kept_file(file, kept)) return whole();
  Result<Bytes> old_header = file.read_at(0, kHeaderSize);
  if (!old_header) return std::move(old_header).error().context("reading " + target.string());
  const FileIndex live{kept.meta, kept.regions, kept.objects};
  FreeRoom room(live, kept.preview, kept.index_offset, file_index_size(kept.regions.size(), kept.objects.size()),
                kept.eof);
  // Room left behind by earlier generations is reused, but once it outweighs what the file holds a
  // full save packs the file again, so a file never grows without bound.
  if (kept.eof - room.used() > room.used()) return whole();
  Result<QuarrendIndex> written = write_generation(file, room, project, progress, preview, kept, dirty, overrides);
  if (!written) {
    restore(file, *old_header, kept);
    (void)file.close();
    return std::move(written).error();
  }
  QRN_CHECK(file.close());
  return written;
}

Result<QuarrendIndex> run_save(const SaveInputs& in, const core::TerrainProject& project, Progress& progress) {
  QRN_CHECK(rotate_backups(in.target, in.backups));
  const bool full = !in.kept || !in.same_path || in.objects_changed || in.kept->objects.size() != in.object_count;
  const MetaOverrides overrides = in.overrides();
  if (full) return save_project_atomic_with_progress(in.target, project, &progress, in.preview, overrides);
  return save_project_incremental_atomic_with_progress(in.target, project, &progress, in.preview, *in.kept, in.dirty,
                                                       overrides);
}

}  // namespace quarrend::io
