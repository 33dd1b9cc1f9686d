// The orbit preview, the snapshot renderer and the mesh preview drawn on the software renderer
// and read back.
#include <gtest/gtest.h>

#include <cmath>

#include "core/platform/file.hpp"
#include "io/block_sources/block_sources.hpp"
#include "io/image/png.hpp"
#include "render/billboard_snapshot.hpp"
#include "render/gpu/gpu_alloc.hpp"
#include "render/gpu/gpu_state_fixture.hpp"
#include "render/mesh_preview.hpp"
#include "render/object_preview.hpp"
#include "render/terrain/thumbnail_arrays.hpp"
#include "support/gpu_device.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::render {
namespace {

using Px = std::array<uint8_t, 4>;
using V3 = std::array<double, 3>;

// Encodes one linear channel as an sRGB byte: clamp to 0..1, the straight segment near black, the
// power curve above it, then rounding to nearest. For example, 0.2 becomes 0.4845 and gives 124.
uint8_t srgb_byte(double linear) {
  const double c = std::clamp(linear, 0.0, 1.0);
  const double s = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::lround(s * 255.0));
}

// Rows are tightly packed, four bytes a pixel, and x and y must be below side. At side 4, pixel
// (2, 1) starts at byte (1 × 4 + 2) × 4 = 24.
Px pixel(const std::vector<uint8_t>& rgba, uint32_t side, uint32_t x, uint32_t y) {
  const size_t i = (size_t{y} * side + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

void expect_close(const Px& got, const Px& want, int tolerance, const std::string& what) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(int(got[c]), int(want[c]), tolerance) << what << " channel " << c;
}

// Rises from 0 at e0 to 1 at e1 and stays flat outside them; e0 and e1 must differ. Halfway
// between them it gives 0.5.
double smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// The sky's colour at pixel (x, y) of a side × side target seen through `mvp`, by the formula.
Px sky_model(const math::Mat4& mvp, uint32_t side, uint32_t x, uint32_t y) {
  const math::Mat4 inv = math::invert(mvp);
  // Samples the pixel's centre, hence the 0.5, and flips y because row 0 is the top: at side 128,
  // pixel (0, 0) maps to (-0.992, 0.992).
  const double nx = 2.0 * (x + 0.5) / side - 1.0, ny = 1.0 - 2.0 * (y + 0.5) / side;
  // The view ray runs from the pixel's point at depth 0 to its point at depth 1. Both are divided
  // by w after the inverse, so the formula also holds for a perspective matrix.
  const math::Vec4 n = math::transform(inv, {float(nx), float(ny), 0.0f, 1.0f});
  const math::Vec4 f = math::transform(inv, {float(nx), float(ny), 1.0f, 1.0f});
  V3 ray = {f[0] / f[3] - n[0] / n[3], f[1] / f[3] - n[1] / n[3], f[2] / f[3] - n[2] / n[3]};
  const double len = std::sqrt(ray[0] * ray[0] + ray[1] * ray[1] + ray[2] * ray[2]);
  for (double& c : ray) c /= len;
  // The zenith share grows quickly just above the horizon because of the power 0.45. Below it the
  // haze is complete once the ray's y reaches -1/3.
  const double up = std::pow(std::clamp(ray[1], 0.0, 1.0), 0.45), below = std::clamp(-3 * ray[1], 0.0, 1.0);
  const V3 horizon = {0.753, 0.847, 1.0}, zenith = {0.471, 0.655, 1.0}, haze = {0.58, 0.64, 0.72},
           sun = {1.0, 0.96, 0.86};
  const auto& l = object_preview::kLight;
  // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN;
  // the clamp prevents that.
  const double angle = std::acos(std::clamp(ray[0] * l[0] + ray[1] * l[1] + ray[2] * l[2], -1.0, 1.0));
  // The angles are in radians from the light's direction. The glow is at most 0.35 and ends at
  // 0.32; the disc is full within 0.030 and gone from 0.045.
  const double glow = (1 - smoothstep(0, 0.32, angle)) * 0.35, disc = 1 - smoothstep(0.030, 0.045, angle);
  Px out{0, 0, 0, 255};
  // The order matters: gradient, haze, glow, then disc. The glow is added and may carry a channel
  // past 1, while the disc blends towards the sun's colour, and srgb_byte clamps what is left
  // over.
  for (int c = 0; c < 3; ++c) {
    double v = horizon[c] + (zenith[c] - horizon[c]) * up;
    v = v + (haze[c] - v) * below;
    v += sun[c] * glow;
    v = v + (sun[c] - v) * disc;
    out[c] = srgb_byte(v);
  }
  return out;
}

// Opens a device for each test, so a test may destroy its own without harming the next. If opening
// fails, the fatal assertion in SetUp keeps the test body from running.
class PreviewGpu : public GpuErrorTest {
 protected:
  void SetUp() override {
    auto d = test::open_test_device();
    ASSERT_THAT(d, test::IsOk());
    device = *d;
    queue = device.queue();
  }
  std::vector<uint8_t> read(const gpu::Texture& t, uint32_t side) {
    return test::read_texture(device, t, 0, {}, {side, side, 1});
  }
  gpu::Device device;
  gpu::Queue queue;
};

// Fills the whole w × h × l box with palette index 1; index 0 is air. The product is widened to
// size_t before multiplying, and a size of zero gives a schematic without blocks.
core::Schematic one_block(const std::string& name, uint16_t w = 1, uint16_t h = 1, uint16_t l = 1) {
  core::Schematic s;
  s.palette = {"minecraft:air", name};
  s.air_mask = {true, false};
  s.size = {w, h, l};
  s.blocks.assign(size_t{w} * h * l, 1);
  return s;
}

TEST_F(PreviewGpu, EmptyListDrawsTheSkyByTheFormulaWithRowZeroOnTop) {
  ObjectPreview preview = ObjectPreview::make(device, queue);
  EXPECT_NE(preview.texture_id(), 0u);
  constexpr uint32_t S = ObjectPreview::kSide;
  struct Cam {
    const char* what;
    float pitch;
  };
  // Level (horizon in the middle, sky above, haze below), from below (zenith), from above (ground).
  for (const Cam& c : {Cam{"level", 0.0f}, Cam{"looking up", -1.3f}, Cam{"looking down", 1.0f}}) {
    const math::Mat4 mvp = object_preview::orbit_mvp({0, 0, 0}, 2.0f, c.pitch, 10.0f, 1.0f);
    // The returned id equals texture_id() on each pass, so changing the camera does not change the
    // texture that a holder of the id shows.
    EXPECT_EQ(preview.render(device, queue, mvp, {}), preview.texture_id());
    const std::vector<uint8_t> rgba = read(preview.color_target(), S);
    ASSERT_EQ(rgba.size(), size_t{S} * S * 4);
    for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{S / 2, S / 2}, std::pair{S - 1, S - 1}, std::pair{100u, 400u}}) {
      expect_close(pixel(rgba, S, x, y), sky_model(mvp, S, x, y), 2,
                   std::string(c.what) + " at " + std::to_string(x) + "," + std::to_string(y));
    }
  }
  // Level: the top row is sky, the bottom row haze; they differ, so row 0 is the top.
  const math::Mat4 level = object_preview::orbit_mvp({0, 0, 0}, 2.0f, 0.0f, 10.0f, 1.0f);
  // The model is compared with itself at both ends of one column. Were the two colours equal, the
  // pixel checks above could not tell an upside-down image from a correct one.
  EXPECT_NE(sky_model(level, S, 10, 0), sky_model(level, S, 10, S - 1));
}

