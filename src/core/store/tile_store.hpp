// The paged form of a map's five cell planes (`TileStore`): 512 × 512-cell tiles, of which only
// some are resident in memory under a byte budget while the rest live in a `Backing` (in practice
// a paging scratch file). A tile is loaded the first time a cell of it is touched; the least
// recently used tiles are evicted, written back first when they changed, whenever the resident
// tiles exceed the budget. The store also keeps a (min, max) height range per tile (the sidecar),
// so the map's height range is known without loading every tile.
//
// A tile whose stored form was never written (every tile of a new map until it is first stored)
// is read without being loaded: readers get one blank tile shared by all such tiles of the same
// extent, which is neither resident nor counted against the budget. Only a write faults it in,
// and it counts as written once it is stored.
//
// Sections: ResidentTile · TileStore (creation, faulting, visiting, uniform stores, height ranges,
// observation).
//
// Concurrency: every operation may be called from any thread at once; the store is shared by
// reference (operations that change it internally are not const, but none needs the store
// exclusively). Locks:
// - the resident map is split into shards, each behind a reader/writer lock held only inside one
//   map operation (a scan holds one shard at a time);
// - each resident tile has its own reader/writer lock: readers share it, writers hold it alone;
// - the sidecar has one mutex; the scratch file has its own (slot_file.hpp).
// Locks nest only under a tile's lock (an eviction holding its victim takes the slot-file mutex,
// the sidecar mutex and a shard lock, one after another). Loading runs outside every lock; a load
// that overlaps an eviction of the same tile (which may write newer data back) is read again.
// Eviction never waits for a tile lock: it passes over tiles that are locked or that some caller
// still holds a handle to, so a caller may hold a tile (and even its lock) while it faults
// another tile, and no write made through a handle is ever lost to an eviction.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "core/store/backing.hpp"
#include "core/store/dense_planes.hpp"
#include "core/store/tile.hpp"

namespace quarrend::core {

// ---------------------------------------------------------------------------------------------
// ResidentTile

// A resident tile behind its own reader/writer lock. `tile.dirty` and `tile.minmax` are read and
// written under the exclusive lock only.
struct ResidentTile {
  explicit ResidentTile(Tile t) : tile(std::move(t)) {}
  mutable std::shared_mutex lock;
  Tile tile;
};

// A shared handle to a resident tile. While a caller holds one, the tile is not evicted.
using TileHandle = std::shared_ptr<ResidentTile>;

// ---------------------------------------------------------------------------------------------
// TileStore

class TileStore {
 public:
  // What one resident tile is counted for: its planes (9 bytes per cell of the full 512 × 512
  // arrays) and 28 bytes per entry of its stack maps.
  static constexpr uint64_t kTileBytes = Tile::kPlaneBytes;
  static constexpr uint64_t kStackEntryBytes = 28;

  // A store of blank tiles over a new scratch file at `path` (five plane slots per tile); every
  // tile's recorded range starts empty. The scratch file's creation error is returned.
  [[nodiscard]] static Result<std::unique_ptr<TileStore>> scratch_planes_shell(uint64_t width, uint64_t depth,
                                                                               const std::filesystem::path& path,
                                                                               uint64_t budget);
  // A store holding a copy of every cell of dense planes of a width × depth map: each tile is
  // carved, its range recorded and its five plane slots written to a new scratch file at `path`;
  // no tile is resident afterwards. The first encoding or write error is returned (the partly
  // written file is deleted).
  [[nodiscard]] static Result<std::unique_ptr<TileStore>> new_scratch_planes(const DensePlanes& planes, uint64_t width,
                                                                             uint64_t depth,
                                                                             const std::filesystem::path& path,
                                                                             uint64_t budget);
  // A store over any backing; `planes_only` stores only the five plane slots of each tile.
  static std::unique_ptr<TileStore> with_backing(uint64_t width, uint64_t depth, Backing backing, uint64_t budget,
                                                 bool planes_only);

  TileStore(const TileStore&) = delete;
  TileStore& operator=(const TileStore&) = delete;
  // Resident tiles are dropped without write-back; a scratch backing deletes its file.
  ~TileStore();

  // ---- faulting ---------------------------------------------------------------------------------

