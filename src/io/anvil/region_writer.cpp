#include "io/anvil/region_writer.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "core/project/terrain_project.hpp"
#include "core/store/plane_storage.hpp"
#include "core/worldgen/passes/animal_pass.hpp"
#include "core/worldgen/passes/chunk_pipeline.hpp"
#include "core/worldgen/world_config.hpp"
#include "io/anvil/entity_chunk.hpp"

namespace quarrend::io::anvil {

using core::worldgen::BiomeGrid;
using core::worldgen::ChunkBlocks;
using core::worldgen::MobChunk;
using core::worldgen::MobSpawn;
using core::worldgen::TargetVersion;
using core::worldgen::elapsed_ns;
using core::worldgen::name_one_donkey;

namespace {

using Clock = std::chrono::steady_clock;

// The block buffer of this worker thread, reused from chunk to chunk, and where its air begins as
// the encoder last found it. A chunk takes it out while it works, so a chunk that a pass's own
// parallel loop lets this thread pick up meanwhile starts from an empty buffer instead of sharing
// it.
struct ReusedBlocks {
  ChunkBlocks blocks;
  size_t air_from = core::worldgen::kAirUnknown;
};
thread_local ReusedBlocks BLOCK_BUF;

// The in-memory region file of this worker in a dry run, reused from region to region in the same
// way: a region that this thread picks up while another waits on its chunks takes a fresh one.
thread_local Bytes DRY_RUN_BUF;

// The write buffer of this worker's terrain files, reused from region to region as DRY_RUN_BUF is.
thread_local Bytes TERRAIN_FILE_BUF;

std::string chunk_label(int32_t cx, int32_t cz) {
  return "chunk (" + std::to_string(cx) + ", " + std::to_string(cz) + ")";
}

// Runs body(i) for i in [0, n) on the pool and returns the failure of the lowest index that
// failed. A failure cancels the loop (and any loop nested in it). When an enclosing loop was
// cancelled before every index ran, the result is a Cancelled error, which an enclosing loop ranks
// below any real failure.
template <class Body>
Status parallel_indices(size_t n, Body&& body) {
  tbb::task_group_context group;
  std::mutex mutex;
  std::optional<std::pair<size_t, Error>> first;
  std::atomic<size_t> done{0};
  auto fail = [&](size_t i, Error e) {
    std::lock_guard lock(mutex);
    // Real failures rank before cancellations, then by index.
    auto rank = [](size_t index, const Error& err) {
      return std::make_pair(err.kind() == ErrorKind::Cancelled, index);
    };
    if (!first || rank(i, e) < rank(first->first, first->second)) first.emplace(i, std::move(e));
    group.cancel_group_execution();
  };
  try {
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, n, 1),
        [&](const tbb::blocked_range<size_t>& range) {
          for (size_t i = range.begin(); i != range.end(); ++i) {
            if (group.is_group_execution_cancelled()) return;
            Status s = ok();
            try {
              s = body(i);
            } catch (const std::bad_alloc&) {
              s = Error(ErrorKind::OutOfMemory, "out of memory");
            } catch (const std::exception& e) {
              s = Error::other(e.what());
            }
            if (!s) {
              fail(i, std::move(s).error());
              return;
            }
            done.fetch_add(1, std::memory_order_relaxed);
          }
        },
        group);
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::OutOfMemory, "out of memory starting parallel work");
  } catch (const std::exception& e) {
    return Error::other(e.what());
  }
  if (first) return std::move(first->second);
  if (done.load() != n) return Error(ErrorKind::Cancelled, "stopped by a failure elsewhere in the export");
  return ok();
}

void put_be32(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v >> 24);
  out[1] = static_cast<uint8_t>(v >> 16);
  out[2] = static_cast<uint8_t>(v >> 8);
  out[3] = static_cast<uint8_t>(v);
}