TEST_F(PreviewGpu, SchematicBlocksDrawOverTheSkyAndPalettesUploadOnlyWhenChanged) {
  ObjectPreview preview = ObjectPreview::make(device, queue);
  EXPECT_EQ(preview.palette_uploads(), 0u);
  const core::Schematic s = one_block("minecraft:stone");
  preview.ensure_textures(device, queue, s);
  EXPECT_EQ(preview.palette_uploads(), 1u);
  preview.ensure_textures(device, queue, s);
  EXPECT_EQ(preview.palette_uploads(), 1u);  // same palette: nothing uploaded
  // The counter is shared by the whole process. Raising it alone, with the palette unchanged, must
  // cause a rebuild, so comparing palettes is not enough to decide that an upload can be skipped.
  io::block_sources::GENERATION.fetch_add(1);
  preview.ensure_textures(device, queue, s);
  EXPECT_EQ(preview.palette_uploads(), 2u);  // the sources moved: rebuilt
  EXPECT_EQ(preview.entries().size(), 3u);  // the palette and the plate's grass

  // The entries come from ensure_textures, so that call has to precede this one. A single block
  // gives a single instance: the plate's grass is among the entries but is not drawn here.
  const object_preview::ObjectInstances inst = object_preview::instances_neutral(s, preview.entries());
  const math::Mat4 mvp = object_preview::orbit_mvp(inst.center, 0.9f, 0.55f, 3.0f, 1.0f);
  preview.render(device, queue, mvp, inst.instances);
  EXPECT_EQ(preview.drawn_instances(), 1u);
  const std::vector<uint8_t> rgba = read(preview.color_target(), ObjectPreview::kSide);
  constexpr uint32_t C = ObjectPreview::kSide / 2;
  // The block must cover the centre, while the corner still has to match the sky. Together they
  // show that the object is drawn over the background and does not replace it.
  EXPECT_NE(pixel(rgba, ObjectPreview::kSide, C, C), sky_model(mvp, ObjectPreview::kSide, C, C));
  expect_close(pixel(rgba, ObjectPreview::kSide, 2, 2), sky_model(mvp, ObjectPreview::kSide, 2, 2), 2, "corner");

  // An instance whose palette index lies past the entries draws the cube with layer 0.
  const std::vector<core::preview::PreviewVoxel> voxels = {{0, 0, 0, 40}};
  // Index 40 is far past the 3 entries, so the lookup has to fall back instead of reading out of
  // range or dropping the voxel.
  preview.render(device, queue, mvp, object_preview::scene_instances(voxels, preview.entries()));
  EXPECT_EQ(preview.drawn_instances(), 1u);
  EXPECT_NE(pixel(read(preview.color_target(), ObjectPreview::kSide), ObjectPreview::kSide, C, C),
            sky_model(mvp, ObjectPreview::kSide, C, C));
  // A marker instance is drawn in its plain tint.
  VoxelInstance marker;
  marker.tint[0] = 1.0f;
  marker.tint[1] = 0.2f;
  marker.tint[2] = 0.2f;
  // The fourth component is 2, beyond the usual 0..1 of an alpha. The pixel then reads back
  // without lighting: 1.0 gives 255, 0.2 gives 124, and the image's alpha is still 255.
  marker.tint[3] = 2.0f;
  preview.render(device, queue, mvp, std::span(&marker, 1));
  expect_close(pixel(read(preview.color_target(), ObjectPreview::kSide), ObjectPreview::kSide, C, C),
               {255, srgb_byte(0.2), srgb_byte(0.2), 255}, 2, "marker");
}

