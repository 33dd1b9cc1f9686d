#include "core/store/tile_store.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <mutex>
#include <tuple>
#include <utility>

#include "core/platform/allocator_arenas.hpp"
#include "core/store/memory_watch.hpp"
#include "core/store/residency.hpp"

namespace quarrend::core {
namespace {

uint64_t stack_entries(const Tile& t) {
  uint64_t n = 0;
  for (const TileStackMap& m : t.stacks) n += m.size();
  return n;
}

uint64_t resident_estimate(const Tile& t) { return TileStore::kTileBytes + TileStore::kStackEntryBytes * stack_entries(t); }

// The budget bounds the process's memory only if an evicted tile's planes go back to the system.
// glibc's malloc raises its mmap threshold to the size of the first large block freed, so after
// one eviction the planes (256 KiB to 1 MiB each) come from the heaps of the threads that load
// tiles, where freed planes stay resident between live ones: at 65536² that kept a gigabyte past
// the budget. A fixed threshold keeps blocks of a plane's size mapped on their own, unmapped when
// freed. Set once, for the whole process, the first time a store is made (the program sets it at
// its start already; tools and tests may not).
void return_freed_planes_to_system() {
  static_assert(Tile::kCells >= arenas::kOwnMappingBytes, "a plane must be mapped on its own");
  static std::once_flag once;
  std::call_once(once, [] { arenas::return_freed_memory_promptly(); });
}

}  // namespace

TileStore::TileStore(uint64_t width, uint64_t depth, Backing backing, uint64_t budget, bool planes_only)
    : width_(width),
      depth_(depth),
      tiles_x_(tiles_along(width)),
      tiles_z_(tiles_along(depth)),
      budget_(budget),
      planes_only_(planes_only),
      backing_(std::move(backing)),
      stamps_(std::make_unique<std::atomic<uint64_t>[]>(tiles_x_ * tiles_z_)),
      removals_(tiles_x_ * tiles_z_, 0),
      sidecar_(tiles_x_ * tiles_z_, MinMax::empty()),
      never_stored_(std::make_unique<std::atomic<uint8_t>[]>(tiles_x_ * tiles_z_)) {
  return_freed_planes_to_system();
  memory_watch::enrol({this, [this] { return memory_watch::StoreLoad{budget_, budget_cap(), resident_bytes()}; },
                       [this](uint64_t cap) { cap_budget(cap); }});
}

TileStore::~TileStore() { memory_watch::leave(this); }

void TileStore::cap_budget(uint64_t bytes) {
  cap_.store(bytes, std::memory_order_relaxed);
  // No tile index is protected: the grid has no tile numbered tile_count().
  if (evicts_ && resident_bytes() > effective_budget()) evict_to_budget(tile_count());
}

std::unique_ptr<TileStore> TileStore::with_backing(uint64_t width, uint64_t depth, Backing backing, uint64_t budget,
                                                   bool planes_only) {
  return std::unique_ptr<TileStore>(new TileStore(width, depth, std::move(backing), budget, planes_only));
}

Result<std::unique_ptr<TileStore>> TileStore::scratch_planes_shell(uint64_t width, uint64_t depth,
                                                                   const std::filesystem::path& path,
                                                                   uint64_t budget) {
  const uint64_t tiles = tiles_along(width) * tiles_along(depth);
  QRN_TRY(SlotFile file, SlotFile::create_scratch(path, tiles, Tile::kPlaneSlotCount));
  std::unique_ptr<TileStore> store = with_backing(width, depth, Backing::scratch(std::move(file)), budget, true);
  // A new file: every slot of every tile reads empty, so every tile loads blank.
  for (uint64_t t = 0; t < tiles; ++t) store->never_stored_[t].store(kNeverStored, std::memory_order_relaxed);
  return store;
}

Result<std::unique_ptr<TileStore>> TileStore::new_scratch_planes(const DensePlanes& planes, uint64_t width,
                                                                 uint64_t depth, const std::filesystem::path& path,
                                                                 uint64_t budget) {
  assert(planes.cells() == width * depth && "dense planes and map size disagree");
  QRN_TRY(std::unique_ptr<TileStore> store, scratch_planes_shell(width, depth, path, budget));
  SlotFile* file = store->backing_.scratch_file();
  for (uint64_t tz = 0; tz < store->tiles_z_; ++tz) {
    for (uint64_t tx = 0; tx < store->tiles_x_; ++tx) {
      const Tile tile = planes.carve_tile(width, depth, tx, tz);
      const uint64_t t = store->tile_index(tx, tz);
      store->sidecar_[t] = tile.minmax;
      QRN_TRY(std::vector<Bytes> blobs, tile.encode_dense_all());
      store->stored_otherwise_.store(true, std::memory_order_relaxed);
      store->mark_stored(t);
      QRN_CHECK(file->write_tile(t, blobs));
    }
  }
  return store;
}

// ---- faulting -------------------------------------------------------------------------------------

TileHandle TileStore::lookup(uint64_t t) const {
  const Shard& shard = shard_of(t);
  std::shared_lock lock(shard.mutex);
  auto it = shard.map.find(t);
  return it == shard.map.end() ? nullptr : it->second;
}

Result<TileHandle> TileStore::get_or_fault(uint64_t tx, uint64_t tz) {
  assert(tx < tiles_x_ && tz < tiles_z_ && "tile outside the tile grid");
  const uint64_t t = tile_index(tx, tz);
  Shard& shard = shard_of(t);
  TileHandle handle;
  bool inserted = false;
  MinMax range;
  uint64_t bytes = 0;
  while (!handle) {
    std::optional<FailedLoad> memo;
    {
      std::shared_lock lock(shard.mutex);
      if (auto it = shard.map.find(t); it != shard.map.end()) handle = it->second;
      if (auto failed = shard.failed.find(t); !handle && failed != shard.failed.end()) memo = failed->second;
    }
    // A tile that failed to load fails again at once while its stored form is unchanged: a damaged
    // region costs one load, not one per cell touched.
    if (memo && memo->version == backing_.version()) {
      load_failures_.fetch_add(1, std::memory_order_relaxed);
      return memo->error;
    }
    if (handle) {
      touch(t);
      return handle;
    }
    QRN_TRY(handle, load_once(tx, tz, inserted, range, bytes));
  }
  if (inserted) {
    resident_bytes_.fetch_add(bytes, std::memory_order_relaxed);
    const uint64_t stamp = clock_.fetch_add(1, std::memory_order_relaxed) + 1;
    stamps_[t].store(stamp, std::memory_order_relaxed);
    // The entry already holds the range of what was stored (exact after a write-back or from the
    // loader, empty for a never-written tile), so widening it by the loaded range gives the same
    // as setting it, and keeps a height that another thread wrote into the tile between the
    // insertion and here.
    if (!range.is_empty()) {
      std::lock_guard lock(sidecar_mutex_);
      sidecar_[t].take(range.min);
      sidecar_[t].take(range.max);
    }
  }
  if (evicts_ && resident_bytes_.load(std::memory_order_relaxed) > effective_budget()) evict_to_budget(t);
  return handle;
}

Status TileStore::put_planes(uint64_t tx, uint64_t tz, Tile& planes) {
  assert(tx < tiles_x_ && tz < tiles_z_ && "tile outside the tile grid");
  assert(planes.heights.size() == Tile::kCells && "tile planes shorter than a tile");
  auto swap_planes = [&](Tile& t) {
    std::swap(t.heights, planes.heights);
    std::swap(t.surface, planes.surface);
    std::swap(t.water, planes.water);
    std::swap(t.fluid, planes.fluid);
    std::swap(t.biome, planes.biome);
  };
  if (!planes_only_) return with_tile_write(tx, tz, swap_planes);
  const uint64_t t = tile_index(tx, tz);
  const auto [w, d] = tile_extent(width_, depth_, tx, tz);
  Tile fresh = std::move(planes);
  planes.stacks = std::move(fresh.stacks);
  fresh.stacks = {};
  fresh.width = w;
  fresh.depth = d;
  fresh.minmax = fresh.compute_minmax();
  fresh.dirty = true;
  const MinMax range = fresh.minmax;
  bool inserted = false;
  {
    Shard& shard = shard_of(t);
    std::unique_lock lock(shard.mutex);
    if (shard.map.count(t) == 0 && shard.loading.count(t) == 0) {
      shard.map.emplace(t, std::make_shared<ResidentTile>(std::move(fresh)));
      // Stored anew: a load that failed before no longer stands for the tile.
      shard.failed.erase(t);
      inserted = true;
    }
  }
  if (!inserted) {
    swap_planes(fresh);
    return with_tile_write(tx, tz, swap_planes);
  }
  resident_bytes_.fetch_add(kTileBytes, std::memory_order_relaxed);
  const uint64_t stamp = clock_.fetch_add(1, std::memory_order_relaxed) + 1;
  stamps_[t].store(stamp, std::memory_order_relaxed);
  store_sidecar(t, range);
  if (evicts_ && resident_bytes_.load(std::memory_order_relaxed) > effective_budget()) evict_to_budget(t);
  return ok();
}

void TileStore::touch(uint64_t t) {
  if (!evicts_) return;
  const uint64_t now = clock_.load(std::memory_order_relaxed);
  if (stamps_[t].load(std::memory_order_relaxed) != now) stamps_[t].store(now, std::memory_order_relaxed);
}

bool TileStore::reads_as_blank(uint64_t tx, uint64_t tz) const {
  const uint64_t t = tile_index(tx, tz);
  if ((never_stored_[t].load(std::memory_order_acquire) & kNeverStored) == 0) return false;
  const Shard& shard = shard_of(t);
  std::shared_lock lock(shard.mutex);
  return shard.map.count(t) == 0 && (never_stored_[t].load(std::memory_order_relaxed) & kNeverStored) != 0;
}

void TileStore::hold_as_blank(uint64_t t) {
  assert(t < tile_count() && "tile outside the tile grid");
  assert(uniform_fill_ == Tile::kBlankHeight && "a uniform fill changed what the shared blanks hold");
  // Stored otherwise than by the shell: the store holds no uniform height any more.
  stored_otherwise_.store(true, std::memory_order_relaxed);
  never_stored_[t].fetch_or(kNeverStored, std::memory_order_release);
}

Result<TileHandle> TileStore::get_for_read(uint64_t tx, uint64_t tz) {
  assert(tx < tiles_x_ && tz < tiles_z_ && "tile outside the tile grid");
  const uint64_t t = tile_index(tx, tz);
  // The bit only ever goes from set to clear, so a clear bit needs no lock to be believed. A set
  // one is checked again under the shard's lock: a tile is marked stored before an eviction
  // removes it, so a tile absent from the map with the bit still set has never been stored.
  if ((never_stored_[t].load(std::memory_order_acquire) & kNeverStored) == 0) return get_or_fault(tx, tz);
  TileHandle resident;
  uint8_t state = 0;
  {
    const Shard& shard = shard_of(t);
    std::shared_lock lock(shard.mutex);
    if (auto it = shard.map.find(t); it != shard.map.end()) resident = it->second;
    state = never_stored_[t].load(std::memory_order_relaxed);
  }
  if (resident) {
    touch(t);
    return resident;
  }
  if ((state & kNeverStored) == 0) return get_or_fault(tx, tz);
  QRN_TRY(TileHandle blank, shared_blank(tx, tz));
  // A load widens the tile's sidecar entry by what it read; the first read of the blank does the
  // same, so the map's height range does not depend on which of the two answered.
  if ((state & kRangeTaken) == 0) {
    const MinMax range = blank->tile.minmax;
    if (!range.is_empty()) {
      std::lock_guard lock(sidecar_mutex_);
      sidecar_[t].take(range.min);
      sidecar_[t].take(range.max);
    }
    never_stored_[t].fetch_or(kRangeTaken, std::memory_order_relaxed);
  }
  return blank;
}

Result<TileHandle> TileStore::get_passing(uint64_t tx, uint64_t tz) {
  assert(tx < tiles_x_ && tz < tiles_z_ && "tile outside the tile grid");
  const uint64_t t = tile_index(tx, tz);
  if ((never_stored_[t].load(std::memory_order_acquire) & kNeverStored) != 0) return get_for_read(tx, tz);
  Shard& shard = shard_of(t);
  uint64_t removals_seen = 0;
  {
    std::shared_lock lock(shard.mutex);
    if (auto it = shard.map.find(t); it != shard.map.end()) return it->second;
    const auto failed = shard.failed.find(t);
    const bool remembered = failed != shard.failed.end() && failed->second.version == backing_.version();
    if (remembered || shard.loading.count(t) != 0) {
      lock.unlock();
      return get_for_read(tx, tz);
    }
    removals_seen = removals_[t];
  }
  const auto [w, d] = tile_extent(width_, depth_, tx, tz);
  Result<Tile> loaded = backing_.load_tile(t, w, d, planes_only_, true);
  // A failure goes through the store's own load, which remembers and counts it.
  if (!loaded) return get_for_read(tx, tz);
  {
    std::shared_lock lock(shard.mutex);
    if (auto it = shard.map.find(t); it != shard.map.end()) return it->second;
    if (removals_[t] != removals_seen) {
      lock.unlock();
      return get_for_read(tx, tz);
    }
  }
  if (!loaded->minmax.is_empty()) {
    std::lock_guard lock(sidecar_mutex_);
    sidecar_[t].take(loaded->minmax.min);
    sidecar_[t].take(loaded->minmax.max);
  }
  return std::make_shared<ResidentTile>(std::move(loaded).value());
}

Result<TileHandle> TileStore::shared_blank(uint64_t tx, uint64_t tz) {
  const size_t k = extent_class(tx, tz);
  std::lock_guard lock(blank_mutex_);
  if (!blanks_[k]) {
    const auto [w, d] = tile_extent(width_, depth_, tx, tz);
    // The blobs a never-stored tile holds, decoded as a load decodes them, without reading the
    // file: the tile itself may be stored meanwhile.
    QRN_TRY(Tile tile, Tile::decode_planes(w, d, blank_blobs_[k]));
    blanks_[k] = std::make_shared<ResidentTile>(std::move(tile));
  }
  return blanks_[k];
}

Result<TileHandle> TileStore::load_once(uint64_t tx, uint64_t tz, bool& inserted, MinMax& range, uint64_t& bytes) {
  const uint64_t t = tile_index(tx, tz);
  Shard& shard = shard_of(t);
  uint64_t removals_seen = 0;
  std::shared_ptr<Loading> mine;
  std::shared_ptr<Loading> theirs;
  {
    std::unique_lock lock(shard.mutex);
    if (shard.map.count(t) != 0) return TileHandle();  // loaded meanwhile: look again
    if (auto it = shard.loading.find(t); it != shard.loading.end()) {
      theirs = it->second;
    } else {
      mine = std::make_shared<Loading>();
      shard.loading.emplace(t, mine);
      removals_seen = removals_[t];
    }
  }
  if (theirs) {
    std::unique_lock wait(theirs->mutex);
    theirs->done_cv.wait(wait, [&] { return theirs->done; });
    return TileHandle();  // resident now, or its failure remembered (or evicted again): look again
  }
  // Whatever happens to the load (an error, an exception), the waiters are let go, and the next
  // look finds the tile, its failure or nothing.
  struct Release {
    Shard& shard;
    uint64_t t;
    Loading& loading;
    ~Release() {
      {
        std::unique_lock lock(shard.mutex);
        shard.loading.erase(t);
      }
      std::lock_guard done(loading.mutex);
      loading.done = true;
      loading.done_cv.notify_all();
    }
  } release{shard, t, *mine};

  const auto [w, d] = tile_extent(width_, depth_, tx, tz);
  const BackingVersion version = backing_.version();
  Result<Tile> loaded = backing_.load_tile(t, w, d, planes_only_);
  if (!loaded) {
    load_failures_.fetch_add(1, std::memory_order_relaxed);
    std::unique_lock lock(shard.mutex);
    shard.failed.insert_or_assign(t, FailedLoad{loaded.error(), version});
    return std::move(loaded).error();
  }
  bytes = resident_estimate(*loaded);
  range = loaded->minmax;

  std::unique_lock lock(shard.mutex);
  shard.failed.erase(t);
  if (auto it = shard.map.find(t); it != shard.map.end()) return it->second;
  // A tile loaded, changed, written back and evicted by others while this copy was being read
  // (write_backing_blobs, or an eviction racing an earlier load) may be newer than the copy: read
  // it again.
  if (removals_[t] != removals_seen) return TileHandle();
  inserted = true;
  return shard.map.emplace(t, std::make_shared<ResidentTile>(std::move(loaded).value())).first->second;
}

void TileStore::evict_to_budget(uint64_t protected_t) {
  // Tiles passed over in this call (locked, held by a caller, or taken meanwhile); each pass
  // either removes a tile or adds one here, so the loop ends.
  std::vector<uint64_t> passed{protected_t};
  while (resident_bytes_.load(std::memory_order_relaxed) > effective_budget()) {
    // The least recently used tile that nobody holds: the map's reference is its only one. Among
    // equal stamps the first met wins.
    std::optional<uint64_t> victim;
    uint64_t best = 0;
    for (const Shard& shard : shards_) {
      std::shared_lock lock(shard.mutex);
      for (const auto& [t, h] : shard.map) {
        if (h.use_count() != 1 || std::find(passed.begin(), passed.end(), t) != passed.end()) continue;
        const uint64_t s = stamps_[t].load(std::memory_order_relaxed);
        if (!victim || s < best) {
          victim = t;
          best = s;
        }
      }
    }
    if (!victim) return;

    TileHandle h = lookup(*victim);
    if (!h) continue;  // another eviction removed it meanwhile
    std::unique_lock tile_lock(h->lock, std::try_to_lock);
    if (!tile_lock.owns_lock()) {
      passed.push_back(*victim);
      continue;
    }
    bool removed = false;
    if (!evict_locked(*victim, h, removed)) return;
    if (!removed) passed.push_back(*victim);
  }
}

bool TileStore::evict_locked(uint64_t t, const TileHandle& victim, bool& removed) {
  Tile& tile = victim->tile;
  const uint64_t bytes = resident_estimate(tile);
  if (tile.dirty) {
    const MinMax range = tile.compute_minmax();
    tile.minmax = range;
    // Marked before the write: a write that fails part way leaves the stored form unknown.
    mark_stored(t);
    if (Status st = backing_.store_tile(t, tile, planes_only_); !st) {
      // The victim stays resident and dirty; later faults try again.
      residency::report_write_back_fault(st.error());
      return false;
    }
    tile.dirty = false;
    store_sidecar(t, range);
  }
  Shard& shard = shard_of(t);
  std::unique_lock lock(shard.mutex);
  auto it = shard.map.find(t);
  // Two references: the map's and the evicting caller's. A third means some caller took a handle
  // after the scan; the tile then stays (clean, so nothing is lost either way).
  if (it != shard.map.end() && it->second == victim && victim.use_count() == 2) {
    shard.map.erase(it);
    ++removals_[t];
    removed = true;
    resident_bytes_.fetch_sub(bytes, std::memory_order_relaxed);
    lock.unlock();
    // Nobody else can reach the victim now: its planes serve the next tile loaded.
    Tile::recycle(std::move(tile));
  }
  return true;
}

Status TileStore::write_backing_blobs(uint64_t t, std::span<const Bytes> blobs) {
  SlotFile* file = backing_.scratch_file();
  if (file == nullptr) return Error(ErrorKind::Unsupported, "write_backing_blobs : backing scratch requis");
  stored_otherwise_.store(true, std::memory_order_relaxed);
  mark_stored(t);
  QRN_CHECK(file->write_tile(t, blobs));
  // New stored blobs: a load that failed on the old ones may succeed now.
  Shard& shard = shard_of(t);
  std::unique_lock lock(shard.mutex);
  shard.failed.erase(t);
  return ok();
}

// ---- uniform stores ------------------------------------------------------------------------------

std::optional<float> TileStore::uniform_height() const {
  if (backing_.scratch_file() == nullptr || clock() != 0 || stored_otherwise_.load(std::memory_order_relaxed)) {
    return std::nullopt;
  }
  return uniform_fill_;
}

Status TileStore::fill_uniform(float h) {
  assert(uniform_height() && "fill_uniform on a store whose tiles differ");
  SlotFile* file = backing_.scratch_file();
  // Tiles have at most four extents (full, the short last column, the short last row, the
  // corner), each encoded once before anything is written. Only the height slot is stored: an
  // empty slot reads blank.
  struct Extent {
    uint64_t w = 0, d = 0;
    std::vector<Bytes> blobs;
    MinMax range;
  };
  std::array<Extent, 4> extents;
  const auto slot_of = [&](uint64_t tx, uint64_t tz) { return extent_class(tx, tz); };
  for (const auto& [tx, tz] : {std::pair{uint64_t{0}, uint64_t{0}}, std::pair{tiles_x_ - 1, uint64_t{0}},
                              std::pair{uint64_t{0}, tiles_z_ - 1}, std::pair{tiles_x_ - 1, tiles_z_ - 1}}) {
    Extent& e = extents[slot_of(tx, tz)];
    if (!e.blobs.empty()) continue;
    std::tie(e.w, e.d) = tile_extent(width_, depth_, tx, tz);
    Tile tile = Tile::blank(e.w, e.d);
    std::fill(tile.heights.begin(), tile.heights.end(), h);
    QRN_TRY(Bytes heights, tile.encode_slot(0));
    e.blobs.resize(Tile::kPlaneSlotCount);
    e.blobs[0] = std::move(heights);
    e.range = tile.compute_minmax();
  }
  for (uint64_t tz = 0; tz < tiles_z_; ++tz) {
    for (uint64_t tx = 0; tx < tiles_x_; ++tx) {
      const Extent& e = extents[slot_of(tx, tz)];
      const uint64_t t = tile_index(tx, tz);
      if (Status st = file->write_tile(t, e.blobs); !st) {
        stored_otherwise_.store(true, std::memory_order_relaxed);
        // Tiles now hold one of two heights: each is loaded from the file again.
        for (uint64_t i = 0; i < tile_count(); ++i) mark_stored(i);
        return st;
      }
      store_sidecar(t, e.range);
    }
  }
  uniform_fill_ = h;
  // Every never-stored tile now holds its extent's new blobs; the old shared blanks are stale.
  std::lock_guard lock(blank_mutex_);
  for (size_t k = 0; k < extents.size(); ++k) {
    blank_blobs_[k] = extents[k].blobs;
    blanks_[k].reset();
  }
  return ok();
}

// ---- height ranges ------------------------------------------------------------------------------

void TileStore::store_sidecar(uint64_t t, MinMax range) {
  std::lock_guard lock(sidecar_mutex_);
  sidecar_[t] = range;
}

std::optional<MinMax> TileStore::folded_min_max() const {
  MinMax folded;
  std::lock_guard lock(sidecar_mutex_);
  for (const MinMax& e : sidecar_) {
    if (e.min < folded.min) folded.min = e.min;
    if (e.max > folded.max) folded.max = e.max;
  }
  if (!(folded.min <= folded.max)) return std::nullopt;
  return folded;
}

void TileStore::refresh_resident_minmax() {
  std::vector<std::pair<uint64_t, TileHandle>> snapshot;
  for (const Shard& shard : shards_) {
    std::shared_lock lock(shard.mutex);
    for (const auto& [t, h] : shard.map) snapshot.emplace_back(t, h);
  }
  for (const auto& [t, h] : snapshot) {
    std::unique_lock lock(h->lock);
    if (!h->tile.dirty) continue;
    const MinMax range = h->tile.compute_minmax();
    h->tile.minmax = range;
    lock.unlock();
    store_sidecar(t, range);
  }
}

void TileStore::set_sidecar_minmax(uint64_t t, float min, float max) {
  assert(t < sidecar_.size() && "tile index past the tile grid");
  store_sidecar(t, {min, max});
}

void TileStore::grow_minmax(uint64_t x, uint64_t z, float h) {
  if (std::isnan(h)) return;
  const uint64_t t = tile_index(x >> Tile::kShift, z >> Tile::kShift);
  assert(t < sidecar_.size() && "cell outside the map");
  std::lock_guard lock(sidecar_mutex_);
  sidecar_[t].take(h);
}

// ---- observation ------------------------------------------------------------------------------------

size_t TileStore::resident_count() const {
  size_t n = 0;
  for (const Shard& shard : shards_) {
    std::shared_lock lock(shard.mutex);
    n += shard.map.size();
  }
  return n;
}

std::optional<TileStore::FailedTile> TileStore::first_failed_tile() const {
  std::optional<std::pair<uint64_t, Error>> first;
  for (const Shard& shard : shards_) {
    std::shared_lock lock(shard.mutex);
    for (const auto& [t, failed] : shard.failed) {
      if (!first || t < first->first) first.emplace(t, failed.error);
    }
  }
  if (!first) return std::nullopt;
  return FailedTile{first->first % tiles_x_, first->first / tiles_x_, std::move(first->second)};
}

bool TileStore::is_resident(uint64_t tx, uint64_t tz) const { return lookup(tile_index(tx, tz)) != nullptr; }

MinMax TileStore::sidecar(uint64_t t) const {
  std::lock_guard lock(sidecar_mutex_);
  return sidecar_[t];
}

}  // namespace quarrend::core
