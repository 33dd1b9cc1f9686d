/*
 * Checks how billboard pictures become layers of texture arrays, first on plain byte buffers and
 * camera matrices, then on a GPU device. Where splitting matters, the device is opened with a
 * chosen layer limit, so a few images already spill into further arrays. Test images are one flat
 * colour each, so a layer picked wrongly shows up as a wrong colour. The draw tests depend on an
 * order: fill Shared and its atlas, add a frame for a view, call prepare() for that view, then
 * render_offscreen() and compare single pixels.
 */
#include "render/terrain/thumbnail_arrays.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "render/gpu/gpu_state_fixture.hpp"
#include "render/terrain/terrain_gpu.hpp"
#include "support/gpu_device.hpp"
#include "support/result_matchers.hpp"
#include "support/small_map.hpp"
#include "support/terrain_frames.hpp"

namespace quarrend::render {
namespace {

using gpu::TextureFormat;
using terrain3d::kThumbSide;
using terrain3d::TerrainGpu;
using Px = std::array<uint8_t, 4>;
using test::add_frame, test::one_page;

// The buffer is tightly packed RGBA, so 2 × 2 gives 16 bytes and the stated size always matches
// the data; a test that wants a mismatch cuts rgba afterwards.
BillboardImage solid(uint32_t w, uint32_t h, Px colour) {
  BillboardImage image{{}, w, h};
  for (uint32_t i = 0; i < w * h; ++i) image.rgba.insert(image.rgba.end(), colour.begin(), colour.end());
  return image;
}

// The row length is kThumbSide because this reads resampled output, whatever the size of the
// source image was.
Px texel(const std::vector<uint8_t>& rgba, uint32_t c, uint32_t r) { return test::pixel(rgba, kThumbSide, c, r); }

TEST(ResampleThumbnail, NearestSourceTexelAndTransparentPastAShortBuffer) {
  // 256 × 256 with each pixel naming its own column and row (mod 256): target (c, r) reads (2c, 2r).
  BillboardImage big{{}, 256, 256};
  // Rows are the outer loop because the buffer is row-major: pixel (254, 10) starts at byte (10 ×
  // 256 + 254) × 4 = 11256, and target texel (127, 5) must find it there.
  for (uint32_t r = 0; r < 256; ++r) {
    for (uint32_t c = 0; c < 256; ++c) big.rgba.insert(big.rgba.end(), {uint8_t(c), uint8_t(r), 7, 255});
  }
  struct Case {
    BillboardImage image;
    uint32_t c, r;
    Px want;
  };
  BillboardImage half = solid(2, 2, {9, 8, 7, 255});
  // Width and height still say 2 × 2 while 8 of the 16 bytes are gone. Target row 63 maps to
  // source row 63 × 2 / 128 = 0, which exists; row 64 maps to row 1, whose bytes are missing, so
  // the texel must come out transparent instead of being read past the end.
  half.rgba.resize(8);  // the top row only
  const Case cases[] = {
      {big, 0, 0, {0, 0, 7, 255}},
      {big, 127, 5, {254, 10, 7, 255}},
      {solid(1, 1, {1, 2, 3, 4}), 127, 127, {1, 2, 3, 4}},
      {solid(3, 1, {5, 5, 5, 5}), 100, 90, {5, 5, 5, 5}},
      {half, 10, 63, {9, 8, 7, 255}},
      {half, 10, 64, {0, 0, 0, 0}},
      {BillboardImage{{}, 128, 128}, 3, 3, {0, 0, 0, 0}},
      {BillboardImage{{1, 2, 3, 4}, 0, 0}, 50, 50, {1, 2, 3, 4}},  // a zero size counts as 1
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> out = terrain3d::resample_thumbnail(c.image);
    ASSERT_EQ(out.size(), size_t{kThumbSide} * kThumbSide * 4);
    EXPECT_EQ(texel(out, c.c, c.r), c.want) << c.image.width << "x" << c.image.height << " at " << c.c << "," << c.r;
  }
}

TEST(SnapshotCamera, LooksAtTheCentreFromTheViewsDirection) {
  BillboardSnapshotJob job;
  // The centre is away from the origin on all three axes, so a matrix that left out the
  // translation would fail the checks below.
  job.center = {2.0f, 3.0f, 4.0f};
  job.radius = 1.5f;
  // The centre lands in the middle of the image; a point towards the eye of ring 0, azimuth 0
  // (the +x side, slightly above) is nearer than the centre.
  const math::Mat4 m = terrain3d::snapshot_mvp(job, 0, 0);
  // The coordinates are compared without dividing by w, which fits a parallel projection, where w
  // stays 1.
  const math::Vec4 centre = math::transform(m, {2.0f, 3.0f, 4.0f, 1.0f});
  EXPECT_NEAR(centre[0], 0.0f, 1e-5f);
  EXPECT_NEAR(centre[1], 0.0f, 1e-5f);
  // Ring 0 looks down from an elevation of π/16. Since cos² + sin² = 1, the point built from it
  // lies 1 unit from the centre, within the radius of 1.5, so it has to stay inside the depth
  // range.
  const double e = std::numbers::pi / 16;
  const math::Vec4 near = math::transform(
      m, {2.0f + static_cast<float>(std::cos(e)), 3.0f + static_cast<float>(std::sin(e)), 4.0f, 1.0f});
  EXPECT_LT(near[2], centre[2]);
  EXPECT_GT(near[2], 0.0f) << "inside the depth range";
  // Half-extent max(r, 0.5): a point r to the right of the centre as seen from ring 3, azimuth 5
  // sits on the image's edge.
  const math::Mat4 side = terrain3d::snapshot_mvp(job, 3, 5);
  // The point is at z = 2.5, 1.5 from the centre, and the half-extent is max(1.5, 0.5) = 1.5,
  // giving |x| = 1.
  const math::Vec4 edge = math::transform(side, {2.0f, 3.0f, 4.0f - 1.5f, 1.0f});  // azimuth π: right is −z
  EXPECT_NEAR(std::abs(edge[0]), 1.0f, 1e-4f);
}

// Adds nothing to its base and only names the suite. The name equals that of
// terrain3d::ThumbnailArrays, so the tests must write that type with its namespace.
class ThumbnailArrays : public GpuErrorTest {};

TEST_F(ThumbnailArrays, ImagesPastTheLayerLimitGoToFurtherArraysInOrder) {
  struct Case {
    uint32_t limit, images;
    std::vector<uint32_t> layers;  // per array
    uint64_t stored;
  };
  // Two rows are edge cases: no images still give one array with one blank layer and stored = 0,
  // and ten images at limit 1 stop at eight arrays, so the last two are dropped and stored is 8.
  const Case cases[] = {
      {2, 5, {2, 2, 1}, 5}, {64, 81, {64, 17}, 81}, {2048, 3, {3}, 3}, {4, 0, {1}, 0}, {1, 10, {1, 1, 1, 1, 1, 1, 1, 1}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.images) + " images, limit " + std::to_string(c.limit));
    // The limit is fixed when a device is opened, so each case opens its own.
    gpu::DeviceDescriptor d;
    d.max_texture_array_layers = c.limit;
    auto device = test::open_test_device(d);
    ASSERT_THAT(device, test::IsOk());
    std::vector<BillboardImage> images;
    // Red carries the image number; the largest count is 81, so the number fits a byte and stays
    // unique.
    for (uint32_t i = 0; i < c.images; ++i) images.push_back(solid(1, 1, {uint8_t(i), 1, 2, 255}));
    gpu::Queue queue = device->queue();
    const terrain3d::ThumbnailArrays arrays =
        terrain3d::build_thumbnail_arrays(*device, queue, device->limits().max_texture_array_layers, "billboard_thumbs", images);
    // Has to stop the test on a mismatch, since the loop below indexes textures by the expected
    // count.
    ASSERT_EQ(arrays.textures.size(), c.layers.size());
    EXPECT_EQ(arrays.views.size(), c.layers.size());
    EXPECT_EQ(arrays.stored, c.stored);
    for (size_t k = 0; k < c.layers.size(); ++k) {
      const gpu::Texture& tex = arrays.textures[k];
      ASSERT_EQ(tex.size().depth_or_array_layers, c.layers[k]) << "array " << k;
      EXPECT_EQ(tex.size().width, kThumbSide);
      // The last layer of each array holds image k × per_array + layers − 1, or is blank.
      const uint32_t last = c.layers[k] - 1;
      // With limit 2 and five images, array 2 has one layer: 2 × 2 + 0 = 4, the fifth image. With
      // no images the result is 0, which is not below the count, so a blank texel is expected.
      const uint64_t image = k * arrays.per_array + last;
      const Px want = image < c.images ? Px{uint8_t(image), 1, 2, 255} : Px{0, 0, 0, 0};
      const std::vector<uint8_t> got = test::read_texture(*device, tex, 0, {64, 64, last}, {1, 1, 1});
      EXPECT_EQ((Px{got[0], got[1], got[2], got[3]}), want) << "array " << k;
    }
  }
}

// Jobs made by resize() have no mesh, yet each still fills its 40 places: 2 × 40 + 1 = 81.
// Dropping them would shift the marker and the image numbers held by instances.
TEST(BillboardImages, MeshlessJobsTakeFortyBlankImagesAndTheMarkerComesLast) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  gpu::Queue queue = device->queue();
  SnapshotRenderer snapshots = SnapshotRenderer::make(*device);
  BillboardAtlas atlas;
  atlas.snapshot_jobs.resize(2);
  atlas.marker_image = solid(2, 2, {200, 10, 10, 255});
  const std::vector<BillboardImage> images = terrain3d::billboard_images(*device, queue, snapshots, atlas);
  ASSERT_EQ(images.size(), 81u);
  for (size_t i = 0; i < 80; ++i) {
    // Compared after resampling, so a blank image passes whether it holds zero bytes or no bytes
    // at all.
    ASSERT_EQ(terrain3d::resample_thumbnail(images[i]), std::vector<uint8_t>(size_t{kThumbSide} * kThumbSide * 4, 0)) << i;
  }
  EXPECT_EQ(images[80], *atlas.marker_image);
}