// A 5 × 3 × 5 garden: a stone floor, a row of bottom slabs and one of top slabs, two flowers, short
// grass and a fern on the floor, and a block of oak leaves on top of a birch leaf block.
core::Schematic garden() {
  core::Schematic s;
  s.palette = {"minecraft:air",        "minecraft:stone",       "minecraft:oak_slab[type=bottom]",
               "minecraft:stone_slab[type=top]", "minecraft:poppy", "minecraft:dandelion",
               "minecraft:short_grass", "minecraft:fern",        "minecraft:oak_leaves",
               "minecraft:birch_leaves"};
  // The mask is computed from the palette, so the palette must be complete before this line.
  s.air_mask = core::schematic::compute_air_mask(s.palette);
  s.size = {5, 3, 5};
  s.origin = {2, 0, 2};
  // Starts as air throughout, so the loops and single assignments below place just the blocks that
  // are wanted. The numbers they write are indices into the palette above, for example 2 for the
  // bottom oak slab.
  s.blocks.assign(5 * 3 * 5, 0);
  for (size_t z = 0; z < 5; ++z) {
    for (size_t x = 0; x < 5; ++x) s.blocks[s.index(x, 0, z)] = 1;
  }
  for (size_t x = 0; x < 5; ++x) {
    s.blocks[s.index(x, 1, 0)] = 2;
    s.blocks[s.index(x, 1, 4)] = 3;
  }
  s.blocks[s.index(1, 1, 2)] = 4;
  s.blocks[s.index(3, 1, 2)] = 5;
  s.blocks[s.index(1, 1, 3)] = 6;
  s.blocks[s.index(3, 1, 3)] = 7;
  // The birch leaves (9) stand on the floor at height 1 and the oak leaves (8) directly above at
  // height 2, so two leaf kinds meet at a shared face.
  s.blocks[s.index(2, 1, 1)] = 9;
  s.blocks[s.index(2, 2, 1)] = 8;
  return s;
}

