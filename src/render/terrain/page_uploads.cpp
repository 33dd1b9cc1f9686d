// Page rectangles into texture uploads.
//
// Sections: smoothing · level rectangles · terrain planes · selection plane.
#include "render/terrain/page_uploads.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "core/numeric.hpp"
#include "core/project/batched_access.hpp"

namespace quarrend::render {
namespace {

using terrain3d::Upload;

// Rows of a level rectangle read by one task: an edit's few rows stay on the calling thread.
constexpr uint32_t kRowsPerTask = 16;

// ---- smoothing -----------------------------------------------------------------------------------

void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// ---- level rectangles ----------------------------------------------------------------------------

// The texels of one level that a page rectangle touches, with the cells they sample.
struct LevelRect {
  uint32_t level = 0;
  uint32_t i0 = 0, j0 = 0, width = 0, height = 0;
  std::vector<uint64_t> xs;  // sampled cell x of each texel column, non-decreasing
  uint64_t oz = 0;           // first cell row of the page
  uint64_t last_z = 0;       // the map's last row, for clamping

  uint64_t sampled_z(uint32_t j) const { return std::min(last_z, oz + (uint64_t{j0 + j} << level)); }
  size_t texels() const { return size_t{width} * height; }
};

LevelRect level_rect(uint64_t world_w, uint64_t world_h, const PageTarget& t, const CellRect& rect, uint32_t level) {
  const uint64_t ox = uint64_t{t.px} << terrain3d::kPageShift, oz = uint64_t{t.pz} << terrain3d::kPageShift;
  const uint64_t m = terrain3d::level_side(level) - 1;
  LevelRect r;
  r.level = level;
  r.i0 = static_cast<uint32_t>(std::min(m, (rect.x0 - ox) >> level));
  const uint32_t i1 = static_cast<uint32_t>(std::min(m, (rect.x1 - ox) >> level));
  r.j0 = static_cast<uint32_t>(std::min(m, (rect.z0 - oz) >> level));
  const uint32_t j1 = static_cast<uint32_t>(std::min(m, (rect.z1 - oz) >> level));
  r.width = i1 - r.i0 + 1;
  r.height = j1 - r.j0 + 1;
  r.oz = oz;
  r.last_z = world_h - 1;
  r.xs.resize(r.width);
  for (uint32_t i = 0; i < r.width; ++i) r.xs[i] = std::min(world_w - 1, ox + (uint64_t{r.i0 + i} << level));
  return r;
}

// Asks for the big buffers' memory in 2 MiB pages where the system gives them on request: a
// whole page's planes are some thirty megabytes of fresh mappings, and faulting them in 4 KiB at a
// time cost the workers more than writing them (on a virtual machine most of a page's build). Only
// the 2 MiB-aligned stretches inside the buffer are asked for; the rest stays as it is.
void ask_for_large_pages([[maybe_unused]] core::UninitBytes& bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLarge = uintptr_t{2} << 20;
  if (bytes.size() < 2 * kLarge) return;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(bytes.data());
  const uintptr_t first = (begin + kLarge - 1) & ~(kLarge - 1), end = (begin + bytes.size()) & ~(kLarge - 1);
  // Only advice: without large pages the buffer is what it was.
  if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

Upload empty_upload(const LevelRect& r, uint32_t plane, const terrain3d::LevelTarget& target, const PageTarget& t) {
  Upload u;
  u.texture = plane + (target.coarse ? terrain3d::kCoarsePlane : 0);
  u.layer = target.coarse ? t.page_index : *t.slot;
  u.level = target.mip;
  u.x = r.i0;
  u.z = r.j0;
  u.width = r.width;
  u.height = r.height;
  // Left unwritten here: its writer fills every byte.
  u.data.resize(r.texels() * terrain3d::bytes_per_texel(static_cast<terrain3d::PagePlane>(plane)));
  ask_for_large_pages(u.data);
  return u;
}

// Calls f(level rect, level target) for every stored level in increasing order, the coarse levels
// from the target's drop.
template <class F>
void for_stored_levels(uint64_t world_w, uint64_t world_h, const PageTarget& t, const CellRect& rect, F&& f) {
  for (uint32_t level = 0; level < terrain3d::kLevels; ++level) {
    const auto target = terrain3d::level_target(level, t.slot.has_value(), t.coarse_drop);
    if (!target) continue;
    f(level_rect(world_w, world_h, t, rect, level), *target);
  }
}

// ---- terrain planes ------------------------------------------------------------------------------

// The step corrections of the surface values, as height_texel makes them: for a material of n
// steps (l = max(n, 1)) and k = ⌊l × fraction⌋ within 0 … l, (min(k + 1, l) × 16 + ⌊n ÷ 2⌋) ÷ l − 16,
// within −16 … 0. A value without smoothing (and one past the palette) takes the row of zeros.
struct HeightRules {
  std::array<float, 256> l{};          // l as a float, the fraction's factor
  std::array<uint32_t, 256> row{};     // where the value's corrections start in `correction`
  std::vector<int8_t> correction;      // by row + k; the first two entries are the zero row
};
// Steps are held in a byte, so a row has at most 256 entries.
static_assert(std::is_same_v<decltype(core::Material::smooth_steps), uint8_t>, "steps held in a byte");

HeightRules height_rules(std::span<const std::optional<uint32_t>> steps) {
  HeightRules rules;
  rules.l.fill(1.0f);
  rules.correction.assign(2, 0);
  for (size_t s = 0; s < steps.size() && s < rules.row.size(); ++s) {
    if (!steps[s]) continue;
    const int64_t n = *steps[s];
    const int64_t l = std::max<int64_t>(n, 1);
    rules.l[s] = static_cast<float>(l);
    rules.row[s] = static_cast<uint32_t>(rules.correction.size());
    for (int64_t k = 0; k <= l; ++k) {
      rules.correction.push_back(static_cast<int8_t>((std::min(k + 1, l) * 16 + n / 2) / l - 16));
    }
  }
  return rules;
}

// Texels of a row handled per block: a fixed count, so that the compiler vectorizes the block's
// loop whole.
constexpr size_t kBlock = 64;

// A row's heights (their bits) and their rounding, kept per task and reused for every row it reads.
struct RowScratch {
  std::vector<uint32_t> height_bits;
  std::vector<int32_t> rounded;
  std::vector<float> fraction;

  void fit(size_t n) {
    const size_t padded = (n + kBlock - 1) / kBlock * kBlock;
    if (height_bits.size() >= padded) return;
    height_bits.assign(padded, 0);
    rounded.resize(padded);
    fraction.resize(padded);
  }
};

// The rounding of one block of heights (half away from zero) and the fraction above the rounded
// height plus a half, as height_texel takes them; integer masks instead of comparisons of floats,
// which would leave branches the vectorizer cannot take.
//
// Heights beyond ±4096 are taken as ±4096: any height of 2048.5 or more in size saturates the
// 16-bit texel either way, as the step correction is within −16 … 0. NaN rounds to 0 with a
// fraction of 0 (the first step), as in height_texel.
void round_block(const uint32_t* __restrict bits_in, int32_t* __restrict rounded, float* __restrict fraction) {
  constexpr uint32_t kSign = 0x80000000u, kInfinity = 0x7F800000u;
  constexpr uint32_t kLimit = std::bit_cast<uint32_t>(4096.0f);
  for (size_t i = 0; i < kBlock; ++i) {
    const uint32_t bits = bits_in[i];
    const uint32_t magnitude = bits & ~kSign;
    const uint32_t number = static_cast<uint32_t>(magnitude <= kInfinity) * ~0u;
    const uint32_t big = static_cast<uint32_t>(magnitude > kLimit) * ~0u;
    const float h = std::bit_cast<float>(((bits & ~big) | (((bits & kSign) | kLimit) & big)) & number);
    const int32_t toward_zero = static_cast<int32_t>(h);
    // The part beyond the integer is exact and within (−1, 1); twice it truncates to ±1 from a half.
    const float beyond = h - static_cast<float>(toward_zero);
    const int32_t r = toward_zero + static_cast<int32_t>(beyond * 2.0f);
    rounded[i] = r;
    const float f = h - static_cast<float>(r) + 0.5f;
    fraction[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(f) & number);
  }
}

// height_texel for `n` heights in `scratch.height_bits` with their surface values in `surface`:
// the rounding block by block, then the per-material step correction, looked up per texel;
// put(i, texel) for each in increasing i.
template <class Put>
void height_texels(RowScratch& scratch, const uint8_t* surface, size_t n, const HeightRules& rules, Put&& put) {
  for (size_t b = 0; b < n; b += kBlock) {
    round_block(scratch.height_bits.data() + b, scratch.rounded.data() + b, scratch.fraction.data() + b);
  }
  const int32_t* const rs = scratch.rounded.data();
  const float* const fs = scratch.fraction.data();
  const int8_t* const correction = rules.correction.data();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t s = surface[i];
    // The fraction is within 0 … 1, so the product is within 0 … l and truncation is its floor.
    const auto k = static_cast<int32_t>(rules.l[s] * fs[i]);
    const int32_t texel = rs[i] * 16 + correction[rules.row[s] + k];
    put(i, static_cast<int16_t>(std::clamp(texel, -32768, 32767)));
  }
}

// The row's texels written little-endian into `out`.
void height_row(RowScratch& scratch, const uint8_t* surface, size_t n, const HeightRules& rules, uint8_t* out) {
  height_texels(scratch, surface, n, rules,
                [out](size_t i, int16_t texel) { put_le16(out + 2 * i, static_cast<uint16_t>(texel)); });
}

// The overlay texel of one cell: its visible layer instances in category and stack order, at most
// seven, then its biome.
void write_overlay(uint8_t* texel, const core::TerrainProject& project, const std::array<bool, 6>& kinds_present,
                   uint64_t cell, uint8_t biome) {
  uint32_t used = 0;
  for (uint32_t cat = 0; cat < terrain3d::OVERLAY_CATS.size() && used < terrain3d::kOverlaySlots; ++cat) {
    if (!kinds_present[cat]) continue;
    for (const core::LayerInst& inst : project.stack_at(terrain3d::OVERLAY_CATS[cat], static_cast<uint32_t>(cell))) {
      if (inst.id == 0 || inst.alpha == 0) continue;
      put_le16(texel + 2 * used, terrain3d::overlay_slot(cat, inst.id, inst.alpha));
      if (++used == terrain3d::kOverlaySlots) break;
    }
  }
  texel[terrain3d::kOverlayBiomeByte] = biome;
}

}  // namespace

std::vector<std::optional<uint32_t>> smooth_materials(std::span<const core::Material> materials) {
  std::vector<std::optional<uint32_t>> out;
  out.reserve(materials.size());
  for (const core::Material& m : materials) {
    if (m.smooth_raises_terrain()) {
      out.push_back(std::max<uint32_t>(m.smooth_steps, 1));
    } else {
      out.push_back(std::nullopt);
    }
  }
  return out;
}

int16_t lowest_height_texel(std::span<const float> heights, std::span<const uint8_t> surfaces,
                            std::span<const std::optional<uint32_t>> steps) {
  const size_t n = std::min(heights.size(), surfaces.size());
  const HeightRules rules = height_rules(steps);
  RowScratch scratch;
  scratch.fit(n);
  for (size_t i = 0; i < n; ++i) scratch.height_bits[i] = std::bit_cast<uint32_t>(heights[i]);
  int16_t lowest = std::numeric_limits<int16_t>::max();
  height_texels(scratch, surfaces.data(), n, rules, [&](size_t, int16_t texel) { lowest = std::min(lowest, texel); });
  return lowest;
}

int16_t height_texel(float height, std::optional<uint32_t> steps) {
  const int32_t r = core::round_saturating<int32_t>(height);
  int64_t c = 0;
  if (steps) {
    const int64_t n = *steps;
    const int64_t l = std::max<int64_t>(n, 1);
    const float frac = height - static_cast<float>(r) + 0.5f;
    const int32_t k = core::saturating_cast<int32_t>(std::floor(static_cast<float>(l) * frac));
    const int64_t q = k == std::numeric_limits<int32_t>::max() ? 16 : std::min<int64_t>(int64_t{k} + 1, l) * 16;
    c = (q + n / 2) / l - 16;
  }
  return static_cast<int16_t>(std::clamp<int64_t>(int64_t{r} * 16 + c, -32768, 32767));
}

void build_page_uploads(const core::TerrainProject& project, const PageTarget& target, const CellRect& rect,
                        std::vector<Upload>& out) {
  const uint64_t w = project.width;
  const HeightRules rules = height_rules(smooth_materials(project.materials));
  std::array<bool, 6> kinds_present{};
  bool any_kind = false;
  for (size_t cat = 0; cat < kinds_present.size(); ++cat) {
    kinds_present[cat] = project.stacks[core::index_of(terrain3d::OVERLAY_CATS[cat])].entries() > 0;
    any_kind = any_kind || kinds_present[cat];
  }
  for_stored_levels(w, project.depth, target, rect, [&](const LevelRect& r, const terrain3d::LevelTarget& lt) {
    using terrain3d::PagePlane;
    Upload heights = empty_upload(r, uint32_t(PagePlane::Heights), lt, target);
    Upload surface = empty_upload(r, uint32_t(PagePlane::Surface), lt, target);
    Upload water = empty_upload(r, uint32_t(PagePlane::TileWater), lt, target);
    Upload overlay = empty_upload(r, uint32_t(PagePlane::Overlay), lt, target);
    Upload fluid = empty_upload(r, uint32_t(PagePlane::Fluid), lt, target);
    // Rows are read side by side (the reads only share the project), each into its own texels:
    // a whole page, as a new map's first frame uploads, is a million cells. Each row is written
    // whole by the task that reads it, in one pass over its cells (the overlay's unused slots
    // written 0), so that the fresh buffers are faulted in by the workers together. Isolated, so
    // that the interface thread waiting here takes none of a background job's work.
    const auto rows_of = [&](const tbb::blocked_range<uint32_t>& rows) {
      RowScratch scratch;
      scratch.fit(r.width);
      for (uint32_t j = rows.begin(); j < rows.end(); ++j) {
        const uint64_t z = r.sampled_z(j);
        const size_t row = size_t{j} * r.width;
        uint8_t* const overlay_row = overlay.data.data() + 16 * row;
        uint8_t* const surface_row = surface.data.data() + row;
        uint8_t* const water_row = water.data.data() + 2 * row;
        uint8_t* const fluid_row = fluid.data.data() + row;
        uint32_t* const hs = scratch.height_bits.data();
        // with_row_cells reports a tile it cannot load itself and answers that run blank; it
        // answers every position of the row once.
        (void)core::with_row_cells(project, z, r.xs, [&](size_t k, uint8_t s, int16_t wl, uint8_t f, uint8_t b, float h) {
          hs[k] = std::bit_cast<uint32_t>(h);
          surface_row[k] = s;
          put_le16(water_row + 2 * k, static_cast<uint16_t>(wl));
          // The whole texel: its slots empty until the stacks fill them.
          std::array<uint8_t, 16> texel{};
          texel[terrain3d::kOverlayBiomeByte] = b;
          std::memcpy(overlay_row + 16 * k, texel.data(), texel.size());
          fluid_row[k] = f;
        });
        height_row(scratch, surface_row, r.width, rules, heights.data.data() + 2 * row);
        if (!any_kind) continue;
        for (uint32_t k = 0; k < r.width; ++k) {
          write_overlay(overlay_row + 16 * size_t{k}, project, kinds_present, r.xs[k] + z * w,
                        overlay_row[16 * size_t{k} + terrain3d::kOverlayBiomeByte]);
        }
      }
    };
    tbb::this_task_arena::isolate(
        [&] { tbb::parallel_for(tbb::blocked_range<uint32_t>(0, r.height, kRowsPerTask), rows_of); });
    out.push_back(std::move(heights));
    out.push_back(std::move(surface));
    out.push_back(std::move(water));
    out.push_back(std::move(overlay));
    out.push_back(std::move(fluid));
  });
}

// ---- selection plane -----------------------------------------------------------------------------

void build_selection_uploads(uint64_t world_w, uint64_t world_h, const PageTarget& target, const CellRect& rect,
                             const SelectionCells& selection, std::vector<Upload>& out) {
  for_stored_levels(world_w, world_h, target, rect, [&](const LevelRect& r, const terrain3d::LevelTarget& lt) {
    Upload u = empty_upload(r, uint32_t(terrain3d::PagePlane::Selection), lt, target);
    if (selection.empty()) {
      std::memset(u.data.data(), 0, u.data.size());
    } else {
      for (uint32_t j = 0; j < r.height; ++j) {
        const uint64_t base = r.sampled_z(j) * world_w;
        for (uint32_t i = 0; i < r.width; ++i) {
          u.data[size_t{j} * r.width + i] = selection.contains(static_cast<uint32_t>(base + r.xs[i])) ? 1 : 0;
        }
      }
    }
    out.push_back(std::move(u));
  });
}

}  // namespace quarrend::render
