// The project's heights as a 16-bit greyscale PNG, one pixel per cell (pixel (x, y) is cell
// (x, z = y), row 0 the northern edge), for other terrain tools or a later heightmap import: held
// in memory whole, or written to a file a band of rows at a time (what the export window, the
// headless command and the agent tool do, so that a map whose picture outgrows memory still gives
// its file).
//
// Concurrency: reads the project only, rows on the data-parallel pool; the caller holds the
// project unchanged for the duration.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/bytes.hpp"
#include "core/image/image.hpp"
#include "core/result.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::io {
struct Progress;
}

namespace quarrend::io::heightmap {

struct HeightmapOptions {
  // Flooded cells give the water surface instead of the terrain below it.
  bool water_as_elevation = false;
  // 0..65535 spans the lowest and highest value present instead of the project's height bounds.
  bool normalize = false;
};

// The float values and the grey samples held at once while the samples are built.
inline constexpr uint64_t kBytesPerCell = 6;

struct EncodedHeightmap {
  Bytes png;
  // The heights grey 0 and grey 65535 stand for.
  float lo = 0.0f;
  float hi = 0.0f;
};

struct HeightmapSamples {
  core::image::Grey16Image image;
  float lo = 0.0f;
  float hi = 0.0f;
};

// The grey samples without the PNG step, with the range they span; "project is empty" for a
// project without cells, "building heightmap image" when a side is beyond 32 bits. A map whose
// samples need more than max_bytes (none: the memory the machine and the process's limits leave,
// planes::usable_bytes) is refused before anything is allocated: an allocation the kernel grants
// lazily would otherwise end the program once touched.
[[nodiscard]] Result<HeightmapSamples> project_heightmap_samples(const core::TerrainProject& project,
                                                                 HeightmapOptions options,
                                                                 std::optional<uint64_t> max_bytes = std::nullopt);

// The samples encoded as PNG; an encoder failure comes back under "encoding heightmap PNG".
[[nodiscard]] Result<EncodedHeightmap> encode_project_heightmap(const core::TerrainProject& project,
                                                               HeightmapOptions options,
                                                               std::optional<uint64_t> max_bytes = std::nullopt);

// ---- written in bands -------------------------------------------------------------------------

// The grey samples of one band when none is asked for: enough rows for every thread of the pool
// to encode a few of the encoder's bands at once, few enough that a band is a small part of memory.
inline constexpr uint64_t kHeightmapBandBytes = uint64_t{16} << 20;

// What a band of `rows` rows of a width × depth map holds while it is made and encoded: its
// samples, the encoder's filtered and compressed copies of them and its compressed bytes waiting
// for the file (about 4 bytes a cell of the band), and the rows the encoder keeps between bands.
uint64_t heightmap_band_bytes(uint64_t width, uint64_t depth, uint64_t rows);

// The rows of a band when none is asked for: about kHeightmapBandBytes of samples; whole rows of
// tiles for paged planes, so that each tile is read once a pass; fewer (down to one row) when
// that band's heightmap_band_bytes exceed `available`; 0 when not even one row fits.
uint64_t heightmap_band_rows(const core::TerrainProject& project, uint64_t available);

struct HeightmapRange {
  // The heights grey 0 and grey 65535 stand for.
  float lo = 0.0f;
  float hi = 0.0f;
};

struct HeightmapWriteSettings {
  // The memory a band may take (heightmap_band_bytes); none: planes::usable_bytes.
  std::optional<uint64_t> max_bytes;
  // Rows a band; 0: heightmap_band_rows. The file is the same whatever the band.
  uint64_t band_rows = 0;
  // Told the range once it is known, before the file is begun: what fails after that is the
  // file's writing.
  std::function<void(const HeightmapRange&)> on_range;
  // Rows of the picture written, out of the map's depth.
  Progress* progress = nullptr;
};

// The heightmap written to `path`, byte for byte the file encode_project_heightmap's bytes make,
// without ever holding the picture: the lowest and highest value found first when normalising
// (a pass over the map on the pool), then the samples a band of rows at a time, each encoded and
// written before the next is made. Paged planes are read a tile at a time past the tiles the views
// keep resident (TileStore::get_passing), so the export evicts none of them. The file goes under
// temp_path_for(path) and is renamed over `path` at the end: a failure leaves what was there.
// Refuses as project_heightmap_samples does, but counts one band against the memory left.
[[nodiscard]] Result<HeightmapRange> write_project_heightmap(const core::TerrainProject& project,
                                                             HeightmapOptions options,
                                                             const std::filesystem::path& path,
                                                             const HeightmapWriteSettings& settings = {});

}  // namespace quarrend::io::heightmap