  // The resident tile (tx, tz), loaded from the backing first when needed; a load may evict other
  // tiles. The error is the backing's load error, unchanged: the store reports nothing itself
  // (callers report through residency::report_fault) but counts it in `load_failures`. A tile whose
  // load failed is remembered: later calls fail at once with the same error (each counted again)
  // without reading the backing, until the backing changes (its version) or the tile is stored
  // anew. Callers that fault the same tile at once share one load: the first reads it, the
  // others wait for it.
  [[nodiscard]] Result<TileHandle> get_or_fault(uint64_t tx, uint64_t tz);
  // The tile (tx, tz) for reading only: the resident tile when there is one; for a tile whose
  // stored form was never written, the blank tile shared by every such tile of its extent (equal
  // to what a load would give; not inserted, not counted in resident_bytes, not stamped); else as
  // get_or_fault. A caller never writes through the handle; it may hold the handle's shared lock.
  [[nodiscard]] Result<TileHandle> get_for_read(uint64_t tx, uint64_t tz);
  // The tile (tx, tz) for a reader passing over many tiles once (a count of the whole map): as
  // get_for_read for a resident tile, a tile that reads as blank, one whose failed load is
  // remembered or one another caller is loading; any other is read from the backing into a handle
  // of its own that is never inserted, so the walk evicts none of the tiles others keep resident
  // (the views') and leaves the store as it found it; its reads of the backing yield to every
  // other caller's. A load that overlaps an eviction of the same tile goes through get_for_read.
  // A caller never writes through the handle.
  [[nodiscard]] Result<TileHandle> get_passing(uint64_t tx, uint64_t tz);
  // Whether tile (tx, tz) still reads as its extent's shared blank (see get_for_read).
  bool reads_as_blank(uint64_t tx, uint64_t tz) const;
  // Records that tile t's stored form decodes to the blank planes of its extent, as a loader
  // learns from a file whose slots for it are empty or a blank tile's own encoding: reads then
  // share the blank as for a tile never stored, instead of loading and decoding it. Only while
  // no other caller uses the store, and not after fill_uniform.
  void hold_as_blank(uint64_t t);

  // f(const Tile&) under the tile's shared lock (through get_for_read).
  template <class F>
  [[nodiscard]] auto with_tile_read(uint64_t tx, uint64_t tz, F&& f) -> Result<std::invoke_result_t<F&, const Tile&>>;
  // f(Tile&) under the tile's exclusive lock; the tile is then dirty, its range recomputed and,
  // after the lock is released, written into its sidecar entry.
  template <class F>
  [[nodiscard]] auto with_tile_write(uint64_t tx, uint64_t tz, F&& f) -> Result<std::invoke_result_t<F&, Tile&>>;
  // Gives tile (tx, tz) the five planes of `planes` without reading its stored form, for a caller
  // that overwrites every plane whole: a resident tile takes them under its lock, any other enters
  // the store as a dirty tile holding them, counted and stamped as a load would be. `planes` keeps
  // its stacks; its plane arrays are left unspecified. The range is recomputed as with_tile_write
  // does. A store that keeps stacks in its tiles, or a tile some other caller is loading, goes
  // through with_tile_write (the tile is loaded, its stacks kept), and fails as that does.
  [[nodiscard]] Status put_planes(uint64_t tx, uint64_t tz, Tile& planes);
  // with_tile_write over every tile, row by row. The first tile that cannot be loaded ends the
  // pass with its error; the tiles before it keep their changes.
  template <class F>
  [[nodiscard]] Status for_each_tile_write(F&& f);

  // Writes encoded slots of tile t straight into a scratch backing, bypassing the resident map
  // and the sidecar (the paged loader fills a fresh store this way). Any other backing fails with
  // "write_backing_blobs : backing scratch requis".
  [[nodiscard]] Status write_backing_blobs(uint64_t t, std::span<const Bytes> blobs);

  // ---- uniform stores ----------------------------------------------------------------------------
  // A new project's store holds nothing but blank planes at one height until a tile is first
  // loaded. While that lasts a whole-map height change needs no tile in memory: every tile is
  // written at once from one encoding per tile extent. Both need the store alone (no other caller
  // faults, writes or evicts meanwhile).

  // The height of every cell while no tile was ever loaded and only `fill_uniform` wrote the
  // scratch file: 64.0 for a new shell. None once a tile was loaded, for a store whose tiles were
  // stored otherwise (copied planes, a paged load), and for any backing but a scratch file.
  std::optional<float> uniform_height() const;
  // Stores every tile as blank planes whose heights are all h, with the range (h, h) (empty for
  // NaN), and leaves no tile resident. Only for a store with a uniform height. A write that fails
  // ends the fill with its error; the tiles before it hold h, the others the old height, and the
  // store no longer counts as uniform.
  [[nodiscard]] Status fill_uniform(float h);

  // ---- height ranges ---------------------------------------------------------------------------

