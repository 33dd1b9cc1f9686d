// The voxelizer: `voxelize_mesh` of a 100,000-triangle mesh at resolution 256 beside a plain loop
// that visits the same sample points without a grid (so the ratio is what the grid, the bounds
// and the palette cost on top of the sampling), and `voxelize_image` of a 4096² picture at 512
// beside one box-averaging pass over its pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "io/voxelizer/voxelizer.hpp"

namespace {

using namespace quarrend;
using io::models::Mesh;

// A sphere of 100,000 triangles (a latitude-longitude grid of 250 × 200 quads), radius 1.
const Mesh& sphere() {
  static const Mesh mesh = [] {
    Mesh m;
    constexpr int kLat = 200, kLon = 250;
    for (int i = 0; i <= kLat; ++i) {
      const float theta = static_cast<float>(M_PI) * i / kLat;
      for (int j = 0; j <= kLon; ++j) {
        const float phi = 2 * static_cast<float>(M_PI) * j / kLon;
        m.positions.push_back({std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)});
        m.colors.push_back({0.5f + 0.5f * std::cos(phi), 0.5f, 0.5f + 0.5f * std::cos(theta), 1});
      }
    }
    for (uint32_t i = 0; i < kLat; ++i) {
      for (uint32_t j = 0; j < kLon; ++j) {
        const uint32_t a = i * (kLon + 1) + j, b = a + kLon + 1;
        m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
      }
    }
    return m;
  }();
  return mesh;
}

void BM_VoxelizeMesh(benchmark::State& state) {
  const auto& mesh = sphere();
  const bool colors = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(io::voxelizer::voxelize_mesh_within(mesh, 256, colors, std::nullopt));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mesh.indices.size() / 3));
}
BENCHMARK(BM_VoxelizeMesh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same sample points (voxel size 2 / 256, n from the longest edge), summed instead of stored.
void BM_MeshSamplesPlainLoop(benchmark::State& state) {
  const auto& mesh = sphere();
  const float voxel = 2.0f / 256;
  for (auto _ : state) {
    double sum = 0;
    for (size_t t = 0; t + 3 <= mesh.indices.size(); t += 3) {
      std::array<std::array<float, 3>, 3> p{};
      for (int k = 0; k < 3; ++k) {
        for (int a = 0; a < 3; ++a) p[k][a] = (mesh.positions[mesh.indices[t + k]][a] + 1) / voxel;
      }
      const auto len = [](const auto& u, const auto& v) {
        return std::sqrt((u[0] - v[0]) * (u[0] - v[0]) + (u[1] - v[1]) * (u[1] - v[1]) + (u[2] - v[2]) * (u[2] - v[2]));
      };
      const float longest = std::max({len(p[0], p[1]), len(p[1], p[2]), len(p[2], p[0])});
      const int n = std::clamp(static_cast<int>(std::ceil(2 * longest)), 1, 512);
      for (int i = 0; i <= n; ++i) {
        const float s = static_cast<float>(i) / n;
        for (int j = 0; j <= n - i; ++j) {
          const float u = static_cast<float>(j) / n;
          for (int a = 0; a < 3; ++a) sum += std::floor(p[0][a] + (p[1][a] - p[0][a]) * s + (p[2][a] - p[0][a]) * u);
        }
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(mesh.indices.size() / 3));
}
BENCHMARK(BM_MeshSamplesPlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr uint32_t kSide = 4096;

const io::images::LoadedImage& picture() {
  static const io::images::LoadedImage img = [] {
    io::images::LoadedImage p{std::vector<std::array<float, 4>>(size_t{kSide} * kSide), kSide, kSide};
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        p.pixels[size_t{y} * kSide + x] = {x / float(kSide), y / float(kSide), 0.5f, (x ^ y) & 64 ? 1.0f : 0.2f};
      }
    }
    return p;
  }();
  return img;
}

void BM_VoxelizeImage(benchmark::State& state) {
  const auto& img = picture();
  for (auto _ : state) {
    benchmark::DoNotOptimize(io::voxelizer::voxelize_image(img, 512, io::voxelizer::ImageMode::Flat, true));
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_VoxelizeImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoxAveragePlainPass(benchmark::State& state) {
  const auto& img = picture();
  constexpr uint32_t kOut = 512, kStep = kSide / kOut;
  for (auto _ : state) {
    std::vector<std::array<float, 4>> out(size_t{kOut} * kOut);
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        auto& o = out[size_t{y / kStep} * kOut + x / kStep];
        const auto& p = img.pixels[size_t{y} * kSide + x];
        for (int c = 0; c < 4; ++c) o[c] += p[c];
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_BoxAveragePlainPass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
