// Heightmap pictures as 16-bit grey grids (`DecodedHeightmap`), with the facts the later steps of
// an import need: the lowest and highest sample and the `quantum`, the typical step between the
// grey levels the picture really uses (257 for an 8-bit picture widened to 16 bits). A quantized
// picture stretched over many blocks shows terraces; `deband_quantized` smooths them.
//
// Calling order of an import: decode_heightmap_png for each file; for tiles the layout and
// assembly of tiles.hpp; then resample_heightmap (resample.hpp), which may call deband_quantized.
//
// Concurrency: everything runs on the caller's thread except the rows of deband_quantized, which
// run on the shared TBB pool. A DecodedHeightmap is immutable once built and may be shared
// between threads read-only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "io/project_file/progress.hpp"

namespace quarrend::io::heightmap {

struct DecodedHeightmap {
  std::vector<uint16_t> samples;  // row-major from the top-left: x + y × width
  std::string name;               // file stem, or the name given to assembled tiles
  size_t width = 0;
  size_t height = 0;
  uint16_t min = 0;
  uint16_t max = 0;
  uint16_t quantum = 1;  // at least 1; 1 means no visible step

  // Takes the samples (width × height of them) and the name and computes min, max and quantum.
  static DecodedHeightmap from_raw(std::vector<uint16_t> samples, size_t width, size_t height, std::string name);
};

// Reads one picture (any format the image codecs recognise, by content) as 16-bit grey: colour
// reduced to luminance, alpha dropped, 8-bit samples widened. Errors: "opening <path>" or
// "decoding <path>" around the cause; "heightmap image is empty" for a zero side. The name is the
// file stem when it is valid UTF-8, otherwise "heightmap".
[[nodiscard]] Result<DecodedHeightmap> decode_heightmap_png(const std::filesystem::path& path);

// Every path decoded as decode_heightmap_png does, the files spread over the shared TBB pool; the
// pictures in the order of the paths. Once one fails, files not yet started are skipped and the
// error of the earliest failing path among those tried is the result.
// A worker passes `stop` and `progress`: `progress.done` rises by kHeightmapDecodeSteps per file
// (read, decoded, analysed; the caller sets the total), and a raised `stop` ends the decoding at
// the next of those steps with a Cancelled error. A picture being decoded is not interrupted.
inline constexpr uint64_t kHeightmapDecodeSteps = 3;
[[nodiscard]] Result<std::vector<DecodedHeightmap>> decode_heightmaps(std::span<const std::filesystem::path> paths,
                                                                      const std::atomic<bool>* stop = nullptr,
                                                                      Progress* progress = nullptr);

// What decoding the files costs, in pixels, told from their first bytes without decoding: the
// width × height a PNG header declares, and for any other file (another format, a short or
// unreadable header) its size in bytes, which a compressed format can exceed in pixels only by
// its compression ratio. Summed over the files, saturating.
uint64_t heightmap_decode_estimate(std::span<const std::filesystem::path> paths);

// The quantum of a 65,536-entry histogram of n samples: the median step between the grey values
// that together cover 95 % of the samples, most frequent first; 1 for a single such value.
uint16_t detect_quantum(std::span<const uint32_t> histogram, uint64_t n);

// A copy of the samples whose terraces are smoothed: 24 passes of a neighbour-mean correction,
// each sample moving by at most ⌊quantum / 2⌋, so every pixel stays within its own grey band.
// The result does not depend on the thread count.
std::vector<uint16_t> deband_quantized(std::span<const uint16_t> samples, size_t width, size_t height,
                                       uint16_t quantum);

}  // namespace quarrend::io::heightmap
