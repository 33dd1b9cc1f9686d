// Where a tile store keeps the tiles that are not in memory (`Backing`): nowhere (`Dense`), a
// paging scratch file (`Scratch`), or the regions of an open project file (`Project`).
//
// Concurrency: loads and stores may come from any thread; the scratch file serializes its own
// I/O, and the project file's functions are expected to do the same.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <variant>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "core/store/slot_file.hpp"
#include "core/store/tile.hpp"

namespace quarrend::core {

// The two operations the project-file backing needs of an open project file, filled in by the
// project-file code: the blobs of every slot of a region in slot order, and the writing of a
// region's eleven blobs. Unset functions mean no project file is attached.
struct ProjectRegions {
  std::function<Result<std::vector<Bytes>>(uint64_t region)> read_region_blobs;
  std::function<Status(uint64_t region, std::span<const Bytes> blobs)> write_region_blobs;
};

// What a backing's stored form is at a moment, seen from outside: the scratch file's size,
// modification time and identity (all zero for the other backings). A load that failed is worth
// trying again only once this changes.
struct BackingVersion {
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  uint64_t inode = 0;
  friend bool operator==(const BackingVersion&, const BackingVersion&) = default;
};

class Backing {
 public:
  struct Dense {};

  static Backing dense() { return Backing(Dense{}); }
  static Backing scratch(SlotFile file) { return Backing(std::move(file)); }
  static Backing project(ProjectRegions regions) { return Backing(std::move(regions)); }

  // Tile t of valid extent w × d: its stored blobs decoded (planes only: the first five). A
  // yielding load (a background walk) lets the scratch file serve every other caller first.
  [[nodiscard]] Result<Tile> load_tile(uint64_t t, uint64_t w, uint64_t d, bool planes_only,
                                       bool yielding = false) const;
  // Encodes the tile (planes only: slots 0..4, else all eleven) and writes it as tile t.
  [[nodiscard]] Status store_tile(uint64_t t, const Tile& tile, bool planes_only);

  // The version of the stored form (one stat of the scratch file; zero when it cannot be read).
  BackingVersion version() const;

  bool is_dense() const { return std::holds_alternative<Dense>(v_); }
  // The scratch file, or null for the other backings.
  SlotFile* scratch_file() { return std::get_if<SlotFile>(&v_); }
  const SlotFile* scratch_file() const { return std::get_if<SlotFile>(&v_); }

 private:
  template <class T>
  explicit Backing(T&& v) : v_(std::forward<T>(v)) {}

  std::variant<Dense, SlotFile, ProjectRegions> v_;
};

}  // namespace quarrend::core
