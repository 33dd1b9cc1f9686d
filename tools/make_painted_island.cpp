// Writes the painted island of the map file and export benchmarks (fractional heights, beaches,
// gravel slopes, lakes of local water, a soft-edged ground cover over part of the grass) as a
// project file of any side, for timing the command line's open and export on a map as people
// paint one. The map is built whole in memory (9 bytes a cell and its cover stacks), so the side
// is bounded by the memory at hand. The same side always gives the same cells.
//
// Usage: make_painted_island SIDE OUTPUT.quarrend
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "../bench/painted_island.hpp"
#include "io/project_file/project_save.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SIDE OUTPUT.quarrend\n", argv[0]);
    return 2;
  }
  const uint64_t side = std::strtoull(argv[1], nullptr, 10);
  const std::filesystem::path output = argv[2];
  if (side < 64 || side > 32768 || side % 64 != 0) {
    std::fprintf(stderr, "the side must be a multiple of 64 in 64..32768\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  quarrend::core::TerrainProject island = quarrend::bench::island_project(side);
  island.name = "Island " + std::to_string(side);
  const auto saved = quarrend::io::save_project_atomic_with_progress(output, island, nullptr, std::nullopt);
  if (!saved) {
    std::fprintf(stderr, "saving %s: %s\n", output.string().c_str(), saved.error().to_string().c_str());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %llu x %llu cells, written in %.1f s\n", output.string().c_str(),
              static_cast<unsigned long long>(side), static_cast<unsigned long long>(side), seconds);
  return 0;
}