class ThumbnailDraws : public GpuErrorTest {};

TEST_F(ThumbnailDraws, TopImagesSplitOverThreeArraysEachDrawTheirOwnColour) {
  gpu::DeviceDescriptor d;
  d.max_texture_array_layers = 2;
  auto device = test::open_test_device(d);
  ASSERT_THAT(device, test::IsOk());
  const std::array<Px, 5> colours = {Px{250, 0, 0, 255}, Px{0, 250, 0, 255}, Px{0, 0, 250, 255}, Px{250, 250, 0, 255},
                                     Px{0, 250, 250, 255}};
  Shared shared = one_page();
  std::vector<BillboardInstance> top;
  for (uint32_t k = 0; k < 5; ++k) {
    shared.billboard_atlas.atlas.top_images.push_back(solid(4, 4, colours[k]));
    // The second field numbers images across all arrays: with two layers per array, k = 3 is layer
    // 1 of array 1. Boxes 8 wide stand 12 apart, at columns 8, 20, 32, 44 and 56, so none covers
    // another's sample.
    top.push_back({{8.0f + 12.0f * k, 0.0f, 32.0f}, k, {8.0f, 8.0f}});
  }
  shared.billboard_atlas.generation = 1;
  add_frame(shared, kViewColorMap, true, test::whole_map(64, 64), top, {1, 0, 0}, {0, 0, 1});
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  gpu::Queue queue = device->queue();
  t.prepare(*device, queue, shared, kViewColorMap);
  EXPECT_EQ(t.billboard_thumbs_top.textures.size(), 3u);
  EXPECT_EQ(t.billboard_thumbs.textures.size(), 1u) << "no kinds: one blank layer";
  ASSERT_TRUE(t.views.at(kViewColorMap).billboard_group);
  TerrainRenderer r = TerrainRenderer::make(core::TerrainProject::new_flat(64, 64).value());
  auto rgba = r.render_offscreen(t, *device, queue, kViewColorMap, 64, 64, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(rgba, test::IsOk());
  for (uint32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(test::pixel(*rgba, 64, 8 + 12 * k, 32), colours[k]) << "object layer " << k;
  }
}

TEST_F(ThumbnailDraws, TheMarkerAfterTwoKindsInTheSecondArrayShowsTheSpawnImage) {
  gpu::DeviceDescriptor d;
  d.max_texture_array_layers = 64;
  auto device = test::open_test_device(d);
  ASSERT_THAT(device, test::IsOk());
  const Px red = {230, 20, 20, 255};
  Shared shared = one_page();
  shared.billboard_atlas.atlas.snapshot_jobs.resize(2);
  shared.billboard_atlas.atlas.marker_image = solid(2, 4, red);
  shared.billboard_atlas.generation = 1;
  // World x, y straight onto the image; the marker 16 wide and 32 tall standing at (32, 16).
  const math::Mat4 front = {2 / 64.0f, 0, 0, 0, 0, 2 / 64.0f, 0, 0, 0, 0, 0, 0, -1, -1, 0.5f, 1};
  // Image 2 × 40 = 80 is the marker; at 64 layers per array it is layer 16 of the second array.
  // The matrix sends (32, 16) to clip (0, −0.5), so its foot is at row 48 of 64.
  const BillboardInstance marker{{32.0f, 16.0f, 0.0f}, (2 * BILLBOARD_VIEWS) | BILLBOARD_FIXED, {16.0f, 32.0f}};
  const BillboardInstance blank_kind{{8.0f, 8.0f, 0.0f}, BILLBOARD_VIEWS, {8.0f, 8.0f}};
  add_frame(shared, kViewOrbit, false, front, {marker, blank_kind}, {1, 0, 0}, {0, 1, 0});
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  gpu::Queue queue = device->queue();
  t.prepare(*device, queue, shared, kViewOrbit);
  ASSERT_EQ(t.billboard_thumbs.textures.size(), 2u);
  EXPECT_EQ(t.billboard_thumbs.stored, 81u);
  TerrainRenderer r = TerrainRenderer::make(core::TerrainProject::new_flat(64, 64).value());
  auto with = r.render_offscreen(t, *device, queue, kViewOrbit, 64, 64, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(with, test::IsOk());
  // Rows run top first: world y 16 … 48 is rows 16 … 47.
  EXPECT_EQ(test::pixel(*with, 64, 32, 30), red) << "the marker";

  // Without billboards the same pixels show what lies behind: the blank kind drew nothing there.
  add_frame(shared, kViewOrbit, false, front, {}, {1, 0, 0}, {0, 1, 0});
  // The new frame reaches the GPU state only through prepare(), so it runs again before the second
  // render.
  t.prepare(*device, queue, shared, kViewOrbit);
  auto without = r.render_offscreen(t, *device, queue, kViewOrbit, 64, 64, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(without, test::IsOk());
  // The control for the first picture: red at this pixel can come only from the marker.
  EXPECT_NE(test::pixel(*without, 64, 32, 30), red);
  EXPECT_EQ(test::pixel(*with, 64, 8, 56), test::pixel(*without, 64, 8, 56)) << "blank images are discarded";
}

}  // namespace
}  // namespace quarrend::render