BiomeGrid chunk_biomes(int32_t cx, int32_t cz, const RegionContext& ctx) {
  BiomeGrid grid{};
  const uint64_t x0 = static_cast<uint64_t>(cx) * 16;
  const uint64_t z0 = static_cast<uint64_t>(cz) * 16;
  if (x0 >= ctx.config.width || z0 >= ctx.config.depth) return grid;
  // The chunk's cells at once: on paged planes a read per cell would search for its tile each.
  const uint64_t w = std::min<uint64_t>(16, ctx.config.width - x0);
  const uint64_t d = std::min<uint64_t>(16, ctx.config.depth - z0);
  ctx.project.planes.copy_rect<core::Plane::Biome>(ctx.project.width, x0, z0, w, d, grid.data(), 16);
  return grid;
}

void add_ns(std::atomic<uint64_t>& counter, Clock::time_point from, Clock::time_point to) {
  counter.fetch_add(elapsed_ns(to - from), std::memory_order_relaxed);
}

}  // namespace

// ---- writers ------------------------------------------------------------------------------------

Status MemoryWriter::write(ByteSpan bytes) {
  if (pos_ == bytes_.size()) {  // appending, the usual case: no zero fill first
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    pos_ += bytes.size();
    return ok();
  }
  if (pos_ + bytes.size() > bytes_.size()) bytes_.resize(pos_ + bytes.size());
  if (!bytes.empty()) std::memcpy(bytes_.data() + pos_, bytes.data(), bytes.size());
  pos_ += bytes.size();
  return ok();
}

Status MemoryWriter::seek(uint64_t offset) {
  if (offset > bytes_.size()) bytes_.resize(offset);
  pos_ = offset;
  return ok();
}

FileWriter::FileWriter(core::File file, size_t capacity) : FileWriter(std::move(file), capacity, Bytes{}) {}

FileWriter::FileWriter(core::File file, size_t capacity, Bytes buffer)
    : file_(std::move(file)), buffer_(std::move(buffer)), capacity_(capacity) {
  buffer_.clear();
  buffer_.reserve(capacity);
}

