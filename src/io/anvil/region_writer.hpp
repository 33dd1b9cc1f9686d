// The world's terrain on disk: one Anvil region file per 32 x 32-chunk region and, for regions
// with animals, an entity region file in the same layout. Every chunk of a region is generated in
// parallel (filling, post-processing passes, biomes, NBT encoding and compression), then the
// region file is laid out in chunk order by `write_mca`.
//
// Region file layout (numbers big-endian):
//   0 .. 4095     location table: per chunk (cx mod 32) + (cz mod 32) x 32, a 3-byte sector
//                 offset and a 1-byte sector count; all zero for a chunk without a record
//   4096 .. 8191  timestamp table, all zero
//   8192 ..       records back to back from sector 2: 4-byte length (data + 1), 1-byte
//                 compression scheme, the data, zero padding to whole 4096-byte sectors
//
// Concurrency: `write_region_files` runs regions in parallel on the shared work-stealing pool and
// each region runs its chunks in parallel on the same pool (nested loops). Shared mutable state is
// only the progress counter and the timing counters (atomic adds); every region writes its own
// two files. The output does not depend on the number of threads or on the order chunks finish.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "core/worldgen/chunk_blocks.hpp"
#include "io/anvil/chunk_encoder.hpp"
#include "io/anvil/export_sink.hpp"
#include "core/worldgen/mob_spawn.hpp"
#include "core/worldgen/perf_accum.hpp"
#include "core/worldgen/target_version.hpp"
#include "core/platform/file.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::worldgen {
struct WorldConfig;
}

namespace quarrend::io::anvil {

using core::worldgen::MobSpawn;
using core::worldgen::PerfAccum;
using core::worldgen::TargetVersion;
using core::worldgen::WorldConfig;

inline constexpr size_t kSectorBytes = 4096;
inline constexpr size_t kRegionHeaderBytes = 8192;
// The location table's one-byte sector count bounds a record: 255 sectors, of which 5 bytes are
// the record's own length and scheme.
inline constexpr size_t kMaxRecordSectors = 255;
inline constexpr size_t kMaxRecordDataBytes = kMaxRecordSectors * kSectorBytes - 5;
// Terrain files are written through a buffer of this size.
inline constexpr size_t kRegionWriteBuffer = 1048576;

// One entry of a region file: a compressed terrain chunk or entity chunk.
struct ChunkRecord {
  int32_t cx = 0;
  int32_t cz = 0;
  Bytes data;
};

// What the per-chunk step produces: the compressed chunk and the chunk's animals.
struct ChunkResult {
  int32_t cx = 0;
  int32_t cz = 0;
  Bytes data;
  std::vector<MobSpawn> mobs;
};

// A seekable byte output for region files.
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  [[nodiscard]] virtual Status write(ByteSpan bytes) = 0;
  [[nodiscard]] virtual Status seek(uint64_t offset) = 0;
};

// An in-memory region file (dry runs and tests).
class MemoryWriter final : public ByteWriter {
 public:
  MemoryWriter() = default;
  // Writes into `buffer`, emptied but keeping its capacity, so that a buffer handed from file to
  // file is not grown on fresh pages each time.
  explicit MemoryWriter(Bytes buffer) : bytes_(std::move(buffer)) { bytes_.clear(); }
  // The buffer, handed back for the next file.
  Bytes release() && { return std::move(bytes_); }
  [[nodiscard]] Status write(ByteSpan bytes) override;
  [[nodiscard]] Status seek(uint64_t offset) override;
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  size_t pos_ = 0;
};

// A file behind a write buffer of `capacity` bytes (0 writes straight through). `finish` flushes
// and closes, reporting a failure of either; a writer dropped unfinished closes its file quietly.
class FileWriter final : public ByteWriter {
 public:
  FileWriter(core::File file, size_t capacity);
  // The same, buffering in `buffer` (emptied, keeping its capacity): a buffer handed from file to
  // file is not faulted in afresh for each one.
  FileWriter(core::File file, size_t capacity, Bytes buffer);
  // The buffer, handed back for the next file (after finish).
  Bytes release_buffer() && { return std::move(buffer_); }
  [[nodiscard]] Status write(ByteSpan bytes) override;
  [[nodiscard]] Status seek(uint64_t offset) override;
  [[nodiscard]] Status flush();
  [[nodiscard]] Status finish();

 private:
  core::File file_;
  Bytes buffer_;
  size_t capacity_;
};

// Everything a region needs that is fixed for the whole export; shared read only by every region
// and chunk task (but for the atomic counters).
struct RegionContext {
  const core::TerrainProject& project;
  const WorldConfig& config;  // its target names the files and their compression
  ChunkEncoding encoding;     // of the config's palette and the project's biomes
  int32_t cx_max = 0;         // last chunk column and row of the map
  int32_t cz_max = 0;
  std::atomic<uint64_t>* progress = nullptr;  // raised once per chunk encoded; may be null
  PerfAccum& perf;
  const ExportSink& sink;
  bool dry_run = false;
  // The project's paging faults before the export began: a chunk that sees more has met a tile of
  // a paged map that cannot be read, and ends the export (check_paged_reads).
  uint64_t paging_faults = 0;
};

// Fails when the project's paging faults have grown past `faults_before`: a paged map's tile
// could not be loaded, so cells read from it were blank stand-ins and a world built from them
// would look complete and be wrong. The error names the first tile whose load failed: "tile (x, z)
// of the paged map cannot be read" in front of the load's error.
[[nodiscard]] Status check_paged_reads(const core::TerrainProject& project, uint64_t faults_before);

// "region/r.{rx}.{rz}.mca" or "entities/...", below "dimensions/minecraft/overworld" for targets
// with dimension folders.
[[nodiscard]] std::string region_file_name(TargetVersion target, bool entities, int32_t rx, int32_t rz);

// The fewest bytes the terrain files of these regions take on disk: each file's two tables and one
// sector or more for every chunk of it up to cx_max and cz_max (each has a record). Entity files
// and the world's other files come on top.
[[nodiscard]] uint64_t least_terrain_bytes(std::span<const std::pair<int32_t, int32_t>> regions, int32_t cx_max,
                                           int32_t cz_max);

// Lays out one region file from its records, in the order given. A record too large for the
// one-byte sector count fails the whole file before anything is written, naming the chunk.
[[nodiscard]] Status write_mca(ByteWriter& writer, std::span<const ChunkRecord> records, uint8_t compression);

// The per-chunk step: generates chunk (cx, cz) (core::worldgen::generate_chunk), then encodes
// and compresses it. Uses the calling thread's reusable block buffer.
[[nodiscard]] Result<ChunkResult> produce_chunk(int32_t cx, int32_t cz, const RegionContext& ctx);

// Generates every chunk of region (rx, rz) up to cx_max and cz_max in parallel, writes the terrain
// region file into `writer` and returns the region's entity chunk records (chunks with animals
// only, in chunk order).
[[nodiscard]] Result<std::vector<ChunkRecord>> write_region_file(ByteWriter& writer, int32_t rx, int32_t rz,
                                                                 const RegionContext& ctx);

// The region step: the terrain file of (rx, rz) in the sink (or in memory for a dry run, which
// creates nothing), then its entity file when the region has animals.
[[nodiscard]] Status write_region(int32_t rx, int32_t rz, const RegionContext& ctx);

// Every region of the list, in parallel; the first failure (in list order among the regions that
// ran) stops the loop and is returned.
[[nodiscard]] Status write_region_files(std::span<const std::pair<int32_t, int32_t>> regions,
                                        const RegionContext& ctx);

}  // namespace quarrend::io::anvil
