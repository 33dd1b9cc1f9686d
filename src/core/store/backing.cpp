/*
 * Routes tile loads, tile stores and version queries to whichever storage the variant v_ holds. A
 * load fetches a tile's encoded blobs and decodes them, and a store encodes the tile before
 * handing its blobs on. With Dense there is nothing behind the tiles: a load is an error, while a
 * store succeeds without writing.
 */
#include "core/store/backing.hpp"

#include <sys/stat.h>

#include <algorithm>

namespace quarrend::core {
namespace {

Error no_project_file() {
  return Error(ErrorKind::Unsupported, "le backing Project n'est relie a aucun fichier projet ouvert");
}

}  // namespace

BackingVersion Backing::version() const {
  const SlotFile* file = std::get_if<SlotFile>(&v_);
  struct stat st {};
  // A failed stat gives the same all-zero version as a backing without a scratch file.
  if (file == nullptr || ::stat(file->path().c_str(), &st) != 0) return {};
  return {static_cast<uint64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
          static_cast<uint64_t>(st.st_ino)};
}

Result<Tile> Backing::load_tile(uint64_t t, uint64_t w, uint64_t d, bool planes_only, bool yielding) const {
  if (std::holds_alternative<Dense>(v_)) {
    return Error(ErrorKind::Unsupported, "le backing Dense n'a pas de store disque (fault-in interdit)");
  }
  if (const SlotFile* file = std::get_if<SlotFile>(&v_)) {
    QRN_TRY(std::vector<Bytes> blobs, file->read_tile(t, yielding));
    return Tile::decode_planes(w, d, blobs);
  }
  const ProjectRegions& regions = std::get<ProjectRegions>(v_);
  if (!regions.read_region_blobs) return no_project_file();
  QRN_TRY(std::vector<Bytes> blobs, regions.read_region_blobs(t));
  // Taking the smaller count matters because first(n) requires n to be within the span. The
  // region's blobs are all read even when only the planes are decoded.
  const size_t n = planes_only ? std::min(blobs.size(), Tile::kPlaneSlotCount) : blobs.size();
  return Tile::decode_planes(w, d, std::span<const Bytes>(blobs).first(n));
}

Status Backing::store_tile(uint64_t t, const Tile& tile, bool planes_only) {
  if (std::holds_alternative<Dense>(v_)) return ok();
  if (SlotFile* file = std::get_if<SlotFile>(&v_)) {
    QRN_TRY(std::vector<Bytes> blobs, planes_only ? tile.encode_dense_all() : tile.encode_all());
    return file->write_tile(t, blobs);
  }
  const ProjectRegions& regions = std::get<ProjectRegions>(v_);
  // Refused before anything is encoded or written, so the region keeps its stored blobs.
  if (planes_only) {
    return Error(ErrorKind::Unsupported, "write-back planes-only vers un `.quarrend` non supporte");
  }
  if (!regions.write_region_blobs) return no_project_file();
  QRN_TRY(std::vector<Bytes> blobs, tile.encode_all());
  return regions.write_region_blobs(t, blobs);
}

}  // namespace quarrend::core