Status FileWriter::write(ByteSpan bytes) {
  if (buffer_.size() + bytes.size() > capacity_) {
    QRN_CHECK(flush());
    if (bytes.size() >= capacity_) return file_.write(bytes);
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return ok();
}

Status FileWriter::seek(uint64_t offset) {
  QRN_CHECK(flush());
  return file_.seek(offset);
}

Status FileWriter::flush() {
  if (buffer_.empty()) return ok();
  Status s = file_.write(buffer_);
  buffer_.clear();
  return s;
}

Status FileWriter::finish() {
  QRN_CHECK(flush());
  return file_.close();
}

// ---- region files -------------------------------------------------------------------------------

std::string region_file_name(TargetVersion target, bool entities, int32_t rx, int32_t rz) {
  std::string name = target.dimension_folders() ? "dimensions/minecraft/overworld/" : "";
  name += entities ? "entities" : "region";
  name += "/r." + std::to_string(rx) + "." + std::to_string(rz) + ".mca";
  return name;
}

uint64_t least_terrain_bytes(std::span<const std::pair<int32_t, int32_t>> regions, int32_t cx_max, int32_t cz_max) {
  uint64_t bytes = 0;
  for (const auto& [rx, rz] : regions) {
    const int64_t across = std::min<int64_t>(cx_max, int64_t{rx} * 32 + 31) - int64_t{rx} * 32 + 1;
    const int64_t down = std::min<int64_t>(cz_max, int64_t{rz} * 32 + 31) - int64_t{rz} * 32 + 1;
    const uint64_t chunks = across > 0 && down > 0 ? static_cast<uint64_t>(across * down) : 0;
    bytes += kRegionHeaderBytes + chunks * kSectorBytes;
  }
  return bytes;
}

Status write_mca(ByteWriter& writer, std::span<const ChunkRecord> records, uint8_t compression) {
  // A record past 255 sectors cannot be located; refuse the file before writing any of it rather
  // than leave a region file the game reads as corrupt.
  for (const ChunkRecord& r : records) {
    if (r.data.size() > kMaxRecordDataBytes) {
      const size_t sectors = (r.data.size() + 5 + kSectorBytes - 1) / kSectorBytes;
      return Error(ErrorKind::Unsupported, chunk_label(r.cx, r.cz) + ": " + std::to_string(r.data.size()) +
                                               " compressed bytes need " + std::to_string(sectors) +
                                               " sectors, more than the 255 a region file can record (at most " +
                                               std::to_string(kMaxRecordDataBytes) + " bytes)");
    }
  }
  static constexpr std::array<uint8_t, kSectorBytes> kZeros{};
  std::array<uint8_t, kRegionHeaderBytes> header{};
  QRN_CHECK(writer.write(header));
  uint32_t next_sector = 2;
  for (const ChunkRecord& r : records) {
    const size_t length = r.data.size();
    const uint32_t sectors = static_cast<uint32_t>((length + 5 + kSectorBytes - 1) / kSectorBytes);
    if (next_sector + sectors > 0xFFFFFFu) {
      return Error(ErrorKind::Unsupported, chunk_label(r.cx, r.cz) + ": region file past its 3-byte sector offsets");
    }
    const size_t slot = 4 * ((static_cast<uint32_t>(r.cx) & 31u) + (static_cast<uint32_t>(r.cz) & 31u) * 32u);
    assert(header[slot + 3] == 0 && "two records for one chunk of a region");
    header[slot] = static_cast<uint8_t>(next_sector >> 16);
    header[slot + 1] = static_cast<uint8_t>(next_sector >> 8);
    header[slot + 2] = static_cast<uint8_t>(next_sector);
    header[slot + 3] = static_cast<uint8_t>(sectors);
    std::array<uint8_t, 5> prefix{};
    put_be32(prefix.data(), static_cast<uint32_t>(length + 1));
    prefix[4] = compression;
    QRN_CHECK(writer.write(prefix));
    QRN_CHECK(writer.write(r.data));
    const size_t padding = sectors * kSectorBytes - (length + 5);
    QRN_CHECK(writer.write(ByteSpan(kZeros.data(), padding)));
    next_sector += sectors;
  }
  QRN_CHECK(writer.seek(0));
  return writer.write(header);
}

Status check_paged_reads(const core::TerrainProject& project, uint64_t faults_before) {
  const uint64_t lost = project.paging_faults() - faults_before;
  if (lost == 0) return ok();
  const core::TileStore* store = project.planes.store();
  std::optional<core::TileStore::FailedTile> failed = store ? store->first_failed_tile() : std::nullopt;
  if (!failed) {
    return Error::other(std::to_string(lost) + " cell reads met tiles of the paged map that could not be loaded");
  }
  return std::move(failed->error)
      .context("tile (" + std::to_string(failed->tx) + ", " + std::to_string(failed->tz) +
               ") of the paged map cannot be read");
}

Result<ChunkResult> produce_chunk(int32_t cx, int32_t cz, const RegionContext& ctx) {
  // A paged map's cells of this chunk, copied once: the chunk reads each several times, and every
  // thread building a chunk of the same tile would otherwise share the tile's lock at each read.
  std::optional<core::PlaneWindow> window;
  if (ctx.project.is_paged() && cx >= 0 && cz >= 0) {
    const uint64_t x0 = static_cast<uint64_t>(cx) * 16, z0 = static_cast<uint64_t>(cz) * 16;
    if (x0 < ctx.project.width && z0 < ctx.project.depth) {
      window.emplace(ctx.project.planes, x0, z0, std::min<uint64_t>(16, ctx.project.width - x0),
                     std::min<uint64_t>(16, ctx.project.depth - z0));
    }
  }
  ReusedBlocks reused = std::exchange(BLOCK_BUF, ReusedBlocks{});
  core::worldgen::GeneratedChunk chunk = core::worldgen::generate_chunk(
      {cx, cz, std::move(reused.blocks), {}, ctx.config, ctx.project, ctx.perf, reused.air_from});
  // The first tile that cannot be read ends the export at once: every later chunk would be built
  // from blank stand-in cells.
  if (Status read = check_paged_reads(ctx.project, ctx.paging_faults); !read) {
    // What this chunk left in the buffer is not known to the next one: it clears it whole.
    BLOCK_BUF = ReusedBlocks{std::move(chunk.blocks), core::worldgen::kAirUnknown};
    return std::move(read).error();
  }

  const Clock::time_point t0 = Clock::now();
  const BiomeGrid biomes = chunk_biomes(cx, cz, ctx);
  size_t air_from = core::worldgen::kAirUnknown;
  Result<Bytes> data =
      encode_chunk({cx, cz, chunk.blocks, biomes, chunk.fluid_ticks, chunk.air_from}, ctx.encoding, &air_from);
  if (!data) {
    // Name the chunk unless the encoder already did.
    const std::string label = chunk_label(cx, cz);
    if (data.error().message().rfind(label, 0) == 0) return std::move(data).error();
    return std::move(data).error().context(label);
  }
  add_ns(ctx.perf.encode_ns, t0, Clock::now());
  ctx.perf.bytes.fetch_add(data->size(), std::memory_order_relaxed);
  ctx.perf.chunks.fetch_add(1, std::memory_order_relaxed);
  BLOCK_BUF = ReusedBlocks{std::move(chunk.blocks), air_from};
  if (ctx.progress != nullptr) ctx.progress->fetch_add(1, std::memory_order_relaxed);
  return ChunkResult{cx, cz, std::move(data).value(), std::move(chunk.animals)};
}

Result<std::vector<ChunkRecord>> write_region_file(ByteWriter& writer, int32_t rx, int32_t rz,
                                                   const RegionContext& ctx) {
  const int32_t x0 = rx * 32;
  const int32_t z0 = rz * 32;
  const int32_t x1 = std::min(ctx.cx_max, x0 + 31);
  const int32_t z1 = std::min(ctx.cz_max, z0 + 31);
  std::vector<std::pair<int32_t, int32_t>> chunks;
  for (int32_t cz = z0; cz <= z1; ++cz) {
    for (int32_t cx = x0; cx <= x1; ++cx) chunks.emplace_back(cx, cz);
  }

  // A paged map's tiles under the region, loaded here before its chunks start and held until they
  // are done: the threads that pick the chunks up then find them resident instead of waiting for
  // one of them to load a tile, and no eviction takes them while the region needs them.
  std::vector<core::TileHandle> held;
  if (core::TileStore* store = ctx.project.planes.store(); store != nullptr && x0 >= 0 && z0 >= 0) {
    const uint64_t ax = static_cast<uint64_t>(x0) * 16, az = static_cast<uint64_t>(z0) * 16;
    const uint64_t bx = std::min<uint64_t>(static_cast<uint64_t>(x1) * 16 + 16, ctx.project.width);
    const uint64_t bz = std::min<uint64_t>(static_cast<uint64_t>(z1) * 16 + 16, ctx.project.depth);
    for (uint64_t tz = az >> core::Tile::kShift; az < bz && tz <= (bz - 1) >> core::Tile::kShift; ++tz) {
      for (uint64_t tx = ax >> core::Tile::kShift; ax < bx && tx <= (bx - 1) >> core::Tile::kShift; ++tx) {
        // A tile that cannot be loaded is left to the chunks' own reads, which count and report it.
        if (Result<core::TileHandle> h = store->get_for_read(tx, tz)) held.push_back(std::move(h).value());
      }
    }
  }

  std::vector<ChunkResult> results(chunks.size());
  QRN_CHECK(parallel_indices(chunks.size(), [&](size_t i) -> Status {
    QRN_TRY(results[i], produce_chunk(chunks[i].first, chunks[i].second, ctx));
    return ok();
  }));

  std::vector<ChunkRecord> records;
  std::vector<MobChunk> mob_chunks;
  records.reserve(results.size());
  for (ChunkResult& r : results) {
    records.push_back(ChunkRecord{r.cx, r.cz, std::move(r.data)});
    if (!r.mobs.empty()) mob_chunks.push_back(MobChunk{r.cx, r.cz, std::move(r.mobs)});
  }
  results.clear();

  const uint64_t across = static_cast<uint64_t>(std::max(ctx.cx_max / 32, 0)) + 1;
  const uint64_t down = static_cast<uint64_t>(std::max(ctx.cz_max / 32, 0)) + 1;
  const uint64_t region_index = static_cast<uint64_t>(std::max(rx, 0)) + static_cast<uint64_t>(std::max(rz, 0)) * across;
  const uint32_t data_version = ctx.config.target.data_version();
  name_one_donkey(mob_chunks, region_index, across * down, ctx.project, data_version);

  std::vector<ChunkRecord> entity_records;
  entity_records.reserve(mob_chunks.size());
  for (const MobChunk& m : mob_chunks) {
    Result<Bytes> data = encode_entity_chunk(m.cx, m.cz, data_version, m.mobs, ctx.config.target.compression());
    if (!data) return std::move(data).error().context("entity " + chunk_label(m.cx, m.cz));
    entity_records.push_back(ChunkRecord{m.cx, m.cz, std::move(data).value()});
  }

  const Clock::time_point t0 = Clock::now();
  QRN_CHECK(write_mca(writer, records, ctx.config.target.compression()));
  add_ns(ctx.perf.write_ns, t0, Clock::now());
  return entity_records;
}

namespace {

Status write_region_to_sink(int32_t rx, int32_t rz, const RegionContext& ctx) {
  const std::string name = region_file_name(ctx.config.target, false, rx, rz);
  const std::filesystem::path path = ctx.sink.path_of(name);
  QRN_CHECK(create_folders(path.parent_path()));
  QRN_TRY(core::File file, core::File::open(path, core::File::Mode::Create));
  FileWriter terrain(std::move(file), kRegionWriteBuffer, std::exchange(TERRAIN_FILE_BUF, Bytes{}));
  Result<std::vector<ChunkRecord>> entities = write_region_file(terrain, rx, rz, ctx);
  if (!entities) return std::move(entities).error().context(name);
  QRN_CHECK(terrain.finish().context(name));
  TERRAIN_FILE_BUF = std::move(terrain).release_buffer();
  if (entities->empty()) return ok();

  const std::string entity_name = region_file_name(ctx.config.target, true, rx, rz);
  const std::filesystem::path entity_path = ctx.sink.path_of(entity_name);
  QRN_CHECK(create_folders(entity_path.parent_path()));
  QRN_TRY(core::File entity_file, core::File::open(entity_path, core::File::Mode::Create));
  FileWriter writer(std::move(entity_file), 0);
  QRN_CHECK(write_mca(writer, *entities, ctx.config.target.compression()).context(entity_name));
  return writer.finish().context(entity_name);
}

}  // namespace

Status write_region(int32_t rx, int32_t rz, const RegionContext& ctx) {
  if (ctx.dry_run) {
    MemoryWriter memory(std::exchange(DRY_RUN_BUF, Bytes{}));
    const Result<std::vector<ChunkRecord>> written = write_region_file(memory, rx, rz, ctx);
    DRY_RUN_BUF = std::move(memory).release();
    if (!written) return written.error();
    return ok();
  }
  return write_region_to_sink(rx, rz, ctx);
}

Status write_region_files(std::span<const std::pair<int32_t, int32_t>> regions, const RegionContext& ctx) {
  return parallel_indices(regions.size(),
                          [&](size_t i) { return write_region(regions[i].first, regions[i].second, ctx); });
}

}  // namespace quarrend::io::anvil
