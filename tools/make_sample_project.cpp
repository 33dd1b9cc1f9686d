// Writes the small sample project the repository carries (samples/sample.quarrend), which the
// README's first command exports: a 256 × 256 generated terrain in the standard height range with
// sea, beaches and grassy hills. The terrain's noise shifts are the first ones, in a fixed order,
// that give a map of both sea and land, so the file is the same on every run (apart from the save
// time in its header).
//
// Usage: make_sample_project OUTPUT.quarrend
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "core/project/generated_project.hpp"
#include "core/project/terrain_project.hpp"
#include "io/project_file/project_save.hpp"

namespace {

using quarrend::core::TerrainProject;

constexpr uint64_t kSide = 256;
constexpr int64_t kSampleSeed = 1234567890;
constexpr int kMaxCandidates = 1000;

struct Shares {
  double sea = 0.0;  // cells below the sea level
  uint64_t sand = 0, grass = 0, stone = 0;
};

Shares shares_of(const TerrainProject& p) {
  Shares s;
  uint64_t sea = 0;
  for (uint64_t i = 0; i < p.cells(); ++i) {
    if (p.height_at(i) < static_cast<float>(p.water_level)) ++sea;
    if (p.surface_at(i) == 2) ++s.sand;
    if (p.surface_at(i) == 0) ++s.grass;
    if (p.surface_at(i) == 1) ++s.stone;
  }
  s.sea = static_cast<double>(sea) / static_cast<double>(p.cells());
  return s;
}

// A map worth exporting: a good part of it sea, most of it land, with beaches and grass.
bool has_a_shore(const Shares& s) { return s.sea >= 0.2 && s.sea <= 0.5 && s.sand > 0 && s.grass > 0; }

// The dry cell nearest the middle of the map, so that a player starts on land.
void spawn_on_land(TerrainProject& p) {
  const int64_t mx = static_cast<int64_t>(p.width / 2), mz = static_cast<int64_t>(p.depth / 2);
  std::optional<int64_t> best;
  for (uint64_t z = 0; z < p.depth; ++z) {
    for (uint64_t x = 0; x < p.width; ++x) {
      if (p.get(x, z) <= p.water_level) continue;
      const int64_t dx = static_cast<int64_t>(x) - mx, dz = static_cast<int64_t>(z) - mz;
      if (best && dx * dx + dz * dz >= *best) continue;
      best = dx * dx + dz * dz;
      p.spawn_x = x;
      p.spawn_z = z;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.quarrend\n", argv[0]);
    return 2;
  }
  const std::filesystem::path output = argv[1];
  for (int k = 0; k < kMaxCandidates; ++k) {
    const auto offsets = quarrend::core::terrain_offsets_from_time(std::chrono::nanoseconds(k));
    auto made = quarrend::core::new_sinusoidal_with_offsets(kSide, kSide, -64, 320, std::nullopt, offsets, nullptr);
    if (!made) {
      std::fprintf(stderr, "generating the terrain: %s\n", made.error().to_string().c_str());
      return 1;
    }
    if (made->paging_warning) std::fprintf(stderr, "%s\n", made->paging_warning->c_str());
    TerrainProject p = std::move(made->project);
    const Shares shares = shares_of(p);
    if (!has_a_shore(shares)) continue;
    p.name = "Sample";
    p.seed = kSampleSeed;
    spawn_on_land(p);
    const auto saved = quarrend::io::save_project_atomic_with_progress(output, p, nullptr, std::nullopt);
    if (!saved) {
      std::fprintf(stderr, "saving %s: %s\n", output.string().c_str(), saved.error().to_string().c_str());
      return 1;
    }
    const auto [lo, hi] = p.min_max();
    std::printf("%s: %llu x %llu cells, noise shifts of reading %d, heights %d..%d, sea level %d (%.0f%% sea), "
                "%llu sand, %llu grass, %llu stone cells, spawn (%llu, %llu)\n",
                output.string().c_str(), static_cast<unsigned long long>(p.width),
                static_cast<unsigned long long>(p.depth), k, lo, hi, p.water_level, shares.sea * 100.0,
                static_cast<unsigned long long>(shares.sand), static_cast<unsigned long long>(shares.grass),
                static_cast<unsigned long long>(shares.stone), static_cast<unsigned long long>(p.spawn_x),
                static_cast<unsigned long long>(p.spawn_z));
    return 0;
  }
  std::fprintf(stderr, "no terrain with a shore among the first %d noise shifts\n", kMaxCandidates);
  return 1;
}