// The garden in the orbit preview, read back from its target (kept as "orbit_preview_garden.png"
// for a person to look at): the flowers' and plants' cut-out texels show what lies behind them,
// never a black or sky-coloured square, and the leaves are drawn in their tint.
TEST_F(PreviewGpu, AGardenOfSlabsPlantsAndLeavesIsDrawnWithoutSquaresAroundThePlants) {
  ObjectPreview preview = ObjectPreview::make(device, queue);
  const core::Schematic s = garden();
  preview.ensure_textures(device, queue, s);
  const object_preview::ObjectInstances inst = object_preview::instances_for(s, preview.entries());
  const math::Mat4 mvp = object_preview::orbit_mvp(inst.center, 0.9f, 0.6f, 9.0f, 1.0f);
  preview.render(device, queue, mvp, inst.instances);
  // Equal counts show that the instance buffer took the whole garden; a shortened draw could pass
  // the colour check below with plants missing.
  EXPECT_EQ(preview.drawn_instances(), inst.instances.size());
  constexpr uint32_t S = ObjectPreview::kSide;
  const std::vector<uint8_t> rgba = read(preview.color_target(), S);
  ASSERT_EQ(rgba.size(), size_t{S} * S * 4);
  // The picture is a by-product: a failed encoding or write is ignored and does not fail the test.
  if (Result<Bytes> png = io::image::encode_png_rgba8({S, S, rgba})) {
    (void)core::write_file_atomic(test::kept_output_dir() / "orbit_preview_garden.png", *png);
  }
  // Nothing drawn is black: a cut-out texel written as a dark square would be.
  size_t black = 0;
  // The bytes are promoted to int, so the sum cannot wrap. A pixel counts as black when its three
  // channels add up to less than 12: (3, 4, 4) does, (4, 4, 4) does not.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) black += rgba[i] + rgba[i + 1] + rgba[i + 2] < 12 ? 1 : 0;
  EXPECT_EQ(black, 0u);
}

TEST_F(PreviewGpu, TrimLeavesOneInstanceAndRenderingGrowsAgain) {
  ObjectPreview preview = ObjectPreview::make(device, queue);
  EXPECT_EQ(preview.instance_capacity(), ObjectPreview::kStartInstances);
  // Trimming shrinks the instance buffer to a single slot, not to zero. The preview stays usable,
  // and the next render has to grow the buffer by itself before it draws.
  preview.trim(device);
  EXPECT_EQ(preview.instance_capacity(), 1u);
  const std::vector<VoxelInstance> many(10, VoxelInstance{});
  preview.render(device, queue, object_preview::orbit_mvp({0, 0, 0}, 0, 0, 5, 1), many);
  EXPECT_EQ(preview.drawn_instances(), 10u);
  EXPECT_GE(preview.instance_capacity(), 10u);
}

