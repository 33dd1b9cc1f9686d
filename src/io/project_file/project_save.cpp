#include "io/project_file/project_save.hpp"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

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

namespace quarrend::io {
namespace {

// The eleven slots of one region, encoded.
struct EncodedRegion {
  std::vector<Result<Bytes>> slots = std::vector<Result<Bytes>>(kPlanesPerRegion, Bytes());
};

// One region's slots, encoded on the pool: a slot of dense planes is gathered straight from
// them, one of a paged store encoded in its tile under the tile's read lock, a stack slot walked
// out of its grid.
std::unique_ptr<EncodedRegion> encode_region(const core::TerrainProject& project, uint64_t rx, uint64_t rz) {
  auto out = std::make_unique<EncodedRegion>();
  tbb::parallel_for(size_t{0}, size_t{kPlanesPerRegion},
                    [&](size_t plane) { out->slots[plane] = compress_region_slot(project, plane, rx, rz); });
  return out;
}

// Every region's slots, in file order. Encoding is nearly all of a save's time and each slot is
// compressed on its own, so regions are encoded on the pool a batch at a time while the calling
// thread writes the batch before, strictly in order: the file is byte for byte the one a single
// thread writes, and every write is the caller's own. Two batches of a region a worker are held
// at most. The first failing slot in file order is the error; nothing after it is written.
Status write_regions(core::File& file, uint64_t& cursor, const core::TerrainProject& project, QuarrendIndex& index,
                     Progress* progress) {
  using Batch = std::vector<std::unique_ptr<EncodedRegion>>;
  const uint64_t regions = index.regions_x * index.regions_z;
  const auto batch = static_cast<uint64_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  index.regions.reserve(regions * kPlanesPerRegion);
  const auto encode_batch = [&](uint64_t first, Batch& out) {
    out.clear();
    out.resize(std::min(batch, regions - first));
    tbb::parallel_for(size_t{0}, out.size(), [&](size_t i) {
      out[i] = encode_region(project, (first + i) % index.regions_x, (first + i) / index.regions_x);
    });
  };
  const auto write_batch = [&](Batch& encoded) -> Status {
    for (std::unique_ptr<EncodedRegion>& region : encoded) {
      for (Result<Bytes>& slot : region->slots) {
        if (!slot) return std::move(slot).error();
        QRN_TRY(SlotEntry entry, write_slot_packed(file, cursor, *slot));
        index.regions.push_back(entry);
        if (progress) progress->step();
      }
      region.reset();
    }
    return ok();
  };
  Batch ready;
  Batch next;
  if (regions != 0) encode_batch(0, ready);
  for (uint64_t first = 0; first < regions; first += batch) {
    tbb::task_group ahead;
    if (first + batch < regions) ahead.run([&, after = first + batch] { encode_batch(after, next); });
    Status written = write_batch(ready);
    if (!written) ahead.cancel();
    ahead.wait();
    QRN_CHECK(std::move(written));
    std::swap(ready, next);
  }
  return ok();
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

}  // namespace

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
  QRN_CHECK(core::rename_file(tmp, target));
  return written;
}

}  // namespace quarrend::io
