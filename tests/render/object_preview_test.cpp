/*
 * Checks the instance lists and the orbit camera matrix that the object preview draws from. Small
 * hand-built schematics pin the order, tints and palette entries of the lists, and a large one
 * pins the cap. Random schematics are then compared with model_lists, a slow walk that states the
 * same rules in one pass. The camera matrix is compared with orbit_double, which computes it again
 * in double precision. Nothing here needs a GPU device.
 */
#include "render/object_preview.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

namespace quarrend::render::object_preview {
namespace {

using Tint = std::array<float, 4>;

// Fills the whole volume with palette index 1, so each cell is solid until a test overwrites it.
// Widening w first keeps the product of three 16-bit sides from overflowing int.
core::Schematic stone(uint16_t w, uint16_t h, uint16_t l, std::array<int32_t, 3> origin = {}) {
  core::Schematic s;
  s.palette = {"minecraft:air", "minecraft:stone"};
  s.air_mask = {true, false};
  s.size = {w, h, l};
  s.blocks.assign(size_t{w} * h * l, 1);
  s.origin = origin;
  return s;
}

// Copies into std::array, because EXPECT_EQ on the raw C arrays would compare addresses instead of
// values.
Tint tint_of(const VoxelInstance& v) { return {v.tint[0], v.tint[1], v.tint[2], v.tint[3]}; }
std::array<float, 3> pos_of(const VoxelInstance& v) { return {v.ipos[0], v.ipos[1], v.ipos[2]}; }

// entries: air, stone (range 3, layer 5), grass (range 1, layer 7).
const std::vector<PaletteEntry> kEntries = {{0, 0}, {3, 5}, {1, 7}};

// The list is checked by position: solid blocks first, then the plate, then the marker if there is
// one.
TEST(InstancesFor, OriginTintPlateAndMarker) {
  constexpr Tint white{1, 1, 1, 1}, red_block{1, 0.35f, 0.35f, 1}, marker{1, 0.2f, 0.2f, 2};
  core::Schematic air_origin = stone(2, 1, 2, {0, 0, 0});
  // Cell 0 is (0, 0, 0), this schematic's origin, so three of the four blocks stay solid.
  air_origin.blocks[0] = 0;
  struct Case {
    const char* what;
    core::Schematic s;
    size_t blocks;
    Tint origin_tint;  // of the block at the origin, if any
    bool has_marker;
  };
  const Case cases[] = {
      {"origin on a block", stone(2, 1, 2, {1, 0, 1}), 4, red_block, false},
      {"origin on air", air_origin, 3, white, true},
      {"origin outside", stone(2, 1, 2, {5, 0, -1}), 4, white, true},
  };
  for (const Case& c : cases) {
    const ObjectInstances got = instances_for(c.s, kEntries);
    // The plate here is 2 × 2 = 4 instances, so the three cases total 4 + 4 = 8, 3 + 4 + 1 = 8 and
    // 4 + 4 + 1 = 9.
    const size_t plate = size_t{c.s.size[0]} * c.s.size[2];
    ASSERT_EQ(got.instances.size(), c.blocks + plate + (c.has_marker ? 1 : 0)) << c.what;
    const std::array<float, 3> origin = {float(c.s.origin[0]), float(c.s.origin[1]), float(c.s.origin[2])};
    for (size_t i = 0; i < c.blocks; ++i) {
      const VoxelInstance& v = got.instances[i];
      EXPECT_EQ(v.range, 3u);
      EXPECT_EQ(v.base_layer, 5u);
      // With the origin outside or on air no block position equals it, so this expects white for
      // all the blocks of those cases.
      EXPECT_EQ(tint_of(v), pos_of(v) == origin ? c.origin_tint : white) << c.what;
    }
    // The plate: width × length grass one below the origin, centred on it, z outer.
    for (size_t k = 0; k < plate; ++k) {
      const VoxelInstance& v = got.instances[c.blocks + k];
      // The halves are integer divisions. For origin (1, 0, 1) and a 2 × 2 plate, k = 3 gives x =
      // 1 - 1 + 1 = 1 and z = 1 + 1 - 1 = 1.
      const float x = origin[0] - float(c.s.size[0] / 2) + float(k % c.s.size[0]);
      const float z = origin[2] + float(k / c.s.size[0]) - float(c.s.size[2] / 2);
      EXPECT_EQ(pos_of(v), (std::array<float, 3>{x, origin[1] - 1, z})) << c.what << " plate " << k;
      // Grass is entry 2, the one right after the two palette names: the entry list may carry one
      // more element than the palette.
      EXPECT_EQ(v.range, 1u);
      EXPECT_EQ(v.base_layer, 7u);
    }
    if (c.has_marker) {
      const VoxelInstance& m = got.instances.back();
      EXPECT_EQ(pos_of(m), origin) << c.what;
      EXPECT_EQ(tint_of(m), marker) << c.what;
      EXPECT_EQ(m.range, 0u);
      EXPECT_EQ(m.base_layer, 0u);
    }
    // Centre and size come from the volume alone: half of 2 × 1 × 2, and its longest side. The
    // origin at x = 5 moves neither.
    EXPECT_EQ(got.center, (std::array<float, 3>{1.0f, 0.5f, 1.0f}));
    EXPECT_EQ(got.size, 2.0f);
    EXPECT_EQ(got.dropped, 0u);
  }
}

TEST(InstancesNeutral, BlocksOnlyInStorageOrderAndEntriesPastTheEndDrawTheCube) {
  core::Schematic s = stone(2, 2, 1, {0, 0, 0});
  s.palette.push_back("minecraft:glass");  // index 2: no entry
  s.air_mask.push_back(false);
  // With x fastest, then z, then y, cell 1 is the air at (1, 0, 0) and cell 3 is (1, 1, 0). The
  // three solid cells keep that order, so the last instance is cell 3.
  s.blocks = {2, 0, 1, 1};
  // Cutting the entries to two leaves glass, index 2, without one, so it must fall back to range 0
  // and layer 0.
  const ObjectInstances got = instances_neutral(s, std::span(kEntries).first(2));
  ASSERT_EQ(got.instances.size(), 3u);
  EXPECT_EQ(pos_of(got.instances[0]), (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(got.instances[0].range, 0u);
  EXPECT_EQ(got.instances[0].base_layer, 0u);
  EXPECT_EQ(tint_of(got.instances[0]), (Tint{1, 1, 1, 1}));  // no origin colouring
  EXPECT_EQ(pos_of(got.instances[2]), (std::array<float, 3>{1, 1, 0}));
  EXPECT_EQ(got.size, 2.0f);
  // An empty volume still has size 1.
  EXPECT_EQ(instances_neutral(stone(0, 0, 0), kEntries).size, 1.0f);
}

// The fourth number of a voxel is its palette index: 1 finds the stone entry, 9 lies past the end.
// Unlike schematic cells, voxels may have negative positions.
TEST(SceneInstances, EntriesByIndexWithTheCubeAndLayerZeroPastTheEnd) {
  const std::vector<core::preview::PreviewVoxel> voxels = {{-2, 3, 4, 1}, {0, 0, 0, 9}};
  const std::vector<VoxelInstance> got = scene_instances(voxels, kEntries);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(pos_of(got[0]), (std::array<float, 3>{-2, 3, 4}));
  EXPECT_EQ(got[0].range, 3u);
  EXPECT_EQ(got[1].range, 0u);
  EXPECT_EQ(got[1].base_layer, 0u);
  // The optional third argument caps the list.
  EXPECT_EQ(scene_instances(voxels, kEntries, 1).size(), 1u);
}

// A 600³ stone cube once asked for one 36-byte instance per block (7.8 GB): the lists stop at what
// one instance buffer holds, in storage order, and reserve no more than that.
TEST(InstancesFor, StopAtTheInstanceBufferBound) {
  const core::Schematic big = stone(200, 200, 200, {0, 0, 0});
  constexpr size_t kCap = 1'000'000;
  for (const bool neutral : {false, true}) {
    const ObjectInstances got = neutral ? instances_neutral(big, kEntries, kCap) : instances_for(big, kEntries, kCap);
    EXPECT_EQ(got.instances.size(), kCap);
    // An exact capacity shows the list was reserved once at the cap, neither grown by doubling nor
    // sized for all 8,000,000 blocks.
    EXPECT_EQ(got.instances.capacity(), kCap);
    // Only blocks count as dropped. The 40,000 plate cells that instances_for has no room for are
    // not added, so both functions report 7,000,000.
    EXPECT_EQ(got.dropped, 8'000'000u - kCap);
    // Storage order: the last kept block is block kCap − 1 (x fastest, then z, then y).
    const size_t last = kCap - 1;
    // For last = 999,999 this is x = 199, y = 24 and z = 4999 % 200 = 199.
    EXPECT_EQ(pos_of(got.instances.back()),
              (std::array<float, 3>{float(last % 200), float(last / 40000), float(last / 200 % 200)}));
  }
  // 536,870,912 bytes / 36 rounds down to 14,913,080 instances.
  EXPECT_EQ(MAX_INSTANCES, (size_t{512} << 20) / 36);
}

// A plain model of both lists: one walk over the blocks in storage order, pushing as it goes.
ObjectInstances model_lists(const core::Schematic& s, std::span<const PaletteEntry> entries, size_t cap, bool plate) {
  const auto entry = [&](size_t p) { return p < entries.size() ? entries[p] : PaletteEntry{}; };
  // Cells past a short block array read as index 0. That index is not necessarily air: if the mask
  // calls entry 0 solid, those cells are drawn.
  const auto index_at = [&](size_t i) -> uint16_t { return i < s.blocks.size() ? s.blocks[i] : 0; };
  const auto instance = [](float x, float y, float z, PaletteEntry e, Tint t) {
    VoxelInstance v;
    v.ipos[0] = x, v.ipos[1] = y, v.ipos[2] = z;
    v.base_layer = e.base_layer;
    std::copy(t.begin(), t.end(), v.tint);
    v.range = e.range;
    return v;
  };
  ObjectInstances out;
  const auto& o = s.origin;
  // The cast turns a negative coordinate into a huge one (-1 becomes 4,294,967,295), so a single
  // comparison rejects both sides of the range.
  const bool origin_inside = static_cast<uint32_t>(o[0]) < s.size[0] && static_cast<uint32_t>(o[1]) < s.size[1] &&
                             static_cast<uint32_t>(o[2]) < s.size[2];
  bool origin_block = false;
  size_t i = 0;
  for (size_t y = 0; y < s.size[1]; ++y) {
    for (size_t z = 0; z < s.size[2]; ++z) {
      for (size_t x = 0; x < s.size[0]; ++x, ++i) {
        if (!s.is_solid_index(index_at(i))) continue;
        const bool at_origin = plate && origin_inside && x == size_t(o[0]) && y == size_t(o[1]) && z == size_t(o[2]);
        // Recorded before the cap is tested, so a solid origin block that was itself dropped still
        // suppresses the marker.
        origin_block = origin_block || at_origin;
        if (out.instances.size() == cap) {
          // The walk goes on after the cap is reached, because dropped must count the remaining
          // solid blocks too.
          ++out.dropped;
          continue;
        }
        out.instances.push_back(instance(float(x), float(y), float(z), entry(index_at(i)),
                                         at_origin ? Tint{1, 0.35f, 0.35f, 1} : Tint{1, 1, 1, 1}));
      }
    }
  }
  if (!plate) return out;
  const size_t w = s.size[0], l = s.size[2];
  // The plate takes only the room the blocks left, and cells that do not fit go uncounted. A zero
  // width or length skips the loop, so k % w never divides by zero.
  for (size_t k = 0; k < l * w && out.instances.size() < cap; ++k) {
    const double x = double(o[0]) - double(w / 2) + double(k % w), z = double(o[2]) + double(k / w) - double(l / 2);
    out.instances.push_back(
        instance(float(x), float(double(o[1]) - 1.0), float(z), entry(s.palette.size()), Tint{1, 1, 1, 1}));
  }
  if (!origin_block && out.instances.size() < cap) {
    out.instances.push_back(instance(float(o[0]), float(o[1]), float(o[2]), PaletteEntry{}, Tint{1, 0.2f, 0.2f, 2}));
  }
  return out;
}

// Random schematics with several palettes, air in any entry, short block arrays, indices past the
// air mask and the entries, origins inside and outside, under caps from none to a handful: the
// lists (counted and written layer by layer) equal the plain walk.
TEST(InstancesFor, AgreeWithAPlainWalkOverRandomSchematics) {
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 rng(7301);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 400; ++round) {
    core::Schematic s;
    const int kinds = pick(1, 5);
    for (int k = 0; k < kinds; ++k) {
      s.palette.push_back("minecraft:block_" + std::to_string(k));
      s.air_mask.push_back(pick(0, 3) == 0);
    }
    s.size = {uint16_t(pick(0, 9)), uint16_t(pick(0, 9)), uint16_t(pick(0, 9))};
    const size_t cells = size_t{s.size[0]} * s.size[1] * s.size[2];
    s.blocks.resize(pick(0, 5) == 0 && cells > 0 ? size_t(pick(0, int(cells))) : cells);
    for (uint16_t& b : s.blocks) b = uint16_t(pick(0, kinds));  // `kinds` is past the mask
    // Sides are at most 9, so a coordinate of -1 or 9 is outside for any size drawn above.
    s.origin = {pick(-1, 9), pick(-1, 9), pick(-1, 9)};
    const size_t cap = pick(0, 3) == 0 ? size_t(pick(0, 40)) : MAX_INSTANCES;
    // The count runs from no entries to kinds + 1, the length at which the plate has an entry of
    // its own. Using the round as range sets real entries apart from the zero fallback in all but
    // round 0.
    const std::vector<PaletteEntry> entries(size_t(pick(0, kinds + 1)), PaletteEntry{uint32_t(round), 2});
    for (const bool plate : {true, false}) {
      SCOPED_TRACE("round " + std::to_string(round) + (plate ? " instances_for" : " instances_neutral"));
      const ObjectInstances want = model_lists(s, entries, cap, plate);
      const ObjectInstances got = plate ? instances_for(s, entries, cap) : instances_neutral(s, entries, cap);
      ASSERT_EQ(got.instances, want.instances);
      EXPECT_EQ(got.dropped, want.dropped);
    }
  }
}

// The formulas in double precision.
std::array<double, 16> orbit_double(std::array<double, 3> t, double yaw, double pitch, double dist, double aspect) {
  const std::array<double, 3> eye = {t[0] + dist * std::cos(pitch) * std::cos(yaw), t[1] + dist * std::sin(pitch),
                                     t[2] + dist * std::cos(pitch) * std::sin(yaw)};
  auto norm = [](std::array<double, 3> v) {
    // The floor avoids a division by zero when the vector vanishes, as the cross product below
    // does for a view straight up or down.
    const double n = std::max(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1e-6);
    return std::array<double, 3>{v[0] / n, v[1] / n, v[2] / n};
  };
  auto cross = [](std::array<double, 3> a, std::array<double, 3> b) {
    return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  auto dot = [](std::array<double, 3> a, std::array<double, 3> b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const auto f = norm({t[0] - eye[0], t[1] - eye[1], t[2] - eye[2]});
  const auto s = norm(cross(f, {0, 1, 0}));
  // Needs no normalising: s and f are already perpendicular unit vectors.
  const auto u = cross(s, f);
  // view[row][col]
  const double view[4][4] = {{s[0], s[1], s[2], -dot(s, eye)},
                             {u[0], u[1], u[2], -dot(u, eye)},
                             {-f[0], -f[1], -f[2], dot(f, eye)},
                             {0, 0, 0, 1}};
  // 25 degrees is half the vertical field of view, which makes it 50 degrees in full.
  const double focal = 1.0 / std::tan(25.0 * std::numbers::pi / 180.0);
  // Distance 10 gives planes at 0.1 and 100; distance 600 hits the near limit and gives 5 and
  // 2400.
  const double near = std::clamp(0.01 * dist, 0.05, 5.0), far = std::max(4 * dist, 100.0);
  const double proj[4][4] = {{focal / aspect, 0, 0, 0},
                             {0, focal, 0, 0},
                             {0, 0, far / (near - far), near * far / (near - far)},
                             {0, 0, -1, 0}};
  std::array<double, 16> out{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      for (int k = 0; k < 4; ++k) out[c * 4 + r] += proj[r][k] * view[k][c];
    }
  }
  return out;
}

TEST(OrbitMvp, AgreesWithTheFormulasInDoublePrecisionAndInvertsBack) {
  struct Cam {
    std::array<float, 3> target;
    float yaw, pitch, distance, aspect;
  };
  // The distances reach both limits of the near plane (0.5 and 3 the lower, 600 the upper), and
  // only 600 pushes the far plane beyond 100.
  const Cam cams[] = {{{0, 0, 0}, 0.0f, 0.0f, 10.0f, 1.0f},     {{8, 4, 8}, 0.9f, 0.55f, 24.0f, 1.0f},
                      {{-3, 70, 12}, -2.1f, -1.2f, 3.0f, 1.6f}, {{100, 0, -50}, 3.0f, 1.3f, 600.0f, 0.5f},
                      {{1, 1, 1}, 5.5f, 0.01f, 0.5f, 2.0f}};
  for (const Cam& c : cams) {
    const math::Mat4 got = orbit_mvp(c.target, c.yaw, c.pitch, c.distance, c.aspect);
    const std::array<double, 16> want =
        orbit_double({c.target[0], c.target[1], c.target[2]}, c.yaw, c.pitch, c.distance, c.aspect);
    for (int i = 0; i < 16; ++i) {
      // The tolerance is absolute for entries up to 1 and relative above that, since float error
      // grows with the size of the entry.
      EXPECT_NEAR(got[i], want[i], 1e-4 * std::max(1.0, std::fabs(want[i]))) << "distance " << c.distance << " entry " << i;
    }
    const math::Mat4 back = math::mat_mul(got, math::invert(got));
    // Entries 0, 5, 10 and 15 are the diagonal of the identity.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back[i], i % 5 == 0 ? 1.0f : 0.0f, 2e-3f) << "entry " << i;
  }
}

}  // namespace
}  // namespace quarrend::render::object_preview
