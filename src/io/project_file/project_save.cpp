#include "io/project_file/project_save.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/platform/file.hpp"
#include "core/platform/file_faults.hpp"
#include "io/project_file/meta.hpp"
#include "io/project_file/object_blob.hpp"
#include "io/project_file/object_slots.hpp"
#include "io/project_file/project_load.hpp"
#include "io/project_file/region_slot.hpp"
#include "io/project_file/slot_layout.hpp"
#include "io/project_file/slot_queue.hpp"

namespace quarrend::io {
namespace {

// Every region's slots, in file order. Encoding is nearly all of a save's time and each slot is
// compressed on its own, so the pool's workers encode slots in file order, each taking the next
// one, while the calling thread writes them strictly in order as each is ready, and encodes too
// while the one it must write next is not: the file is byte for byte the one a single thread
// writes, every write is the caller's own, and no worker waits for a batch of others to end.
// Workers run at most a window of slots ahead of the writer, which bounds what is held. The
// bytes written are handed to the system for writing out as the save goes, so its final sync has
// little left to do. The first failing slot in file order is the error; nothing after it is
// written.
Status write_regions(core::File& file, uint64_t& cursor, const core::TerrainProject& project, QuarrendIndex& index,
                     Progress* progress) {
  const uint64_t total = index.regions_x * index.regions_z * kPlanesPerRegion;
  index.regions.reserve(total);
  const uint64_t regions_x = index.regions_x;
  const auto slot_of = [regions_x](uint64_t k) {
    const uint64_t region = k / kPlanesPerRegion;
    return RegionSlotRef{k % kPlanesPerRegion, region % regions_x, region / regions_x};
  };
  uint64_t handed = cursor;
  return encode_slots_in_order(project, total, save_window(), slot_of, [&](uint64_t, Bytes& slot) -> Status {
    QRN_TRY(SlotEntry entry, write_slot_packed(file, cursor, slot));
    index.regions.push_back(entry);
    if (cursor - handed >= kWritebackStep) {
      file.start_writeback(handed, cursor - handed);
      handed = cursor;
    }
    if (progress) progress->step();
    return ok();
  });
}

// Everything between creating the temporary file and closing it: header placeholder, slots,
// index, header, length. Strictly forward apart from the one seek back to the header.
Result<QuarrendIndex> write_project(core::File& file, const core::TerrainProject& project, Progress* progress,
                                    std::optional<ByteSpan> preview, MetaOverrides overrides) {
  QRN_CHECK(project.validate());
  QuarrendIndex index;
  index.width = project.width;
  index.depth = project.depth;
  index.regions_x = regions_along(project.width);
  index.regions_z = regions_along(project.depth);
  const uint64_t region_slots = index.regions_x * index.regions_z * kPlanesPerRegion;
  if (progress) progress->start(region_slots);

  const std::array<uint8_t, kHeaderSize> placeholder{};
  QRN_CHECK(file.seek(0));
  QRN_CHECK(file.write(placeholder));
  uint64_t cursor = kHeaderSize;

  {
    QRN_TRY(Bytes meta, build_meta_blob(project, overrides));
    QRN_TRY(index.meta, write_slot_packed(file, cursor, meta));
  }

  QRN_CHECK(write_regions(file, cursor, project, index, progress));

  std::optional<Error> object_error;
  index.objects.reserve(object_entry_count(project));
  for_each_object_entry(project, [&](uint64_t i, const core::SchematicEntry& entry) {
    if (object_error) return;
    if (!entry.schematic) {
      index.objects.push_back(SlotEntry{});
      return;
    }
    auto write = [&]() -> Result<SlotEntry> {
      QRN_TRY(Bytes blob, compress_object(*entry.schematic).with_context([&] {
        return "object " + std::to_string(i) + " (" + entry.name + ")";
      }));
      return write_slot_packed(file, cursor, blob);
    };
    Result<SlotEntry> written = write();
    if (!written) {
      object_error = std::move(written).error();
      return;
    }
    index.objects.push_back(*written);
  });
  if (object_error) return std::move(*object_error);

  if (preview && !preview->empty()) {
    QRN_TRY(index.preview, write_slot_packed(file, cursor, *preview));
  }

  index.index_offset = cursor;
  const Bytes encoded = encode_file_index(FileIndex{index.meta, index.regions, index.objects});
  QRN_CHECK(file.seek(cursor));
  QRN_CHECK(file.write(encoded));
  index.eof = cursor + encoded.size();

  QRN_CHECK(write_header(file, index.regions_x, index.regions_z, kPlanesPerRegion, index.objects.size(),
                         index.index_offset, index.preview, now_unix()));
  QRN_CHECK(file.truncate(index.eof));
  return index;
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

// Reads back what a save wrote before it may replace the target: the header and the index must say
// what the writer meant, every slot must lie inside the file without touching another, and the
// meta must decode.
Status read_back(const core::File& file, const QuarrendIndex& written) {
  QRN_TRY(ProjectHeader header, read_header(file).context("header"));
  const bool header_matches = header.index_offset == written.index_offset && header.preview == written.preview &&
                              header.regions_x == written.regions_x && header.regions_z == written.regions_z &&
                              header.planes_per_region == written.planes_per_region;
  if (!header_matches) return Error::invalid_data("the header differs from the one written");
  QRN_TRY(IndexRead read, read_file_index(file, header).context("index"));
  if (read.index.meta != written.meta || read.index.regions != written.regions ||
      read.index.objects != written.objects) {
    return Error::invalid_data("the index differs from the one written");
  }
  QRN_TRY(uint64_t size, file.size());
  if (!slot_layout_sound(read.index, header.preview, header.index_offset,
                         file_index_size(read.index.regions.size(), read.index.objects.size()), size)) {
    return Error::invalid_data("slots overlap or reach past the end of the file");
  }
  QRN_CHECK(read_meta_slot(file, read.index.meta, header.version).context("meta"));
  return ok();
}

std::filesystem::path tmp_path(const std::filesystem::path& target) { return core::temp_path_for(target); }

Result<QuarrendIndex> save_project_atomic_with_progress(const std::filesystem::path& target,
                                                        const core::TerrainProject& project, Progress* progress,
                                                        std::optional<ByteSpan> preview, MetaOverrides overrides) {
  const std::filesystem::path tmp = tmp_path(target);
  QRN_TRY(core::File file, core::File::open(tmp, core::File::Mode::Create).context("creating " + tmp.string()));

  return commit_temp_file(file, write_project(file, project, progress, preview, overrides), tmp, target);
}

Result<QuarrendIndex> commit_temp_file(core::File& file, Result<QuarrendIndex> written, const std::filesystem::path& tmp,
                                       const std::filesystem::path& target) {
  // The new file reaches stable storage before it takes the target's place, so a crash right after
  // the rename cannot leave a target whose blocks were never written.
  Status synced = written ? file.sync() : ok();
  // Nothing is called saved that does not read back as the file that was meant.
  Status read = written && synced ? read_back(file, *written).context("reading back " + tmp.string()) : ok();
  Status closed = file.close();
  if (!written || !synced || !read || !closed) {
    remove_quietly(tmp);
    if (!written) return std::move(written).error();
    if (!synced) return std::move(synced).error();
    if (!read) return std::move(read).error();
    return std::move(closed).error();
  }
  QRN_CHECK(core::replace_file(tmp, target));
  return written;
}

}  // namespace quarrend::io