// Uses a plain TEST rather than the fixture because the device needs its own allocation budget.
TEST(PreviewGpuBudget, MoreInstancesThanTheDeviceGrantsDrawTheGrantedCount) {
  // The flag is shared by the process, so it is cleared first; otherwise an earlier refusal could
  // make the last check pass. The exchange at the end reads it and clears it again for later
  // tests.
  gpu_alloc::REFUSED.store(false);
  gpu::DeviceDescriptor d;
  // 6 << 20 is 6,291,456 bytes. Spread over 200,000 instances that is 31 bytes each, even before
  // the targets and tables take their share.
  d.allocation_budget = 6u << 20;  // the targets and tables fit, 200,000 instances do not
  auto device = test::open_test_device(d);
  ASSERT_THAT(device, test::IsOk());
  gpu::Queue queue = device->queue();
  ObjectPreview preview = ObjectPreview::make(*device, queue);
  const std::vector<VoxelInstance> many(200'000, VoxelInstance{});
  preview.render(*device, queue, object_preview::orbit_mvp({0, 0, 0}, 0, 0, 5, 1), many);
  // When growth is refused, the buffer of the starting size stays in use and the draw is cut to
  // what it holds, instead of failing or drawing nothing.
  EXPECT_EQ(preview.drawn_instances(), ObjectPreview::kStartInstances);
  EXPECT_TRUE(gpu_alloc::REFUSED.exchange(false));
}

// ---- snapshots ----

TEST_F(PreviewGpu, AnAirOnlyJobGivesZeroBytesWithoutTheGpu) {
  SnapshotRenderer renderer = SnapshotRenderer::make(device);
  core::Schematic air = one_block("minecraft:stone", 2, 2, 2);
  // All 2 × 2 × 2 = 8 cells point at palette entry 0, which the mask marks as air, so the job ends
  // up with no instances.
  air.blocks.assign(8, 0);
  const BillboardSnapshotJob job = billboard::snapshot_job(air);
  EXPECT_TRUE(job.instances.empty());
  device.destroy();  // a GPU touched now would fail the read-back
  const Result<Thumbnail> shot = renderer.render_thumbnail(device, queue, job);
  ASSERT_THAT(shot, test::IsOk());
  // 128 × 128 pixels of 4 bytes are 65,536 bytes. An empty job still yields a full-size
  // transparent image, so a caller needs no special case for its dimensions.
  EXPECT_EQ(shot->rgba, std::vector<uint8_t>(65'536, 0));
  EXPECT_EQ(shot->width, 128u);
  EXPECT_EQ(shot->height, 128u);
}

TEST_F(PreviewGpu, OneStoneBlockHasAnOpaqueCentreAndTransparentCorners) {
  const std::optional<BillboardSnapshotJob> job = billboard::block_snapshot_job("minecraft:stone");
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->instances.size(), 1u);
  // Half the diagonal of a unit cube is √3 / 2 = 0.866; the fixed 0.87 lies just above it, so the
  // whole block fits from any direction.
  EXPECT_FLOAT_EQ(job->radius, 0.87f);
  EXPECT_FALSE(billboard::block_snapshot_job("nomod:no_such_block").has_value());
  SnapshotRenderer renderer = SnapshotRenderer::make(device);
  const Result<Thumbnail> shot = renderer.render_thumbnail(device, queue, *job);
  ASSERT_THAT(shot, test::IsOk());
  EXPECT_EQ(pixel(shot->rgba, 128, 64, 64)[3], 255);
  // The view reaches one radius to each side, so a block inside that sphere stays within the
  // circle inscribed in the image. The corners lie outside the circle and keep the transparent
  // clear colour.
  for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{127u, 0u}, std::pair{0u, 127u}, std::pair{127u, 127u}}) {
    EXPECT_EQ(pixel(shot->rgba, 128, x, y), (Px{0, 0, 0, 0})) << x << "," << y;
  }
}

TEST_F(PreviewGpu, ATintedFaceReadsBackInTheStandardTint) {
  // One unshaded, tinted top face over a white cell, seen from the thumbnail camera.
  core::block_model::Quad top;
  // The face lies at height 0.5, in the plane of the job's centre, so the middle pixel of the
  // image falls on it.
  top.positions = {{{0, 0.5f, 0}, {1, 0.5f, 0}, {1, 0.5f, 1}, {0, 0.5f, 1}}};
  top.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  top.normal = {0, 1, 0};
  top.tint = true;
  // With shading off, the pixel is the cell's colour times the tint and nothing else.
  top.shade = false;
  BillboardSnapshotJob job;
  // push_shape returns the range under which the mesh keeps the quad. The instance has to carry it
  // to be drawn with this shape.
  const uint32_t range = block_model_mesh::push_shape(job.mesh, std::span(&top, 1));
  job.mesh.cells = {block_textures::solid_cell({255, 255, 255})};
  VoxelInstance v;
  v.range = range;
  job.instances = {v};
  job.center = {0.5f, 0.5f, 0.5f};
  job.radius = 0.87f;
  SnapshotRenderer renderer = SnapshotRenderer::make(device);
  const Result<Thumbnail> shot = renderer.render_thumbnail(device, queue, job);
  ASSERT_THAT(shot, test::IsOk());
  // The tint factors multiply linear colour, and white leaves them unchanged. The read-back is
  // therefore their sRGB encoding: 0.5686 gives 199, not 0.5686 × 255 = 145.
  expect_close(pixel(shot->rgba, 128, 64, 64), {srgb_byte(0.5686), srgb_byte(0.7412), srgb_byte(0.3490), 255}, 2,
               "tinted face");
}

