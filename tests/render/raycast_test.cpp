/*
 * Checks pick_voxel against a second, slower tracer and against hand-made scenes. The camera
 * arguments are turned into an eye point and a unit direction, which are then walked through a
 * small schematic in tiny steps; the first solid cell met is the expected answer. Where the two
 * tracers disagree, the length of the ray inside the disputed cell decides whether the case is
 * excused as a graze. Separate tests fix the order of steps on exact ties and the answers for
 * degenerate cameras, empty volumes and short block arrays.
 */
#include "render/raycast.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace quarrend::render::raycast {
namespace {

using V3 = std::array<double, 3>;

// A volume of air (0) and stone (1) with the given solid cells.
core::Schematic volume(uint16_t w, uint16_t h, uint16_t l, std::initializer_list<std::array<int, 3>> solid) {
  core::Schematic s;
  s.palette = {"minecraft:air", "minecraft:stone"};
  // Runs parallel to the palette: entry i tells whether palette entry i is air. A test that adds a
  // block must extend both lists.
  s.air_mask = {true, false};
  s.size = {w, h, l};
  // Widening w first makes the whole product size_t; uint16_t operands alone would multiply as
  // int, which large sizes could overflow.
  s.blocks.assign(size_t{w} * h * l, 0);
  for (const auto& c : solid) s.blocks[s.index(c[0], c[1], c[2])] = 1;
  return s;
}

// The ray pick_voxel casts, in double precision from the same float camera.
struct Ray {
  V3 origin, dir;
};
// Yaw 0 puts the eye on the +x side of the target, yaw π/2 on the +z side, and a positive pitch
// lifts it. The distance must be above 0 and the pitch clear of ±π/2, or a length used as a
// divisor below becomes 0 or nearly so.
Ray camera_ray(const std::array<float, 3>& target, std::array<float, 2> ndc, float yaw, float pitch, float distance) {
  const double cp = std::cos(pitch), sp = std::sin(pitch), cy = std::cos(yaw), sy = std::sin(yaw);
  const V3 eye = {target[0] + distance * cp * cy, target[1] + distance * sp, target[2] + distance * cp * sy};
  V3 f = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (double& c : f) c /= fl;
  // The cross product of f with the world's up axis (0, 1, 0), which points to the right of the
  // view. It shrinks with the cosine of the pitch, so it needs its own normalisation.
  V3 s = {-f[2], 0.0, f[0]};
  const double sl = std::sqrt(s[0] * s[0] + s[2] * s[2]);
  for (double& c : s) c /= sl;
  const V3 u = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
  // Half the view's extent at distance 1. The same factor scales both axes, so ndc covers a square
  // view.
  const double k = 0.46630767;
  V3 d;
  for (int a = 0; a < 3; ++a) d[a] = f[a] + ndc[0] * k * s[a] + ndc[1] * k * u[a];
  const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (double& c : d) c /= dl;
  return {eye, d};
}

// The length of the ray inside cell c (0 when it misses).
double chord(const Ray& r, const std::array<int32_t, 3>& c) {
  // Starting at 0 leaves out the part of the line behind the eye.
  double t0 = 0.0, t1 = 1e30;
  for (int a = 0; a < 3; ++a) {
    // Parallel to this pair of faces the division would blow up; the ray is either between them
    // all the way or misses the cell.
    if (std::fabs(r.dir[a]) < 1e-12) {
      if (r.origin[a] < c[a] || r.origin[a] > c[a] + 1) return 0.0;
      continue;
    }
    double lo = (c[a] - r.origin[a]) / r.dir[a], hi = (c[a] + 1 - r.origin[a]) / r.dir[a];
    // A negative direction meets the upper face first.
    if (lo > hi) std::swap(lo, hi);
    t0 = std::max(t0, lo);
    t1 = std::min(t1, hi);
  }
  return std::max(0.0, t1 - t0);
}

// The first solid cell a march in 1/64-block steps meets.
std::optional<PickedVoxel> march(const core::Schematic& s, const Ray& r, double reach) {
  for (double t = 0.0; t < reach; t += 1.0 / 64) {
    std::array<int64_t, 3> c{};
    bool inside = true;
    for (int a = 0; a < 3; ++a) {
      // floor, since a plain cast rounds towards zero and would put -0.5 into cell 0 instead of
      // outside the volume.
      c[a] = static_cast<int64_t>(std::floor(r.origin[a] + r.dir[a] * t));
      inside = inside && c[a] >= 0 && c[a] < s.size[a];
    }
    // The eye may start outside, so an outside sample is skipped and does not end the march.
    if (!inside) continue;
    const size_t i = s.index(static_cast<size_t>(c[0]), static_cast<size_t>(c[1]), static_cast<size_t>(c[2]));
    // A cell past the end of a short block array counts as not solid.
    if (i < s.blocks.size() && s.is_solid_index(s.blocks[i])) {
      return PickedVoxel{static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]), static_cast<int32_t>(c[2]), s.blocks[i]};
    }
  }
  return std::nullopt;
}

