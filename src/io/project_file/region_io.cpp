#include "io/project_file/region_io.hpp"

#include <string>

#include "core/platform/disk_full.hpp"
#include "io/project_file/paged_load.hpp"

namespace quarrend::io {

Result<std::shared_ptr<QuarrendRegionIo>> QuarrendRegionIo::open(const std::filesystem::path& path) {
  QRN_TRY(core::File file, core::File::open(path, core::File::Mode::ReadWrite).context("opening " + path.string()));
  QRN_TRY(ProjectHeader header, read_header(file).context("reading the header"));
  QRN_CHECK(check_pageable_layout(header));
  QRN_TRY(IndexRead read, read_file_index(file, header));
  std::shared_ptr<QuarrendRegionIo> io(new QuarrendRegionIo());
  io->path_ = path;
  io->regions_x_ = header.regions_x;
  io->regions_z_ = header.regions_z;
  io->regions_ = std::move(read.index.regions);
  io->objects_ = std::move(read.index.objects);
  io->meta_ = read.index.meta;
  io->index_offset_ = header.index_offset;
  io->eof_ = compute_eof(header.index_offset, read.tail_len,
                         FileIndex{io->meta_, io->regions_, io->objects_}, header.preview.offset,
                         header.preview.capacity);
  io->file_ = std::move(file);
  return io;
}

Status QuarrendRegionIo::check_region(uint64_t region, size_t blobs) const {
  if (region >= regions_x_ * regions_z_ || blobs > planes_per_region_) {
    return Error::invalid_data("region " + std::to_string(region) + " with " + std::to_string(blobs) +
                               " slots is not in " + path_.string());
  }
  return ok();
}

Result<std::vector<Bytes>> QuarrendRegionIo::read_region_blobs(uint64_t region) {
  QRN_CHECK(check_region(region, 0));
  std::lock_guard lock(mutex_);
  std::vector<Bytes> out;
  out.reserve(planes_per_region_);
  for (uint64_t i = 0; i < planes_per_region_; ++i) {
    const SlotEntry& e = regions_[region * planes_per_region_ + i];
    if (e.len == 0) {
      out.emplace_back();
      continue;
    }
    QRN_TRY(Bytes bytes, read_slot(file_, e.offset, e.len));
    out.push_back(std::move(bytes));
  }
  return out;
}

Status QuarrendRegionIo::write_locked(uint64_t region, std::span<const Bytes> blobs) {
  for (size_t i = 0; i < blobs.size(); ++i) {
    QRN_CHECK(overwrite_slot(file_, regions_[region * planes_per_region_ + i], eof_, blobs[i]));
  }
  const Bytes index = encode_file_index(FileIndex{meta_, regions_, objects_});
  QRN_CHECK(file_.write_at(index_offset_, index));
  eof_ = std::max(eof_, index_offset_ + index.size());
  QRN_TRY(uint64_t size, file_.size());
  if (size < eof_) QRN_CHECK(file_.truncate(eof_));
  return ok();
}

Status QuarrendRegionIo::write_region_blobs(uint64_t region, std::span<const Bytes> blobs) {
  QRN_CHECK(check_region(region, blobs.size()));
  Status written = [&] {
    std::lock_guard lock(mutex_);
    return write_locked(region, blobs);
  }();
  if (!written) return core::map_disk_full(std::move(written).error(), path_);
  return ok();
}

core::ProjectRegions QuarrendRegionIo::hooks(std::shared_ptr<QuarrendRegionIo> io) {
  core::ProjectRegions out;
  out.read_region_blobs = [io](uint64_t region) { return io->read_region_blobs(region); };
  out.write_region_blobs = [io](uint64_t region, std::span<const Bytes> blobs) {
    return io->write_region_blobs(region, blobs);
  };
  return out;
}

}  // namespace quarrend::io