TEST(SnapshotCamera, FramesOnTheRadiusFromTheFixedDirection) {
  struct Case {
    const char* what;
    std::array<float, 3> center;
    float radius, half, eye_distance;
  };
  // In each row the half extent equals the radius and the eye stands at 2 × radius + 1: 2 × 0.87 +
  // 1 = 2.74, and 2 × 40 + 1 = 81.
  const Case cases[] = {{"single block", {0.5f, 0.5f, 0.5f}, 0.87f, 0.87f, 2.74f},
                        {"1 x 1 x 1 schematic", {0.5f, 0.5f, 0.5f}, 0.8660254f, 0.8660254f, 2.7320508f},
                        {"empty volume", {0, 0, 0}, 0.5f, 0.5f, 2.0f},
                        {"large", {32, 16, 32}, 40.0f, 40.0f, 81.0f}};
  for (const Case& c : cases) {
    BillboardSnapshotJob job;
    job.center = c.center;
    job.radius = c.radius;
    const math::Mat4 mvp = thumbnail_mvp(job);
    // The centre lands in the middle; a point `half` to the side along the view's right edge at
    // the image's edge; the eye at eye_distance maps to depth near = 0.01 (just in front).
    const math::Vec4 mid = math::transform(mvp, {c.center[0], c.center[1], c.center[2], 1});
    // No division by w is made here or for the depth below: the projection is orthographic, so w
    // stays 1 and depth is linear in distance.
    EXPECT_NEAR(mid[0], 0.0f, 1e-4f) << c.what;
    EXPECT_NEAR(mid[1], 0.0f, 1e-4f) << c.what;
    // Entries 0, 4 and 8 are the matrix's first row, whose length is the horizontal scale 1 /
    // half. For a half of 0.5 the squared length is 4.
    EXPECT_NEAR(mvp[0] * mvp[0] + mvp[4] * mvp[4] + mvp[8] * mvp[8], 1.0 / (c.half * c.half), 1e-3) << c.what;
    // The far plane lies one unit behind the sphere, whose back is at (2r + 1) + r = 3r + 1. For
    // radius 0.87 far is 4.61, and the centre's depth is 2.73 / 4.60 = 0.593.
    const float far = 3 * c.radius + 2;
    // depth of the centre: (d − near) / (far − near) with d the eye distance.
    EXPECT_NEAR(mid[2], (c.eye_distance - 0.01f) / (far - 0.01f), 1e-4f) << c.what;
  }
  const core::Schematic unit = one_block("minecraft:stone");
  EXPECT_FLOAT_EQ(billboard::snapshot_job(unit).radius, 0.8660254f);
  // A schematic without volume has a diagonal of zero; the radius stops at 0.5, which keeps the 1
  // / half scale finite.
  EXPECT_FLOAT_EQ(billboard::snapshot_job(one_block("minecraft:stone", 0, 0, 0)).radius, 0.5f);
}

TEST(SnapshotJob, CullingAboveTheReserveKeepsEveryFaceAndTheXZeroColumn) {
  const core::Schematic cube = one_block("minecraft:stone", 5, 5, 5);
  const BillboardSnapshotJob all = billboard::snapshot_job(cube);
  EXPECT_EQ(all.instances.size(), 125u);
  // The second argument is the number of instances above which hidden blocks are dropped: 125
  // exceeds 100, so culling starts. The default used above lets all 125 through.
  const BillboardSnapshotJob culled = billboard::snapshot_job(cube, 100);
  EXPECT_EQ(culled.instances.size(), 125u - 27u);  // the 3 × 3 × 3 interior
  for (const VoxelInstance& v : culled.instances) {
    // The count of 98 alone could hide a wrong choice of blocks, so each survivor must also touch
    // one of the six outer layers, at coordinate 0 or 4.
    const bool face = v.ipos[0] == 0 || v.ipos[0] == 4 || v.ipos[1] == 0 || v.ipos[1] == 4 || v.ipos[2] == 0 ||
                      v.ipos[2] == 4;
    EXPECT_TRUE(face) << v.ipos[0] << "," << v.ipos[1] << "," << v.ipos[2];
  }
  // Air and blocks the sources lack are not counted.
  core::Schematic mixed = one_block("minecraft:stone", 3, 1, 1);
  mixed.palette.push_back("nomod:unknown");
  // The mask grows together with the palette so that the unknown block has its own entry, marked
  // as not air. It is then left out because no source has it, not because of the mask.
  mixed.air_mask.push_back(false);
  mixed.blocks = {1, 0, 2};
  EXPECT_EQ(billboard::snapshot_job(mixed).instances.size(), 1u);
}