TEST(PickVoxel, AgreesWithABruteForceMarchOverRandomVolumesAndCameras) {
  // The fixed seed repeats the same cases on every run with a given standard library; how the
  // float distribution maps the engine's output may differ between libraries.
  std::mt19937 rng(20261217);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int hits = 0, grazes = 0;
  for (int n = 0; n < 2000; ++n) {
    const auto w = static_cast<uint16_t>(1 + rng() % 7), h = static_cast<uint16_t>(1 + rng() % 7),
               l = static_cast<uint16_t>(1 + rng() % 7);
    core::Schematic s = volume(w, h, l, {});
    s.palette.push_back("minecraft:dirt");
    s.air_mask.push_back(false);
    const float density = 0.05f + 0.4f * unit(rng);
    for (uint16_t& b : s.blocks) b = unit(rng) < density ? static_cast<uint16_t>(1 + rng() % 2) : 0;
    // Every tenth case loses the second half of its blocks; a volume of one cell ends up with
    // none.
    if (n % 10 == 0) s.blocks.resize(s.blocks.size() / 2);  // a short array
    // The target may lie up to 20% outside the volume on each axis, so some rays pass it by.
    const std::array<float, 3> target = {w * (1.4f * unit(rng) - 0.2f), h * (1.4f * unit(rng) - 0.2f),
                                         l * (1.4f * unit(rng) - 0.2f)};
    const float yaw = 6.2831853f * unit(rng), pitch = 2.8f * unit(rng) - 1.4f;
    // Every seventh case moves the eye to within 0.5 to 2.5 blocks of the target, which often puts
    // it inside the volume.
    const float distance = n % 7 == 0 ? 0.5f + 2.0f * unit(rng) : 3.0f + 25.0f * unit(rng);
    const std::array<float, 2> ndc = {2.0f * unit(rng) - 1.0f, 2.0f * unit(rng) - 1.0f};
    const std::optional<PickedVoxel> got = pick_voxel(s, target, ndc, yaw, pitch, distance);
    const Ray ray = camera_ray(target, ndc, yaw, pitch, distance);
    // From the target, no point of the volume is further than 1.2 × (w + h + l), so this reach
    // takes the march past the far side.
    const std::optional<PickedVoxel> want = march(s, ray, distance + 3.0 * (w + h + l) + 4.0);
    hits += want ? 1 : 0;
    if (got == want) continue;
    // The march steps over the corner of a cell that the ray only grazes; nothing else may differ.
    const double cut_got = got ? chord(ray, {got->x, got->y, got->z}) : 1.0;
    const double cut_want = want ? chord(ray, {want->x, want->y, want->z}) : 1.0;
    EXPECT_TRUE(cut_got < 1.0 / 32 || cut_want < 1.0 / 32)
        << "case " << n << ": got " << (got ? std::to_string(got->x) + "," + std::to_string(got->y) + "," + std::to_string(got->z) : "none")
        << ", march " << (want ? std::to_string(want->x) + "," + std::to_string(want->y) + "," + std::to_string(want->z) : "none");
    ++grazes;
  }
  EXPECT_GT(hits, 200);  // the cases exercise picks, not only misses
  // Caps the excused cases at under 2%, so that a picker that is often slightly off still fails.
  EXPECT_LT(grazes, 40);
}

// A pitch whose sine and cosine are the same float, so a ray runs exactly along a cell edge.
float diagonal_pitch() {
  float p = std::numbers::pi_v<float> / 4;
  for (int k = 0; k < 4000; ++k) {
    // Tries π/4 and then moves outwards on both sides in steps of 1e-7: k = 2 adds one step, k = 3
    // subtracts one, up to about 2e-4 away.
    const float q = k % 2 == 0 ? p + static_cast<float>(k / 2) * 1e-7f : p - static_cast<float>(k / 2) * 1e-7f;
    if (std::sin(q) == std::cos(q)) return q;
  }
  // NaN reports that no such angle was found; the caller asserts on it before casting a ray.
  return std::nanf("");
}

