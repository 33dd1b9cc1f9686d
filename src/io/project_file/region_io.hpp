// Random access to the region slots of one open project file, for a tile store whose backing is
// that file: tile (tx, tz) is region tz × regions_x + tx; reading gives a region's slots as
// stored, writing rewrites each slot in place when it fits (else appends it) and then the index.
// The header is never touched.
//
// Concurrency: the store faults and evicts tiles from any thread; every call holds one mutex for
// its whole duration, so calls on one file run one after another.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/bytes.hpp"
#include "core/platform/file.hpp"
#include "core/result.hpp"
#include "core/store/backing.hpp"
#include "io/project_file/container.hpp"

namespace quarrend::io {

class QuarrendRegionIo {
 public:
  // Opens the file for reading and writing and checks it as a paged open does: the header's magic
  // and version, region size 512 and eleven slots per region, a region table of regions_x ×
  // regions_z × 11 entries. The slot tables are taken from the file's own index.
  [[nodiscard]] static Result<std::shared_ptr<QuarrendRegionIo>> open(const std::filesystem::path& path);

  // The raw bytes of every slot of the region, slot 0 first (empty for a slot of length 0).
  [[nodiscard]] Result<std::vector<Bytes>> read_region_blobs(uint64_t region);
  // Blob i into slot i of the region, then the index; a full disk gives the disk-full message.
  [[nodiscard]] Status write_region_blobs(uint64_t region, std::span<const Bytes> blobs);

  // The store's hooks, holding this object alive.
  static core::ProjectRegions hooks(std::shared_ptr<QuarrendRegionIo> io);

  uint64_t regions_x() const { return regions_x_; }
  uint64_t regions_z() const { return regions_z_; }

 private:
  QuarrendRegionIo() = default;
  Status write_locked(uint64_t region, std::span<const Bytes> blobs);
  Status check_region(uint64_t region, size_t blobs) const;

  std::filesystem::path path_;
  uint64_t planes_per_region_ = kPlanesPerRegion;
  uint64_t regions_x_ = 0;
  uint64_t regions_z_ = 0;
  std::mutex mutex_;  // guards everything below
  std::vector<SlotEntry> regions_;
  std::vector<SlotEntry> objects_;
  SlotEntry meta_;
  uint64_t index_offset_ = 0;
  uint64_t eof_ = 0;
  core::File file_;
};

}  // namespace quarrend::io