  // The fold of every sidecar entry, NaN components skipped; none when no entry holds a range.
  std::optional<MinMax> folded_min_max() const;
  // Recomputes the range of every resident dirty tile into the tile and its sidecar entry.
  void refresh_resident_minmax();
  void set_sidecar_minmax(uint64_t t, float min, float max);
  // Widens the sidecar entry of the tile holding cell (x, z) to take h; NaN changes nothing.
  void grow_minmax(uint64_t x, uint64_t z, float h);

  // ---- geometry and observation ----------------------------------------------------------------

  uint64_t width() const { return width_; }
  uint64_t depth() const { return depth_; }
  uint64_t tiles_x() const { return tiles_x_; }
  uint64_t tiles_z() const { return tiles_z_; }
  uint64_t tile_count() const { return tiles_x_ * tiles_z_; }
  uint64_t tile_index(uint64_t tx, uint64_t tz) const { return tz * tiles_x_ + tx; }
  uint64_t budget() const { return budget_; }
  // The cap the memory watch puts on the budget while memory is short (memory_watch.hpp): the
  // largest u64 when none. Faults keep the resident tiles under the smaller of the two.
  uint64_t budget_cap() const { return cap_.load(std::memory_order_relaxed); }
  uint64_t effective_budget() const { return std::min(budget_, budget_cap()); }
  // Sets the cap and, when the resident tiles exceed the budget it leaves, evicts down to it now
  // rather than at the next fault: an idle editor has to give memory back too.
  void cap_budget(uint64_t bytes);
  bool planes_only() const { return planes_only_; }
  const Backing& backing() const { return backing_; }

  uint64_t resident_bytes() const { return resident_bytes_.load(std::memory_order_relaxed); }
  // Faults that inserted a tile.
  uint64_t clock() const { return clock_.load(std::memory_order_relaxed); }
  uint64_t stamp(uint64_t t) const { return stamps_[t].load(std::memory_order_relaxed); }
  // Failed loads since creation: callers compare it before and after a batch of work to learn
  // whether some of it met blank stand-in values instead of terrain.
  uint64_t load_failures() const { return load_failures_.load(std::memory_order_relaxed); }
  // A tile whose failed load is remembered (see get_or_fault), with that load's error: the one of
  // the lowest tile index among them, so that a caller which met a fault can name a tile that
  // cannot be read. None when no failure is remembered.
  struct FailedTile {
    uint64_t tx = 0;
    uint64_t tz = 0;
    Error error;
  };
  std::optional<FailedTile> first_failed_tile() const;
  size_t resident_count() const;
  bool is_resident(uint64_t tx, uint64_t tz) const;
  MinMax sidecar(uint64_t t) const;

 private:
  struct FailedLoad {
    Error error;
    BackingVersion version;  // of the backing the load read
  };
  // A load in progress, which other callers faulting the same tile wait for instead of reading
  // and decoding the tile again each.
  struct Loading {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
  };
  struct Shard {
    mutable std::shared_mutex mutex;
    std::unordered_map<uint64_t, TileHandle> map;  // by tile index
    // Tiles whose load failed, by tile index, until the backing changes.
    std::unordered_map<uint64_t, FailedLoad> failed;
    std::unordered_map<uint64_t, std::shared_ptr<Loading>> loading;  // by tile index
  };
  static constexpr size_t kShards = 32;

  TileStore(uint64_t width, uint64_t depth, Backing backing, uint64_t budget, bool planes_only);

  Shard& shard_of(uint64_t t) { return shards_[t % kShards]; }
  const Shard& shard_of(uint64_t t) const { return shards_[t % kShards]; }
  TileHandle lookup(uint64_t t) const;
  // Loads tile t from the backing and inserts it, unless another caller is loading it already:
  // then waits for that load instead. Null when the caller should look again (after waiting, or
  // when a newer copy may exist); the load's error when it failed.
  Result<TileHandle> load_once(uint64_t tx, uint64_t tz, bool& inserted, MinMax& range, uint64_t& bytes);
  // Brings resident_bytes back under the budget, never evicting `protected_t`.
  void evict_to_budget(uint64_t protected_t);
  // Under the victim's exclusive lock: writes it back when dirty and removes it from the map
  // unless a caller took a handle meanwhile. False when the write-back failed.
  bool evict_locked(uint64_t t, const TileHandle& victim, bool& removed);
  void store_sidecar(uint64_t t, MinMax range);
  // The stamp get_or_fault gives a resident tile it hands out.
  void touch(uint64_t t);
  // Tiles have at most four extents: 0 full, 1 the short last column, 2 the short last row, 3
  // the corner.
  size_t extent_class(uint64_t tx, uint64_t tz) const {
    return size_t{tx + 1 == tiles_x_} + 2 * size_t{tz + 1 == tiles_z_};
  }
  // The shared blank tile of (tx, tz)'s extent, decoded once from the blobs every never-written
  // tile of that extent holds.
  Result<TileHandle> shared_blank(uint64_t tx, uint64_t tz);
  // Tile t's stored form is no longer the shell's: called before a stored tile leaves the map.
  void mark_stored(uint64_t t) { never_stored_[t].store(0, std::memory_order_release); }