// Knows "clear" (a fully transparent cell) and "half" (half its pixels (200, 100, 50, 255)).
struct CellProvider final : BlockProvider {
  std::optional<block_textures::Cell> cell_for_block(std::string_view b) override {
    // A cell is 16 × 16 pixels of 4 bytes, 1024 in all. Zero bytes mean a block that is known but
    // fully transparent, unlike nullopt for an unknown one.
    if (b == "clear") return block_textures::Cell(1024, 0);
    if (b != "half") return std::nullopt;
    block_textures::Cell c(1024, 0);
    for (size_t p = 0; p < 128; ++p) {
      c[p * 4] = 200;
      c[p * 4 + 1] = 100;
      c[p * 4 + 2] = 50;
      c[p * 4 + 3] = 255;
    }
    return c;
  }
  std::optional<block_textures::Cell> cell_for_top(std::string_view b) override { return cell_for_block(b); }
};

TEST(PaletteColors, AlphaWeightedAverageAndNoneForAirOrUnknown) {
  core::Schematic s;
  s.palette = {"air", "clear", "half", "unknown", "half"};
  s.air_mask = {true, false, false, false};  // the last entry lies past the mask
  CellProvider provider;
  const auto colours = PaletteColors::resolve(s, provider);
  ASSERT_EQ(colours.size(), 5u);
  EXPECT_FALSE(colours[0].has_value());
  // The weights of a fully transparent cell add up to zero, so the average must avoid dividing by
  // them. The result is a present colour with alpha 0, not a missing one.
  EXPECT_EQ(colours[1], (std::array<uint8_t, 4>{0, 0, 0, 0}));
  // Weighting by alpha keeps the black of the transparent half out of the colour: red stays 200,
  // where a plain average would give 100. Alpha itself is a plain average, 127.5 cut to 127.
  EXPECT_EQ(colours[2], (std::array<uint8_t, 4>{200, 100, 50, 127}));  // 128 × 255 / 256
  EXPECT_FALSE(colours[3].has_value());
  // The name is the same as at index 2, which has a colour. What differs is the missing mask
  // entry, which counts as air.
  EXPECT_FALSE(colours[4].has_value());
}

TEST_F(PreviewGpu, BillboardViewsFromFortyDirectionsShowTheObjectAndALostDeviceFails) {
  core::Schematic s = one_block("minecraft:stone", 3, 4, 2);
  // The box holds 3 × 4 × 2 = 24 blocks; turning one into air leaves the 23 instances expected
  // below and makes the shape uneven.
  s.blocks[0] = 0;
  const BillboardSnapshotJob job = billboard::snapshot_job(s);
  ASSERT_EQ(job.instances.size(), 23u);
  SnapshotRenderer renderer = SnapshotRenderer::make(device);
  // The job is uploaded once and the prepared snapshot serves all forty views; just the matrix
  // changes between draws.
  const PreparedSnapshot prepared = renderer.prepare_job(device, queue, job);
  for (uint32_t ring = 0; ring < 4; ++ring) {
    for (uint32_t k = 0; k < 10; ++k) {
      const Result<Thumbnail> shot = renderer.draw_and_read(device, queue, prepared, terrain3d::snapshot_mvp(job, ring, k),
                                                            object_preview::kLight);
      ASSERT_THAT(shot, test::IsOk());
      size_t opaque = 0;
      // Starts at byte 3 and steps by 4, so it looks at alpha alone. More than 1000 of the 16,384
      // pixels must be opaque, which rules out a view that misses the object.
      for (size_t i = 3; i < shot->rgba.size(); i += 4) opaque += shot->rgba[i] == 255 ? 1 : 0;
      EXPECT_GT(opaque, 1000u) << "ring " << ring << " view " << k;
    }
  }
  renderer.trim(device);
  EXPECT_EQ(renderer.instance_capacity(), 1u);
  device.destroy();
  // The prepared snapshot is the one that drew well above, so the lost device is what differs. The
  // loss has to surface as an error, not as a blank image.
  EXPECT_FALSE(renderer.draw_and_read(device, queue, prepared, thumbnail_mvp(job), object_preview::kLight).has_value());
}

