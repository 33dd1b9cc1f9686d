// Ground-cover models: the covers' mesh, and the per-row instance build with its bound.
#include "render/terrain/renderer_covers.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <variant>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/codec/record_fixed.hpp"
#include "core/noise.hpp"
#include "core/numeric.hpp"
#include "core/schematic/schematic.hpp"
#include "render/terrain/model_tiles.hpp"

namespace quarrend::render::renderer_covers {
namespace {

// What one cover contributes to every cell, computed once per build.
struct CoverTable {
  std::vector<bool> air;        // per block
  std::vector<float> weights;   // per block, as stored
  float weight_sum = 0.0f;      // Σ max(w, 0)
  bool layered = false;
  std::vector<int64_t> strata_ends;  // Layered: running sums of the rounded weights
  int64_t strata_total = 0;
};

std::vector<CoverTable> cover_tables(std::span<const core::GroundCover> covers) {
  std::vector<CoverTable> tables(covers.size());
  for (size_t c = 0; c < covers.size(); ++c) {
    CoverTable& t = tables[c];
    t.layered = std::holds_alternative<core::Layered>(covers[c].distribution);
    for (const core::BlockMix& b : covers[c].blocks) {
      t.air.push_back(core::schematic::is_air_name(b.block));
      t.weights.push_back(b.weight);
      t.weight_sum += std::max(b.weight, 0.0f);
      if (t.layered) {
        // Each stratum saturates to i32; the total is wide so no list of them overflows.
        t.strata_total += core::round_saturating<int32_t>(std::max(b.weight, 0.0f));
        t.strata_ends.push_back(t.strata_total);
      }
    }
  }
  return tables;
}

// The block a cell picks from choice value g in [0, 1].
size_t pick_block(const CoverTable& t, float g) {
  const size_t n = t.weights.size();
  if (!(t.weight_sum > 0.0f)) return std::min(n - 1, core::saturating_cast<size_t>(std::floor(g * static_cast<float>(n))));
  float left = g * t.weight_sum;
  for (size_t i = 0; i < n; ++i) {
    left -= std::max(t.weights[i], 0.0f);
    if (left < 0.0f) return i;
  }
  return n - 1;
}

// The stratum of a Layered cover at height y: the bands repeat downwards from y = 0.
size_t stratum_at(const CoverTable& t, int64_t y) {
  if (t.strata_total < 1) return 0;
  const int64_t x = ((-y) % t.strata_total + t.strata_total) % t.strata_total;
  const auto it = std::upper_bound(t.strata_ends.begin(), t.strata_ends.end(), x);
  const auto q = static_cast<size_t>(it - t.strata_ends.begin());
  return std::min(q, t.strata_ends.size() - 1);
}

// Everything a row reads, shared by all rows of one build.
struct Build {
  const core::TerrainProject& project;
  const LayerVisibility& visibility;
  std::span<const uint32_t> bases;
  std::span<const PaletteEntry> entries;
  std::vector<CoverTable> tables;
  Vec3 eye;
  double r2 = 0.0;
  int64_t x0 = 0, x1 = -1;  // inclusive columns
  size_t cap = 0;
};

// The instances of row z appended to `out`. Stops, giving false, once `out` holds `cap` instances
// or, when `claimed` is given, once all rows together have claimed `cap`; each row claims in
// batches so that the rows in flight hold at most a few batches beyond the cap.
bool emit_row(const Build& b, int64_t z, std::vector<VoxelInstance>& out, std::atomic<size_t>* claimed) {
  constexpr size_t kBatch = 4096;
  const size_t kind = core::index_of(core::LayerKind::GroundCover);
  const auto& covers = b.project.ground_covers;
  const float fz = static_cast<float>(z);
  const auto uz = static_cast<uint32_t>(z);
  size_t unclaimed = 0;
  auto push = [&](const VoxelInstance& v) {
    if (out.size() >= b.cap) return false;
    if (claimed && ++unclaimed == kBatch) {
      unclaimed = 0;
      if (claimed->fetch_add(kBatch) + kBatch > b.cap) return false;
    }
    out.push_back(v);
    return true;
  };
  for (int64_t x = b.x0; x <= b.x1; ++x) {
    const double dx = static_cast<double>(x) + 0.5 - b.eye[0];
    const double dz = static_cast<double>(z) + 0.5 - b.eye[2];
    if (dx * dx + dz * dz > b.r2) continue;
    const auto cell = static_cast<uint32_t>(static_cast<uint64_t>(z) * b.project.width + static_cast<uint64_t>(x));
    const core::StackSpan stack = b.project.stack_at(core::LayerKind::GroundCover, cell);
    if (stack.empty()) continue;
    const int64_t h = core::round_saturating<int32_t>(b.project.height_at(cell));
    const auto ux = static_cast<uint32_t>(x);
    const float r0 = cover_hash((uz * 0x85EBCA6Bu) ^ (ux * 0x9E3779B1u));
    for (const core::LayerInst& inst : stack) {
      const uint32_t id = inst.id;
      if (id == 0 || id > covers.size()) continue;
      if (!LayerVisibility::drawn(b.visibility.show_kinds[kind], b.visibility.kinds[kind], id - 1)) continue;
      const core::GroundCover& c = covers[id - 1];
      const CoverTable& t = b.tables[id - 1];
      if (c.thickness <= 0 || c.blocks.empty()) continue;
      const float r1 = cover_hash((((id * 0x9E3779B1u) ^ (ux ^ 0x2545F491u)) * 0x9E3779B1u) ^ ((uz ^ 0x7C8F2A1Bu) * 0x85EBCA6Bu));
      if (!(r1 < (static_cast<float>(inst.alpha) / 255.0f) * std::clamp(c.placement, 0.0f, 1.0f))) continue;
      float g = 0.0f;
      if (std::holds_alternative<core::WhiteNoise>(c.distribution)) {
        g = r0;
      } else if (const auto* s = std::get_if<core::Simplex>(&c.distribution)) {
        g = core::noise::simplex_seeded(0, static_cast<float>(x) * s->scale, fz * s->scale);
      }
      const size_t p = std::min(pick_block(t, g), c.blocks.size() - 1);
      const int64_t base = h + c.offset;
      for (int64_t k = 0; k < c.thickness; ++k) {
        const int64_t y = base + k;
        const size_t q = t.layered ? std::min(stratum_at(t, y), c.blocks.size() - 1) : p;
        if (t.air[q]) continue;
        const size_t m = size_t{b.bases[id - 1]} + q;
        if (m >= b.entries.size()) continue;
        VoxelInstance v;
        v.ipos[0] = static_cast<float>(x);
        v.ipos[1] = static_cast<float>(y);
        v.ipos[2] = fz;
        v.base_layer = b.entries[m].base_layer;
        v.range = b.entries[m].range;
        if (!push(v)) return false;
      }
    }
  }
  if (claimed) claimed->fetch_add(unclaimed);
  return true;
}

}  // namespace

float cover_hash(uint32_t s) {
  s ^= s >> 16;
  s *= 0x7FEB352Du;
  return static_cast<float>((s >> 8) ^ (s >> 23)) * 0x1p-24f;
}

uint64_t mesh_signature(std::span<const core::GroundCover> covers) {
  core::rec::Fnv1a h;
  h.count(covers.size());
  for (const core::GroundCover& c : covers) {
    h.count(c.blocks.size());
    for (const core::BlockMix& b : c.blocks) h.string(b.block);
  }
  return h.value();
}

CoverMesh build_mesh(std::span<const core::GroundCover> covers, BlockProvider& provider) {
  CoverMesh out;
  std::vector<PaletteItem> items;
  for (const core::GroundCover& c : covers) {
    out.bases.push_back(static_cast<uint32_t>(items.size()));
    for (const core::BlockMix& b : c.blocks) {
      if (core::schematic::is_air_name(b.block)) {
        items.emplace_back(AirItem{});
      } else {
        items.emplace_back(NamedItem{b.block});
      }
    }
  }
  out.mesh = block_model_mesh::build(items, provider, COVER_LAYER_BUDGET);
  out.entries = out.mesh.entries;
  return out;
}

std::vector<VoxelInstance> build_instances(const core::TerrainProject& project, const Vec3& eye, float radius,
                                           const LayerVisibility& visibility, std::span<const uint32_t> bases,
                                           std::span<const PaletteEntry> entries, size_t max_instances) {
  if (project.ground_covers.empty() || !(radius > 0.0f) || max_instances == 0) return {};
  const int64_t rc = core::saturating_cast<int32_t>(std::ceil(radius));
  const int64_t cx = core::saturating_cast<int32_t>(std::floor(eye[0]));
  const int64_t cz = core::saturating_cast<int32_t>(std::floor(eye[2]));
  const int64_t z0 = std::max<int64_t>(cz - rc, 0);
  const int64_t z1 = std::min(static_cast<int64_t>(project.depth) - 1, cz + rc);
  if (z0 > z1 || bases.size() < project.ground_covers.size()) return {};
  Build b{project, visibility, bases, entries, cover_tables(project.ground_covers), eye,
          static_cast<double>(radius) * static_cast<double>(radius)};
  b.x0 = std::max<int64_t>(cx - rc, 0);
  b.x1 = std::min(static_cast<int64_t>(project.width) - 1, cx + rc);
  b.cap = max_instances;

  const auto rows = static_cast<size_t>(z1 - z0 + 1);
  std::vector<std::vector<VoxelInstance>> lists(rows);
  std::atomic<size_t> claimed{0};
  std::atomic<bool> capped{false};
  tbb::parallel_for(tbb::blocked_range<size_t>(0, rows, 1), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i < r.end(); ++i) {
      if (capped.load(std::memory_order_relaxed) || !emit_row(b, z0 + static_cast<int64_t>(i), lists[i], &claimed)) {
        capped = true;
      }
    }
  });
  std::vector<VoxelInstance> out;
  if (capped) {
    // Which rows reached the cap first depends on the threads; keeping the first instances in
    // row order again makes the list a function of the project alone.
    lists.clear();
    for (int64_t z = z0; z <= z1 && emit_row(b, z, out, nullptr); ++z) {
    }
  } else {
    size_t total = 0;
    for (const auto& l : lists) total += l.size();
    out.reserve(total);
    for (const auto& l : lists) out.insert(out.end(), l.begin(), l.end());
  }
  model_tiles::sort_by_tile(out, eye[0], eye[2]);
  return out;
}

}  // namespace quarrend::render::renderer_covers