  uint64_t width_, depth_, tiles_x_, tiles_z_;
  uint64_t budget_;
  std::atomic<uint64_t> cap_{std::numeric_limits<uint64_t>::max()};
  bool evicts_ = true;
  bool planes_only_;
  Backing backing_;
  std::unique_ptr<std::atomic<uint64_t>[]> stamps_;  // by tile index
  // By tile index: how often the tile was evicted, read and written under its shard's lock. A
  // load that started before an eviction may hold data older than that eviction's write-back,
  // so it is not inserted.
  std::vector<uint64_t> removals_;
  std::array<Shard, kShards> shards_;
  std::atomic<uint64_t> clock_{0};
  std::atomic<uint64_t> resident_bytes_{0};
  std::atomic<uint64_t> load_failures_{0};
  // Set once the scratch file holds tiles that fill_uniform did not write.
  std::atomic<bool> stored_otherwise_{false};
  float uniform_fill_ = Tile::kBlankHeight;  // the last fill_uniform height; see uniform_height
  mutable std::mutex sidecar_mutex_;
  std::vector<MinMax> sidecar_;  // by tile index, guarded by sidecar_mutex_
  // By tile index: kNeverStored while the tile's stored form is the one the shell gave it (empty
  // slots, or fill_uniform's blobs) or one known to decode to the same (hold_as_blank), plus
  // kRangeTaken once a read of its shared blank widened its sidecar entry as a load would. A
  // fresh scratch shell starts with kNeverStored, other stores only where a loader marks it; the
  // bit is cleared for good when the tile is stored, before it can leave the resident map, so a
  // reader that finds the tile neither resident nor never-stored loads it from the backing.
  static constexpr uint8_t kNeverStored = 1;
  static constexpr uint8_t kRangeTaken = 2;
  std::unique_ptr<std::atomic<uint8_t>[]> never_stored_;
  mutable std::mutex blank_mutex_;
  std::array<TileHandle, 4> blanks_;               // by extent class, guarded by blank_mutex_
  std::array<std::vector<Bytes>, 4> blank_blobs_;  // what never-stored tiles of each class hold
};

// ---------------------------------------------------------------------------------------------
// Template definitions

template <class F>
auto TileStore::with_tile_read(uint64_t tx, uint64_t tz, F&& f) -> Result<std::invoke_result_t<F&, const Tile&>> {
  using R = std::invoke_result_t<F&, const Tile&>;
  QRN_TRY(TileHandle h, get_for_read(tx, tz));
  std::shared_lock lock(h->lock);
  if constexpr (std::is_void_v<R>) {
    f(std::as_const(h->tile));
    return ok();
  } else {
    return f(std::as_const(h->tile));
  }
}

template <class F>
auto TileStore::with_tile_write(uint64_t tx, uint64_t tz, F&& f) -> Result<std::invoke_result_t<F&, Tile&>> {
  using R = std::invoke_result_t<F&, Tile&>;
  QRN_TRY(TileHandle h, get_or_fault(tx, tz));
  std::unique_lock lock(h->lock);
  auto finish = [&] {
    h->tile.dirty = true;
    h->tile.minmax = h->tile.compute_minmax();
    const MinMax range = h->tile.minmax;
    lock.unlock();
    store_sidecar(tile_index(tx, tz), range);
  };
  if constexpr (std::is_void_v<R>) {
    f(h->tile);
    finish();
    return ok();
  } else {
    R result = f(h->tile);
    finish();
    return result;
  }
}

template <class F>
Status TileStore::for_each_tile_write(F&& f) {
  for (uint64_t tz = 0; tz < tiles_z_; ++tz) {
    for (uint64_t tx = 0; tx < tiles_x_; ++tx) {
      QRN_CHECK(with_tile_write(tx, tz, [&](Tile& t) { f(t); }));
    }
  }
  return ok();
}

}  // namespace quarrend::core
