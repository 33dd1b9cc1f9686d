// What the export and map file benchmarks share: a scratch folder for worlds and the application
// log, the switches that turn every post-processing pass on, the rolling test terrain, and reading
// a saved project's region slots.
#pragma once

#include <stdlib.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <vector>

#include "core/platform/file.hpp"
#include "core/project/terrain_project.hpp"
#include "io/project_file/container.hpp"

namespace quarrend::bench {

// A temporary folder, also made the data folder so that a benchmark never writes into the
// user's; removed at exit.
struct Scratch {
  std::filesystem::path root;
  explicit Scratch(const char* prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    root = tmpl;
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

inline core::ExportSteps every_pass() {
  core::ExportSteps s;
  s.vanilla_caves = s.vanilla_ores = s.cactus = s.grass_patches = s.flowers = s.sugar_cane = s.animals = true;
  return s;
}

// A side x side project: rolling terrain around y 64, two materials in 96-block squares, water
// up to 58 in the hollows.
inline core::TerrainProject rolling_project(uint64_t side) {
  core::TerrainProject p = core::TerrainProject::new_flat(side, side).value();
  const size_t materials = std::min<size_t>(2, p.materials.size());
  tbb::parallel_for(uint64_t{0}, side, [&](uint64_t z) {
    for (uint64_t x = 0; x < side; ++x) {
      const uint64_t i = x + z * side;
      const float h = 64.0f + 18.0f * std::sin(static_cast<float>(x) / 57.0f) +
                      11.0f * std::cos(static_cast<float>(z) / 41.0f) + 4.0f * std::sin(static_cast<float>(x + z) / 9.0f);
      p.set_height_at(i, h);
      p.set_surface_at(i, static_cast<uint8_t>((x / 96 + z / 96) % materials));
      if (h < 58.0f) p.set_tile_water_at(i, 58);
    }
  });
  return p;
}

// Every region slot of a saved project, read into memory, for decompression alone.
inline std::vector<Bytes> region_slots(const std::filesystem::path& path, const io::QuarrendIndex& index) {
  std::vector<Bytes> out;
  core::File file = core::File::open_regular(path).value();
  for (const io::SlotEntry& e : index.regions) {
    if (e.len != 0) out.push_back(io::read_slot(file, e.offset, e.len).value());
  }
  return out;
}

}  // namespace quarrend::bench