TEST(PickVoxel, TiesAdvanceXOnlyOnStrictMinimaAndZBeforeY) {
  const float p = diagonal_pitch();
  ASSERT_FALSE(std::isnan(p));
  // Down the y = z diagonal through the edge (·, 1, 1): z first gives (0,1,1), (0,1,0), (0,0,0).
  const float north = std::numbers::pi_v<float> / 2;
  // The solid cell (0, 0, 1) is a decoy: if y stepped before z, the walk would enter it and return
  // it instead of (0, 0, 0).
  EXPECT_EQ(pick_voxel(volume(1, 2, 2, {{0, 0, 1}, {0, 0, 0}}), {0.5f, 1.0f, 1.0f}, {0, 0}, north, p, 6.0f),
            (PickedVoxel{0, 0, 0, 1}));
  // Here only the cell between the two steps is solid, which shows that the walk visits it and
  // does not cut the corner diagonally.
  EXPECT_EQ(pick_voxel(volume(1, 2, 2, {{0, 1, 0}}), {0.5f, 1.0f, 1.0f}, {0, 0}, north, p, 6.0f),
            (PickedVoxel{0, 1, 0, 1}));
  // Down the x = y diagonal through (1, 1, ·): y wins the tie with x: (1,1,0), (1,0,0), (0,0,0).
  EXPECT_EQ(pick_voxel(volume(2, 2, 1, {{0, 1, 0}, {0, 0, 0}}), {1.0f, 1.0f, 0.5f}, {0, 0}, 0.0f, p, 6.0f),
            (PickedVoxel{0, 0, 0, 1}));
}

TEST(PickVoxel, EdgeCases) {
  // Two solid blocks in a row along x, so the answer depends on the side the ray comes from: yaw 0
  // meets x = 2 first, yaw π meets x = 1.
  const core::Schematic cube = volume(3, 3, 3, {{1, 1, 1}, {2, 1, 1}});
  struct Case {
    const char* what;
    core::Schematic s;
    std::array<float, 3> target;
    std::array<float, 2> ndc;
    float yaw, pitch, distance;
    std::optional<PickedVoxel> want;
  };
  core::Schematic short_array = volume(3, 1, 1, {{0, 0, 0}});
  short_array.blocks = {1, 0};  // (2, 0, 0) lies past the end
  // A height of 0 makes the block array empty while width and length stay 3.
  core::Schematic flat = volume(3, 0, 3, {});
  // With distance 0 the view has no direction, and looking straight down it is parallel to the up
  // axis, so the sideways axis all but vanishes. Both expect no pick, although in the second a
  // solid block lies right below the eye. In the short array the ray comes from +x, so it crosses
  // the cell without data before it reaches the solid one.
  const Case cases[] = {
      {"centre picks the first block from the eye", cube, {1.5f, 1.5f, 1.5f}, {0, 0}, 0.0f, 0.0f, 10.0f,
       PickedVoxel{2, 1, 1, 1}},
      {"from the other side", cube, {1.5f, 1.5f, 1.5f}, {0, 0}, std::numbers::pi_v<float>, 0.0f, 10.0f,
       PickedVoxel{1, 1, 1, 1}},
      {"a ray beside the blocks", cube, {1.5f, 1.5f, 1.5f}, {0, 0.9f}, 0.0f, 0.0f, 10.0f, std::nullopt},
      {"a ray missing the volume", cube, {1.5f, 20.0f, 1.5f}, {0, 0}, 0.0f, 0.0f, 10.0f, std::nullopt},
      {"eye inside the volume", cube, {1.2f, 1.5f, 1.5f}, {0, 0}, std::numbers::pi_v<float>, 0.0f, 0.5f,
       PickedVoxel{1, 1, 1, 1}},
      {"target at the eye", cube, {1.5f, 1.5f, 1.5f}, {0, 0}, 0.0f, 0.0f, 0.0f, std::nullopt},
      {"looking straight down", cube, {1.5f, 1.5f, 1.5f}, {0, 0}, 0.0f, std::numbers::pi_v<float> / 2, 10.0f,
       std::nullopt},
      {"an empty volume", flat, {1.5f, 0.0f, 1.5f}, {0, 0}, 0.0f, 0.3f, 10.0f, std::nullopt},
      {"past a short array the walk goes on", short_array, {1.5f, 0.5f, 0.5f}, {0, 0}, 0.0f, 0.0f, 10.0f,
       PickedVoxel{0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pick_voxel(c.s, c.target, c.ndc, c.yaw, c.pitch, c.distance), c.want) << c.what;
  }
}

}  // namespace
}  // namespace quarrend::render::raycast
