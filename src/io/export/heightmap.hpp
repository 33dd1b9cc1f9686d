// The project's heights as a 16-bit greyscale PNG held in memory, one pixel per cell (pixel
// (x, y) is cell (x, z = y), row 0 the northern edge), for other terrain tools or a later
// heightmap import. Touches no file: the export window, the headless command and the agent tools
// write the bytes themselves.
//
// Concurrency: reads the project only, rows on the data-parallel pool; the caller holds the
// project unchanged for the duration.
#pragma once

#include <cstdint>
#include <optional>

#include "core/bytes.hpp"
#include "core/image/image.hpp"
#include "core/result.hpp"

namespace quarrend::core {
struct TerrainProject;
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

}  // namespace quarrend::io::heightmap
