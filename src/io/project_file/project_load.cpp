#include "io/project_file/project_load.hpp"

#include <string>
#include <utility>

#include "core/codec/zstd.hpp"
#include "core/layers/layer_kind.hpp"
#include "core/store/plane_storage.hpp"
#include "core/platform/file.hpp"
#include "io/project_file/apply_meta.hpp"
#include "io/project_file/meta.hpp"
#include "io/project_file/object_slots.hpp"
#include "io/project_file/region_slot.hpp"

namespace quarrend::io {
namespace {

std::string size_text(uint64_t w, uint64_t d) { return std::to_string(w) + " x " + std::to_string(d); }

Result<File> open_for_reading(const std::filesystem::path& path) {
  return File::open_regular(path);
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

// The map size of the meta must be one the header's region grid covers exactly, one cell indices
// can address, and one whose planes fit in memory, before anything of that size is allocated.
Status check_map_size(const Meta& meta, const ProjectHeader& header) {
  if (regions_along(meta.width) != header.regions_x || regions_along(meta.depth) != header.regions_z) {
    return Error::invalid_data("a map of " + size_text(meta.width, meta.depth) + " cells needs " +
                               size_text(regions_along(meta.width), regions_along(meta.depth)) +
                               " regions, the file holds " + size_text(header.regions_x, header.regions_z));
  }
  QRN_CHECK(core::TerrainProject::check_size(meta.width, meta.depth));
  if (!core::planes::dense_copy_fits(meta.width * meta.depth)) {
    return Error(ErrorKind::OutOfMemory, "not enough memory to open a map of " + size_text(meta.width, meta.depth) +
                                             " cells (" + std::to_string(core::planes::plane_bytes(meta.width * meta.depth)) +
                                             " bytes)");
  }
  return ok();
}

Result<Meta> read_meta(const File& file, const SlotEntry& entry, uint32_t version) {
  QRN_TRY(Bytes compressed, read_slot(file, entry.offset, entry.len));
  QRN_TRY(Bytes text, core::zstd::decompress(compressed, static_cast<size_t>(kMaxMetaBytes)));
  return decode_meta(text, version);
}

// "heights" for plane 0, "Resource stacks" for plane 7: how load errors name a region's slot.
std::string plane_name(uint64_t plane) {
  static constexpr const char* kCellPlanes[] = {"heights", "surface", "water", "biome", "fluid"};
  if (plane < 5) return kCellPlanes[plane];
  if (plane - 5 < core::kLayerKindCount) {
    return std::string(core::name_of(static_cast<core::LayerKind>(plane - 5))) + " stacks";
  }
  return "unknown plane";
}

Status read_regions(const File& file, core::TerrainProject& project, const ProjectHeader& header,
                    const FileIndex& index, Progress* progress) {
  const uint64_t planes = header.planes_per_region;
  for (uint64_t rz = 0; rz < header.regions_z; ++rz) {
    for (uint64_t rx = 0; rx < header.regions_x; ++rx) {
      const RegionRect r = region_rect(project.width, project.depth, rx, rz);
      for (uint64_t plane = 0; plane < planes; ++plane) {
        const SlotEntry& e = index.regions[region_slot_number(rx, rz, plane, header.regions_x, planes)];
        if (progress) progress->step();
        if (e.len == 0) continue;
        auto load = [&]() -> Status {
          QRN_TRY(Bytes slot, read_slot(file, e.offset, e.len));
          return load_region_slot(project, plane, r.x0, r.z0, r.w, r.d, slot);
        };
        QRN_CHECK(load().with_context([&] {
          return "region (" + std::to_string(rx) + ", " + std::to_string(rz) + ") slot " + std::to_string(plane) +
                 " (" + plane_name(plane) + ")";
        }));
      }
    }
  }
  return ok();
}

}  // namespace

Result<LoadedProject> load_project(const std::filesystem::path& path, Progress* progress) {
  QRN_TRY(File file, open_for_reading(path));
  // Every failure names the part of the file it was reading: header, index, meta, a region's
  // slot with its plane, or an object slot.
  QRN_TRY(ProjectHeader header, read_header(file).context("reading the header"));
  QRN_CHECK(check_planes(header));
  QRN_TRY(IndexRead read, read_file_index(file, header).with_context([&] {
    return "reading the index at offset " + std::to_string(header.index_offset);
  }));
  const FileIndex& index = read.index;

  QRN_TRY(Meta meta, read_meta(file, index.meta, header.version).context("meta"));
  QRN_CHECK(check_map_size(meta, header));
  if (progress) {
    uint64_t entries = meta.placed_schematics.size();
    for (const core::ObjectLayer& layer : meta.object_layers) entries += layer.schematics.size();
    progress->start(1 + index.regions.size() + entries);
  }

  QRN_TRY(core::TerrainProject project, core::TerrainProject::new_flat(meta.width, meta.depth));
  const uint64_t width = meta.width;
  const uint64_t depth = meta.depth;
  apply_meta(project, std::move(meta));
  if (progress) progress->step();

  QRN_CHECK(read_regions(file, project, header, index, progress));
  for (core::StackGrid& grid : project.stacks) grid.compact_uniform();
  QRN_CHECK(read_objects(file, project, index.objects, progress));
  project.range_dirty = true;
  QRN_CHECK(project.validate());

  QuarrendIndex out;
  out.regions = index.regions;
  out.objects = index.objects;
  out.regions_x = header.regions_x;
  out.regions_z = header.regions_z;
  out.region_size = header.region_size;
  out.planes_per_region = header.planes_per_region;
  out.meta = index.meta;
  out.preview = header.preview;
  out.index_offset = header.index_offset;
  out.eof = compute_eof(header.index_offset, read.tail_len, index, header.preview.offset, header.preview.capacity);
  out.width = width;
  out.depth = depth;
  return LoadedProject{std::move(project), std::move(out), {}};
}

Result<ProjectPreview> read_project_preview(const std::filesystem::path& path) {
  QRN_TRY(File file, open_for_reading(path));
  QRN_TRY(ProjectHeader header, read_header(file));
  ProjectPreview out;
  if (header.save_time != 0) out.save_time = header.save_time;
  if (header.preview.len != 0) {
    QRN_TRY(out.preview, read_slot(file, header.preview.offset, header.preview.len));
  }
  return out;
}

}  // namespace quarrend::io