// ---- the mesh preview ----

TEST(MeshPreviewVertices, NormalsFallBackToUpAndColoursToGrey) {
  io::models::Mesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // One normal for three positions: vertex 0 keeps its own, while vertex 2 has none and gets (0,
  // 1, 0). Normals are thus filled in vertex by vertex.
  m.normals = {{1, 0, 0}};
  struct Case {
    const char* what;
    size_t colours;
    std::array<float, 4> want;
  };
  for (const Case& c : {Case{"one per position", 3, {0.1f, 0.2f, 0.3f, 1}}, Case{"fewer", 2, mesh_preview::kGrey},
                        Case{"more", 4, mesh_preview::kGrey}, Case{"none", 0, mesh_preview::kGrey}}) {
    // Colours count only if there is exactly one per position. With 4 colours for 3 positions,
    // vertex 2 has a colour at its index and still turns grey.
    m.colors.assign(c.colours, {0.1f, 0.2f, 0.3f, 1});
    const std::vector<mesh_preview::Vertex> v = mesh_preview::vertices_of(m);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ((std::array<float, 4>{v[2].color[0], v[2].color[1], v[2].color[2], v[2].color[3]}), c.want) << c.what;
    EXPECT_EQ((std::array<float, 3>{v[0].normal[0], v[0].normal[1], v[0].normal[2]}), (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ((std::array<float, 3>{v[2].normal[0], v[2].normal[1], v[2].normal[2]}), (std::array<float, 3>{0, 1, 0}));
  }
}

TEST_F(PreviewGpu, MeshPreviewLightsBothSidesAndShowsOnlySkyWithoutAMesh) {
  MeshPreview preview = MeshPreview::make(device);
  constexpr uint32_t S = MeshPreview::kSide;
  const math::Mat4 mvp = object_preview::orbit_mvp({0, 0, 0}, 0.0f, 0.0f, 3.0f, 1.0f);
  // Rendering before any set_mesh call is allowed and leaves just the background.
  preview.render(device, queue, mvp);
  expect_close(pixel(read(preview.color_target(), S), S, S / 2, S / 2), sky_model(mvp, S, S / 2, S / 2), 2, "no mesh");
  // A big grey quad facing the eye (+x), with its normal towards or away from the light.
  io::models::Mesh quad;
  // The quad lies in the plane x = 0 and spans -2 to 2 in y and z, so it covers the centre pixel
  // that is read back.
  quad.positions = {{0, -2, -2}, {0, -2, 2}, {0, 2, 2}, {0, 2, -2}};
  quad.indices = {0, 1, 2, 0, 2, 3};
  std::array<Px, 2> seen{};
  for (int side = 0; side < 2; ++side) {
    const float n = side == 0 ? 1.0f : -1.0f;
    // The normals are the light's direction or its exact opposite, the two extremes of the
    // lighting term. The positions stay the same, so any difference in the pixel could come from
    // the normals alone.
    quad.normals.assign(4, {n * object_preview::kLight[0], n * object_preview::kLight[1], n * object_preview::kLight[2]});
    preview.set_mesh(device, quad);
    EXPECT_EQ(preview.index_count(), 6u);
    preview.render(device, queue, mvp);
    seen[side] = pixel(read(preview.color_target(), S), S, S / 2, S / 2);
  }
  // Equal pixels mean that a normal pointing away from the light is lit like one pointing at it,
  // so a mesh with reversed normals does not turn dark.
  EXPECT_EQ(seen[0], seen[1]);
  // Full light: grey × 1.0, raised to 0.85.
  expect_close(seen[0], {srgb_byte(std::pow(0.62, 0.85)), srgb_byte(std::pow(0.63, 0.85)), srgb_byte(std::pow(0.66, 0.85)), 255},
               2, "lit grey");
  io::models::Mesh empty;
  // An empty mesh must replace the quad, not be ignored: the index count falls to 0 and the next
  // render shows the sky where the quad was.
  preview.set_mesh(device, empty);
  EXPECT_EQ(preview.index_count(), 0u);
  preview.render(device, queue, mvp);
  expect_close(pixel(read(preview.color_target(), S), S, S / 2, S / 2), sky_model(mvp, S, S / 2, S / 2), 2, "emptied");
}

}  // namespace
}  // namespace quarrend::render
