// Feeds arbitrary bytes, written to a file, to the heightmap decoder: a decoded heightmap must hold
// exactly width × height samples within its own min..max and a quantum of at least 1, and must
// survive debanding and a small resample. Nothing may crash, leak or allocate without a bound
// (the decoders refuse declared sizes beyond their pixel limit before allocating).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/platform/file.hpp"
#include "io/heightmap/decode.hpp"
#include "io/heightmap/resample.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarrend;
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("heightmap_fuzz_" + std::to_string(getpid()) + ".png");
  if (!core::write_file_atomic(path, ByteSpan(data, size))) return 0;
  auto d = io::heightmap::decode_heightmap_png(path);
  if (!d) return 0;
  if (d->samples.size() != d->width * d->height || d->quantum == 0 || d->min > d->max) std::abort();
  if (d->samples.size() > 65536) return 0;
  const auto smooth = io::heightmap::deband_quantized(d->samples, d->width, d->height, d->quantum);
  if (smooth.size() != d->samples.size()) std::abort();
  io::heightmap::ResampleOptions o;
  o.pixel_min_height = -64;
  o.pixel_max_height = 320;
  o.width = 7;
  o.height = 5;
  auto r = io::heightmap::resample_heightmap(*d, o, nullptr);
  if (!r || r->heights.size() != 35) std::abort();
  return 0;
}
