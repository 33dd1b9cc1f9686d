#include "io/project_file/incremental_save.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "core/platform/file.hpp"
#include "io/project_file/meta.hpp"
#include "io/project_file/project_save.hpp"
#include "io/project_file/region_slot.hpp"

namespace quarrend::io {
namespace fs = std::filesystem;

std::filesystem::path bak_path(const std::filesystem::path& target, uint64_t i) {
  fs::path out = target;
  out += ".bak" + std::to_string(i);
  return out;
}

bool rotate_backups(const std::filesystem::path& target, uint64_t count) {
  std::error_code ec;
  if (count == 0 || !fs::exists(fs::status(target, ec))) return false;
  fs::remove(bak_path(target, count), ec);
  for (uint64_t i = count; i >= 2; --i) {
    if (fs::exists(fs::symlink_status(bak_path(target, i - 1), ec))) {
      fs::rename(bak_path(target, i - 1), bak_path(target, i), ec);
    }
  }
  // Backup 1 was moved up or deleted above (unless that failed): copying over what is left is the
  // newest state either way.
  ec.clear();
  fs::copy_file(target, bak_path(target, 1), fs::copy_options::overwrite_existing, ec);
  return !ec;
}

namespace {

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

Status copy_whole(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return Error::from_errno(ec.value(), "copy " + from.string() + " -> " + to.string());
  return ok();
}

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

// Steps on the open copy: meta, dirty regions, preview, index, header, length.
Result<QuarrendIndex> rewrite_copy(File& file, const core::TerrainProject& project, Progress* progress,
                                   std::optional<ByteSpan> preview, const QuarrendIndex& kept,
                                   const DirtyRegions& dirty, const core::NodeGraph* graph) {
  QuarrendIndex out = kept;
  uint64_t eof = kept.eof;
  {
    QRN_TRY(Bytes meta, build_meta_blob(project, graph));
    QRN_CHECK(overwrite_slot(file, out.meta, eof, meta).context("meta"));
  }
  const uint64_t planes = kept.planes_per_region;
  if (progress) progress->start(dirty.size() * planes);
  for (const auto& [x, z] : dirty) {
    if (x < 0 || z < 0 || static_cast<uint64_t>(x) >= kept.regions_x || static_cast<uint64_t>(z) >= kept.regions_z) {
      continue;
    }
    const uint64_t rx = static_cast<uint64_t>(x);
    const uint64_t rz = static_cast<uint64_t>(z);
    for (uint64_t p = 0; p < planes; ++p) {
      const uint64_t slot = region_slot_number(rx, rz, p, kept.regions_x, planes);
      auto where = [&] { return "region (" + std::to_string(rx) + ", " + std::to_string(rz) + ") slot " + std::to_string(p); };
      if (slot >= out.regions.size()) return Error::invalid_data("the kept index has no slot for " + where());
      QRN_TRY(Bytes bytes, compress_region_slot(project, static_cast<size_t>(p), rx, rz).with_context(where));
      QRN_CHECK(overwrite_slot(file, out.regions[slot], eof, bytes).with_context(where));
      if (progress) progress->step();
    }
  }
  if (preview && !preview->empty()) QRN_CHECK(overwrite_slot(file, out.preview, eof, *preview).context("preview"));

  const Bytes index = encode_file_index(FileIndex{out.meta, out.regions, out.objects});
  QRN_CHECK(file.write_at(kept.index_offset, index));
  const uint64_t end = std::max(eof, kept.index_offset + index.size());
  QRN_CHECK(write_header(file, kept.regions_x, kept.regions_z, planes, out.objects.size(), kept.index_offset,
                         out.preview, now_unix()));
  QRN_TRY(uint64_t size, file.size());
  if (size < end) QRN_CHECK(file.truncate(end));
  out.region_size = kRegionSize;
  out.eof = end;
  out.width = project.width;
  out.depth = project.depth;
  return out;
}

}  // namespace

Result<QuarrendIndex> save_project_incremental_atomic_with_progress(const std::filesystem::path& target,
                                                                    const core::TerrainProject& project,
                                                                    Progress* progress, std::optional<ByteSpan> preview,
                                                                    const QuarrendIndex& kept, const DirtyRegions& dirty,
                                                                    const core::NodeGraph* graph) {
  const fs::path tmp = tmp_path(target);
  QRN_CHECK(copy_whole(target, tmp));
  if (Status shape = check_shape(project, kept); !shape) {
    remove_quietly(tmp);
    return std::move(shape).error();
  }
  Result<File> opened = File::open(tmp, File::Mode::ReadWrite);
  if (!opened) {
    remove_quietly(tmp);
    return std::move(opened).error().context("opening " + tmp.string());
  }
  File file = std::move(opened).value();
  return commit_temp_file(file, rewrite_copy(file, project, progress, preview, kept, dirty, graph), tmp, target);
}

Result<QuarrendIndex> run_save(const SaveInputs& in, const core::TerrainProject& project, Progress& progress) {
  (void)rotate_backups(in.target, in.backups);
  const bool full = !in.kept || !in.same_path || in.objects_changed || in.kept->objects.size() != in.object_count;
  if (full) return save_project_atomic_with_progress(in.target, project, &progress, in.preview, in.graph);
  return save_project_incremental_atomic_with_progress(in.target, project, &progress, in.preview, *in.kept, in.dirty,
                                                       in.graph);
}

}  // namespace quarrend::io
