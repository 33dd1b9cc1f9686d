#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "core/image/image.hpp"
#include "io/image/png.hpp"
#include "render/gpu/gpu_state_fixture.hpp"
#include "render/terrain/lod.hpp"
#include "render/terrain/picture_draw.hpp"
#include "render/terrain/terrain_gpu.hpp"
#include "support/gpu_device.hpp"
#include "support/result_matchers.hpp"
#include "support/small_map.hpp"

namespace quarrend::render {
namespace {

using gpu::TextureFormat;
using terrain3d::TerrainGpu;

using test::pixel, test::small_map, test::whole_map;

// Resets around each test what the degrade path changes process-wide.
class TerrainGpuFrame : public GpuErrorTest {
 protected:
  TerrainGpuFrame() {
    terrain3d::set_slot_cap(terrain3d::kUnlimitedSlots);
    terrain3d::set_coarse_drop(0);
    terrain3d::RESET_PENDING = false;
  }
  ~TerrainGpuFrame() override {
    terrain3d::set_slot_cap(terrain3d::kUnlimitedSlots);
    terrain3d::set_coarse_drop(0);
    terrain3d::RESET_PENDING = false;
  }

  // A device whose allocation budget leaves `room` bytes beyond TerrainGpu's own objects.
  static Result<gpu::Device> device_with_room(uint64_t room) {
    auto probe = test::open_test_device();
    if (!probe) return probe;
    const TerrainGpu t = TerrainGpu::make(*probe, TextureFormat::Rgba8Unorm);
    gpu::DeviceDescriptor budget;
    budget.allocation_budget = probe->allocated_bytes() + room;
    return test::open_test_device(budget);
  }

  // Prepares and pumps the colour-map view, sampling pyramid level `lod`, until nothing more is
  // owed (at most 4,096 rounds).
  static void stream(TerrainRenderer& r, const core::TerrainProject& p, TerrainGpu& t, const gpu::Device& device,
                     float lod = 0.0f) {
    gpu::Queue queue = device.queue();
    MapFrameRequest req;
    req.view = kViewColorMap;
    req.view_proj = whole_map(static_cast<float>(p.width), static_cast<float>(p.depth));
    req.lod_2d = lod;
    for (int i = 0; i < 4096; ++i) {
      r.begin_frame();
      const bool more = r.prepare_map(p, req);
      r.pump_gpu(t, device, queue, kViewColorMap);
      if (!more) break;
    }
  }

  // Frames of the colour-map view as a window draws them, the GPU side's upload in one go or
  // beside the frames, until nothing more is owed and no set is being made; `each` after each.
  static void frames_until_settled(TerrainRenderer& r, const core::TerrainProject& p, const MapFrameRequest& req,
                                   TerrainGpu& t, const gpu::Device& device, TerrainGpu::FineSet fine,
                                   const std::function<void()>& each) {
    gpu::Queue queue = device.queue();
    bool more = true;
    for (int frame = 0; frame < 100000 && (more || t.making_pages() || t.making_fine_pages()); ++frame) {
      r.begin_frame();
      more = r.prepare_map(p, req);
      {
        std::lock_guard lock(r.shared->mutex);
        t.prepare(device, queue, r.shared->shared, kViewColorMap, fine);
      }
      if (each) each();
    }
  }
};

// The colour-map export draws a tile's rows a band at a time over its frames: whatever the bands,
// the pixels are those of the one pass, the contours and the map's edge included.
TEST_F(TerrainGpuFrame, AMapViewDrawnInBandsOfRowsIsTheOnePassPicture) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  core::TerrainProject p = small_map();
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, 60.0f + static_cast<float>((i * 7) % 19));
  TerrainRenderer r = TerrainRenderer::make(p);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  stream(r, p, t, *device);
  gpu::Queue queue = device->queue();
  auto whole = r.render_offscreen(t, *device, queue, kViewColorMap, 64, 37, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(whole, test::IsOk());
  for (const uint32_t band : {1u, 5u, 16u, 37u}) {
    SCOPED_TRACE(band);
    auto rows = MapRowsDraw::begin(*device, 64, 37, TextureFormat::Rgba8Unorm);
    ASSERT_THAT(rows, test::IsOk());
    int passes = 0;
    for (; rows->rows_left() > 0; ++passes) rows->draw(t, *device, queue, kViewColorMap, band);
    EXPECT_EQ(passes, static_cast<int>((37 + band - 1) / band));
    auto banded = rows->read(*device, queue);
    ASSERT_THAT(banded, test::IsOk());
    EXPECT_TRUE(*banded == *whole) << "the bands drew another picture";
  }
  r.forget_view(kViewColorMap);
}

TEST_F(TerrainGpuFrame, AMapViewDrawsItsCellsWithRowZeroOnTop) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  const core::TerrainProject p = small_map();
  TerrainRenderer r = TerrainRenderer::make(p);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  stream(r, p, t, *device);
  gpu::Queue queue = device->queue();
  auto rgba = r.render_offscreen(t, *device, queue, kViewColorMap, 64, 32, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(rgba, test::IsOk());
  if (const char* dir = std::getenv("QUARREND_SNAPSHOT_DIR")) {  // a larger picture to look at
    auto big = r.render_offscreen(t, *device, queue, kViewColorMap, 512, 256, TextureFormat::Rgba8Unorm);
    if (big) (void)io::image::write_png_rgba8(std::filesystem::path(dir) / "map_view.png", {512, 256, *big});
  }
  const auto top = pixel(*rgba, 64, 10, 3), bottom = pixel(*rgba, 64, 10, 28), marker = pixel(*rgba, 64, 60, 2);
  EXPECT_EQ(top[3], 255);
  EXPECT_NE(top, bottom) << "two materials";
  EXPECT_NE(marker, top) << "the lone cell near the top right";
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      if (x == 60 && y == 2) continue;
      ASSERT_EQ(pixel(*rgba, 64, x, y), top) << x << "," << y;
    }
  }
  r.forget_view(kViewColorMap);
  r.pump_gpu(t, *device, queue, kViewColorMap);
  EXPECT_TRUE(t.views.empty()) << "a forgotten view loses its GPU state";
}

// Four pages across at height 70, no water, so a page drawn at the textures' empty height 0 would
// stand out as a lower plain with a step (and a contour line) at its edge.
core::TerrainProject four_flat_pages() {
  core::TerrainProject p = core::TerrainProject::new_flat(4096, 1024).value();
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, 70.0f);
  p.water_level = p.min_height;
  p.range_dirty = true;
  return p;
}

bool greyish(const std::array<uint8_t, 4>& c) { return std::abs(c[0] - c[1]) <= 8 && std::abs(c[1] - c[2]) <= 8; }

// The four pages, their renderer and its GPU side, before any frame.
struct FourPages {
  core::TerrainProject p = four_flat_pages();
  TerrainRenderer r = TerrainRenderer::make(p);
  TerrainGpu t;
  gpu::Queue queue;
  // The fewest pages a frame, so that the first frame leaves pages owed.
  explicit FourPages(const gpu::Device& device)
      : t(TerrainGpu::make(device, TextureFormat::Rgba8Unorm)), queue(device.queue()) {
    r.drain_budget = std::chrono::nanoseconds{0};
  }
};

TEST_F(TerrainGpuFrame, AMapViewDrawnBeforeItsPagesArriveShowsThemAsNotLoadedWithoutAnEdge) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  FourPages f(*device);
  const core::TerrainProject& p = f.p;
  TerrainRenderer& r = f.r;
  TerrainGpu& t = f.t;
  gpu::Queue& queue = f.queue;
  MapFrameRequest req;
  req.view = kViewColorMap;
  req.view_proj = whole_map(4096.0f, 1024.0f);
  req.lod_2d = 4.0f;  // 16 cells a pixel below
  req.contour_step = 4.0f;
  r.begin_frame();
  (void)r.prepare_map(p, req);  // two of the four pages arrive
  r.pump_gpu(t, *device, queue, kViewColorMap);
  constexpr uint32_t kW = 256, kH = 64;  // 64 pixels a page
  auto early = r.render_offscreen(t, *device, queue, kViewColorMap, kW, kH, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(early, test::IsOk());
  std::vector<bool> loaded(4);
  for (uint32_t i = 0; i < 4; ++i) loaded[i] = !r.dirty_pages.contains(PageKey{i, 0});
  ASSERT_EQ(std::count(loaded.begin(), loaded.end(), true), 2);
  stream(r, p, t, *device);
  auto settled = r.render_offscreen(t, *device, queue, kViewColorMap, kW, kH, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(settled, test::IsOk());
  const auto ground = pixel(*settled, kW, 32, 32);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) ASSERT_EQ(pixel(*settled, kW, x, y), ground) << "settled " << x << "," << y;
  }
  for (uint32_t page = 0; page < 4; ++page) {
    std::set<std::array<uint8_t, 4>> colours;
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 64 * page; x < 64 * page + 64; ++x) {
        const auto c = pixel(*early, kW, x, y);
        if (loaded[page]) {
          // Its edge next to a page not loaded yet shows no contour line and no slope.
          ASSERT_EQ(c, ground) << "loaded page " << page << " at " << x << "," << y;
        } else {
          ASSERT_NE(c, ground) << "page " << page << " not loaded yet shown as the ground at " << x << "," << y;
          ASSERT_TRUE(greyish(c)) << "page " << page << " at " << x << "," << y;
          colours.insert(c);
        }
      }
    }
    if (!loaded[page]) {
      EXPECT_GE(colours.size(), 2u) << "stripes, not a plain of one colour: page " << page;
    }
  }
}

TEST_F(TerrainGpuFrame, AThreeDViewDrawnBeforeItsPagesArriveDrawsNoGroundForThem) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  FourPages f(*device);
  const core::TerrainProject& p = f.p;
  TerrainRenderer& r = f.r;
  TerrainGpu& t = f.t;
  gpu::Queue& queue = f.queue;
  const Camera3D camera = Camera3D::framing(4096, 1024, static_cast<float>(p.water_level));
  constexpr uint32_t kW = 256, kH = 128;
  auto draw = [&] {
    FrameRequest req;
    req.view_proj = camera.view_proj(2.0f);
    req.eye = camera.eye();
    r.begin_frame();
    const bool more = r.prepare(p, req);
    r.pump_gpu(t, *device, queue, kViewOrbit);
    return more;
  };
  ASSERT_TRUE(draw()) << "pages are still owed after the first frame";
  auto early = r.render_offscreen(t, *device, queue, kViewOrbit, kW, kH, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(early, test::IsOk());
  for (int i = 0; i < 64 && draw(); ++i) {
  }
  auto settled = r.render_offscreen(t, *device, queue, kViewOrbit, kW, kH, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(settled, test::IsOk());
  // Where the early frame differs from the settled one it shows the sky (blue above all), never
  // ground at a height the map does not have.
  int missing = 0;
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const auto e = pixel(*early, kW, x, y), s = pixel(*settled, kW, x, y);
      if (e == s) continue;
      ASSERT_TRUE(e[2] > e[0] && e[2] > e[1]) << "ground drawn for a page not loaded yet at " << x << "," << y;
      missing += !(s[2] > s[0] && s[2] > s[1]);
    }
  }
  EXPECT_GT(missing, 0) << "the early frame leaves out ground the settled one shows";
}

TEST_F(TerrainGpuFrame, AViewNeverPumpedDrawsNothing) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  const core::TerrainProject p = small_map();
  TerrainRenderer r = TerrainRenderer::make(p);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  gpu::Queue queue = device->queue();
  auto rgba = r.render_offscreen(t, *device, queue, kViewColorMap, 8, 8, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(rgba, test::IsOk());
  EXPECT_EQ(*rgba, std::vector<uint8_t>(8 * 8 * 4, 0));
}

TEST_F(TerrainGpuFrame, PageTexturesFollowTheGridAndTheProcessWideCaps) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  struct Case {
    uint64_t width, depth;
    size_t slot_cap;
    uint32_t drop;
    uint32_t fine_layers, coarse_layers, coarse_size, coarse_mips;
  };
  for (const Case& c : {Case{64, 32, 64, 0, 1, 1, 128, 8}, Case{3000, 1024, 64, 0, 3, 3, 128, 8},
                        Case{3000, 1024, 2, 2, 2, 3, 32, 6}}) {
    SCOPED_TRACE(c.width);
    terrain3d::set_slot_cap(c.slot_cap);
    terrain3d::set_coarse_drop(c.drop);
    const core::TerrainProject p = core::TerrainProject::new_flat(c.width, c.depth).value();
    TerrainRenderer r = TerrainRenderer::make(p);
    TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
    MapFrameRequest req;
    req.view = kViewColorMap;
    r.prepare_map(p, req);
    gpu::Queue queue = device->queue();
    r.pump_gpu(t, *device, queue, kViewColorMap);
    ASSERT_TRUE(t.fine_pages[terrain3d::kOverlay] && t.coarse_pages[terrain3d::kSelection]);
    EXPECT_EQ(t.fine_pages[terrain3d::kOverlay]->texture.size().depth_or_array_layers, c.fine_layers);
    EXPECT_EQ(t.fine_pages[terrain3d::kOverlay]->texture.mip_level_count(), 3u);
    const gpu::Texture& coarse = t.coarse_pages[terrain3d::kSelection]->texture;
    EXPECT_EQ(coarse.size().depth_or_array_layers, c.coarse_layers);
    EXPECT_EQ(coarse.size().width, c.coarse_size);
    EXPECT_EQ(coarse.mip_level_count(), c.coarse_mips);
    EXPECT_EQ(t.views.count(kViewColorMap), 1u);
    EXPECT_TRUE(t.views.at(kViewColorMap).terrain_group);
  }
}

// A view from afar reads the coarse pyramid only: the fine set, tens of megabytes that a software
// rasterizer clears byte by byte, is made by the first upload to a fine slot, and the view then
// draws as one whose fine set was there from the start.
TEST_F(TerrainGpuFrame, TheFineSetIsMadeByTheFirstUploadToAFineSlot) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  const core::TerrainProject p = small_map();
  TerrainRenderer r = TerrainRenderer::make(p);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  stream(r, p, t, *device, 4.0f);
  ASSERT_TRUE(t.fine_pages[terrain3d::kOverlay]);
  EXPECT_FALSE(t.fine_made);
  EXPECT_EQ(t.fine_layers, 1u);
  EXPECT_EQ(t.fine_pages[terrain3d::kOverlay]->texture.size().width, 1u) << "a texel in place of the set";
  EXPECT_TRUE(t.views.at(kViewColorMap).terrain_group) << "the view draws from the coarse pyramid meanwhile";

  stream(r, p, t, *device, 0.0f);
  EXPECT_TRUE(t.fine_made);
  EXPECT_EQ(t.fine_pages[terrain3d::kOverlay]->texture.size().width, 1024u);
  EXPECT_EQ(t.fine_pages[terrain3d::kOverlay]->texture.size().depth_or_array_layers, 1u);
  EXPECT_EQ(t.fine_pages[terrain3d::kOverlay]->texture.mip_level_count(), 3u);
  gpu::Queue queue = device->queue();
  auto late = r.render_offscreen(t, *device, queue, kViewColorMap, 64, 32, TextureFormat::Rgba8Unorm);
  TerrainRenderer fresh = TerrainRenderer::make(p);
  TerrainGpu fresh_gpu = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  stream(fresh, p, fresh_gpu, *device, 0.0f);
  auto first = fresh.render_offscreen(fresh_gpu, *device, queue, kViewColorMap, 64, 32, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(late, test::IsOk());
  ASSERT_THAT(first, test::IsOk());
  EXPECT_EQ(*late, *first);
}

// In the window the fine set is made beside the frames: meanwhile the frames go on, the page that
// took a fine slot waits for it (its uploads are not drained, the view keeps asking for frames) and
// is drawn from the coarse pyramid, and the first frame after the set is made takes it: the view
// then draws as one whose fine set was there from the start.
TEST_F(TerrainGpuFrame, AFineSetMadeBesideTheFramesIsTakenByALaterFrameAndDrawsAsOneMadeAtOnce) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  gpu::Queue queue = device->queue();
  // Four pages wide, so that the set (four slots) is one made beside the frames; the view shows the
  // first 64 × 32 cells, the small map's, with its lone cell that only full detail shows.
  core::TerrainProject p = core::TerrainProject::new_flat(4096, 32).value();
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_surface_at(i, i % 4096 < 64 && i / 4096 >= 16 ? 1 : 0);
  p.set_surface_at(60 + 2 * 4096, 2);
  ASSERT_TRUE(terrain3d::fine_set_beside(4));
  MapFrameRequest req;
  req.view = kViewColorMap;
  req.view_proj = whole_map(64.0f, 32.0f);
  // Frames until nothing more is owed, the GPU side's upload in one go or beside the frames.
  auto frames = [&](TerrainRenderer& r, TerrainGpu& t, float lod, TerrainGpu::FineSet fine,
                    const std::function<void()>& each = {}) {
    req.lod_2d = lod;
    frames_until_settled(r, p, req, t, *device, fine, each);
  };
  auto picture = [&](TerrainRenderer& r, const TerrainGpu& t) {
    auto rgba = r.render_offscreen(t, *device, queue, kViewColorMap, 64, 32, TextureFormat::Rgba8Unorm);
    return rgba ? *rgba : std::vector<uint8_t>{};
  };
  // The coarse pyramid's finest level, as a view that never asks for a fine slot draws it.
  TerrainRenderer coarse_r = TerrainRenderer::make(p);
  TerrainGpu coarse_gpu = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  frames(coarse_r, coarse_gpu, static_cast<float>(terrain3d::FINE_MIPS), TerrainGpu::FineSet::Wait);
  const std::vector<uint8_t> coarse = picture(coarse_r, coarse_gpu);
  // The fine set made at once, as a picture drawn in one go waits for it.
  TerrainRenderer at_once_r = TerrainRenderer::make(p);
  TerrainGpu at_once_gpu = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  frames(at_once_r, at_once_gpu, 0.0f, TerrainGpu::FineSet::Wait);
  ASSERT_TRUE(at_once_gpu.fine_made);
  const std::vector<uint8_t> fine = picture(at_once_r, at_once_gpu);
  ASSERT_EQ(fine.size(), size_t{64} * 32 * 4);
  ASSERT_NE(fine, coarse) << "the lone cell shows only at full detail";

  // A set this small can be made by the side thread before the frame that started it looks
  // (the interface thread preempted on a busy machine); it is then taken at once, as it may be,
  // and the frames in between are tried again on new textures.
  std::optional<TerrainRenderer> made_r;
  std::optional<TerrainGpu> made_t;
  int making_frames = 0;
  for (int attempt = 0; attempt < 20 && making_frames == 0; ++attempt) {
    made_r.emplace(TerrainRenderer::make(p));
    made_t.emplace(TerrainGpu::make(*device, TextureFormat::Rgba8Unorm));
    TerrainRenderer& r = *made_r;
    TerrainGpu& t = *made_t;
    frames(r, t, static_cast<float>(terrain3d::FINE_MIPS), TerrainGpu::FineSet::Beside);
    ASSERT_FALSE(t.fine_made);
    making_frames = 0;
    frames(r, t, 0.0f, TerrainGpu::FineSet::Beside, [&] {
      if (!t.making_fine_pages()) return;
      ++making_frames;
      EXPECT_FALSE(t.fine_made);
      EXPECT_EQ(r.shared->shared.fine_state, FineState::Making);
      EXPECT_TRUE(r.fine_owed || making_frames == 1) << "the view asks for frames while the set is made";
      EXPECT_TRUE(r.residency.slot_of(PageKey{0, 0}).has_value()) << "the page took its slot";
      EXPECT_EQ(picture(r, t), coarse) << "drawn from the coarse pyramid meanwhile";
      if (making_frames > 1) {
        EXPECT_TRUE(r.dirty_pages.contains(PageKey{0, 0})) << "its uploads wait for the set";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  EXPECT_GT(making_frames, 0) << "the set was made beside the frames";
  TerrainRenderer& r = *made_r;
  TerrainGpu& t = *made_t;
  ASSERT_TRUE(t.fine_made);
  EXPECT_FALSE(t.making_fine_pages());
  EXPECT_TRUE(t.fine_held.empty());
  EXPECT_EQ(t.fine_pages[terrain3d::kOverlay]->texture.size().depth_or_array_layers, 4u);
  EXPECT_EQ(r.residency.page_table[0], *r.residency.slot_of(PageKey{0, 0})) << "the page reads its fine slot";
  EXPECT_EQ(picture(r, t), fine);
}

// A new grid's coarse sets, when more than a frame clears, are made beside the frames: meanwhile
// the frames go on, the view shows the new map's place as not loaded (the stripes, none of its
// materials) and asks for frames, and no page is drained (the uploads of the first frame, drained
// before the GPU side saw the grid, wait with the sets); a later frame takes them, and the view
// then draws as one whose sets were made at once, its fine set too.
TEST_F(TerrainGpuFrame, CoarseSetsMadeBesideTheFramesAreTakenByALaterFrameAndDrawAsOnesMadeAtOnce) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  gpu::Queue queue = device->queue();
  // Four pages wide, with a material a page and the small map's lone cell in the first page.
  core::TerrainProject p = core::TerrainProject::new_flat(4096, 32).value();
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_surface_at(i, static_cast<uint16_t>(i % 4096 / 1024));
  p.set_surface_at(60 + 2 * 4096, 2);
  MapFrameRequest req;
  req.view = kViewColorMap;
  auto frames = [&](TerrainRenderer& r, TerrainGpu& t, TerrainGpu::FineSet fine, const std::function<void()>& each) {
    frames_until_settled(r, p, req, t, *device, fine, each);
  };
  auto picture = [&](TerrainRenderer& r, const TerrainGpu& t) {
    auto rgba = r.render_offscreen(t, *device, queue, kViewColorMap, 64, 32, TextureFormat::Rgba8Unorm);
    return rgba ? *rgba : std::vector<uint8_t>{};
  };
  // The whole map, then its first 64 × 32 cells at full detail (the fine set's).
  auto both = [&](TerrainRenderer& r, TerrainGpu& t, TerrainGpu::FineSet fine, const std::function<void()>& each) {
    req.view_proj = whole_map(4096.0f, 32.0f);
    frames(r, t, fine, each);
    std::vector<uint8_t> whole = picture(r, t);
    req.view_proj = whole_map(64.0f, 32.0f);
    frames(r, t, fine, {});
    return std::pair{whole, picture(r, t)};
  };
  TerrainRenderer at_once_r = TerrainRenderer::make(p);
  TerrainGpu at_once_gpu = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  const auto at_once = both(at_once_r, at_once_gpu, TerrainGpu::FineSet::Wait, {});
  EXPECT_FALSE(at_once_gpu.making_pages()) << "a small grid's sets are made in the frame";
  ASSERT_EQ(at_once.first.size(), size_t{64} * 32 * 4);
  ASSERT_NE(at_once.first, at_once.second);

  TerrainRenderer r = TerrainRenderer::make(p);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  t.pages_beside_bytes = 0;
  int making_frames = 0;
  uint64_t handed = 0;
  const auto beside = both(r, t, TerrainGpu::FineSet::Beside, [&] {
    if (!t.making_pages()) return;
    ++making_frames;
    EXPECT_TRUE(r.shared->shared.pages_making);
    EXPECT_FALSE(t.paint_steps(kViewColorMap).empty()) << "the view draws meanwhile";
    const std::vector<uint8_t> meanwhile = picture(r, t);
    ASSERT_EQ(meanwhile.size(), at_once.first.size());
    std::set<std::array<uint8_t, 4>> colours;
    for (uint32_t y = 0; y < 32; ++y) {
      for (uint32_t x = 0; x < 64; ++x) {
        const auto c = pixel(meanwhile, 64, x, y);
        ASSERT_TRUE(greyish(c)) << "shown as not loaded at " << x << "," << y;
        colours.insert(c);
      }
    }
    EXPECT_EQ(colours.size(), 2u) << "the stripes of a place not loaded";
    EXPECT_TRUE(r.fine_owed || making_frames == 1) << "the view asks for frames while the sets are made";
    if (making_frames == 1) handed = r.shared->shared.uploads_handed;
    EXPECT_EQ(r.shared->shared.uploads_handed, handed) << "no page drained while the sets are made";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_GT(making_frames, 0) << "the sets were made beside the frames";
  EXPECT_FALSE(t.making_pages());
  EXPECT_FALSE(t.pages_standing_in);
  EXPECT_FALSE(r.shared->shared.pages_making);
  ASSERT_TRUE(t.coarse_pages[terrain3d::kSelection]);
  EXPECT_EQ(t.coarse_pages[terrain3d::kSelection]->texture.size().depth_or_array_layers, 4u);
  EXPECT_EQ(t.coarse_pages[terrain3d::kSelection]->texture.mip_level_count(), 8u);
  EXPECT_TRUE(t.fine_made);
  EXPECT_EQ(beside.first, at_once.first);
  EXPECT_EQ(beside.second, at_once.second);
}

// The same map under a new page plan (the fine slots capped lower) keeps drawing its pages with the
// textures it has while the new plan's sets are made beside the frames, with none of them drained
// meanwhile; the new sets then take over with the plan's fine slots, and draw the same picture. A
// reset for another map in the same place shows no page of the old one meanwhile.
TEST_F(TerrainGpuFrame, TheSameMapUnderANewPlanKeepsDrawingWithItsOldSetsUntilTheNewOnesAreTaken) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  gpu::Queue queue = device->queue();
  core::TerrainProject p = core::TerrainProject::new_flat(4096, 32).value();
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_surface_at(i, static_cast<uint16_t>(i % 4096 / 1024));
  MapFrameRequest req;
  req.view = kViewColorMap;
  req.view_proj = whole_map(4096.0f, 32.0f);
  auto picture = [&](TerrainRenderer& r, const TerrainGpu& t) {
    auto rgba = r.render_offscreen(t, *device, queue, kViewColorMap, 64, 32, TextureFormat::Rgba8Unorm);
    return rgba ? *rgba : std::vector<uint8_t>{};
  };
  TerrainRenderer r = TerrainRenderer::make(p);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  t.pages_beside_bytes = 0;
  frames_until_settled(r, p, req, t, *device, TerrainGpu::FineSet::Beside, {});
  ASSERT_TRUE(t.fine_made);
  ASSERT_EQ(t.fine_pages[terrain3d::kHeight]->texture.size().depth_or_array_layers, 4u);
  const std::vector<uint8_t> settled = picture(r, t);
  ASSERT_EQ(settled.size(), size_t{64} * 32 * 4);

  struct Case {
    const char* name;
    bool same_map;
  };
  for (const Case& c : {Case{"a new plan for the same map", true}, Case{"another map", false}}) {
    SCOPED_TRACE(c.name);
    terrain3d::set_slot_cap(c.same_map ? 2 : terrain3d::kUnlimitedSlots);
    terrain3d::RESET_PENDING = false;
    const auto old_coarse = t.coarse_pages[terrain3d::kSurface]->texture.object();
    if (c.same_map) {
      r.replan(p);
    } else {
      r.reset(p);
    }
    int making_frames = 0;
    uint64_t handed = 0;
    frames_until_settled(r, p, req, t, *device, TerrainGpu::FineSet::Beside, [&] {
      if (!t.making_pages()) return;
      ++making_frames;
      if (making_frames == 1) handed = r.shared->shared.uploads_handed;
      EXPECT_EQ(r.shared->shared.uploads_handed, handed) << "no page drained while the sets are made";
      EXPECT_TRUE(r.fine_owed || making_frames == 1) << "the view asks for frames while the sets are made";
      EXPECT_EQ(t.pages_standing_in, !c.same_map);
      const std::vector<uint8_t> meanwhile = picture(r, t);
      if (c.same_map) {
        EXPECT_EQ(t.coarse_pages[terrain3d::kSurface]->texture.object(), old_coarse) << "the old sets still in place";
        EXPECT_EQ(meanwhile, settled) << "the map's pages drawn from its old sets";
      } else {
        EXPECT_NE(meanwhile, settled) << "none of the old map's pages shown in the new one's place";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_GT(making_frames, 0) << "the sets were made beside the frames";
    EXPECT_FALSE(t.making_pages());
    EXPECT_FALSE(t.pages_standing_in);
    ASSERT_TRUE(t.fine_made);
    EXPECT_EQ(t.fine_pages[terrain3d::kHeight]->texture.size().depth_or_array_layers, c.same_map ? 2u : 4u)
        << "the new plan's fine slots";
    EXPECT_EQ(picture(r, t), settled);
  }
}

// A new plan for the same map whose sets find no room beside the old ones the views still draw
// with: the old ones go and the sets are asked for again, so holding them costs the plan nothing
// (no refusal reported, no lower cap or coarse pyramid, no further reset) and the map draws as it
// did.
TEST_F(TerrainGpuFrame, ANewPlanWithNoRoomBesideTheOldSetsDropsThemRatherThanALevel) {
  core::TerrainProject p = core::TerrainProject::new_flat(4096, 32).value();
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_surface_at(i, static_cast<uint16_t>(i % 4096 / 1024));
  MapFrameRequest req;
  req.view = kViewColorMap;
  req.view_proj = whole_map(4096.0f, 32.0f);
  // What the settled map's textures and view take on a device without a budget.
  uint64_t settled_bytes = 0;
  {
    auto probe = test::open_test_device();
    ASSERT_THAT(probe, test::IsOk());
    TerrainRenderer r = TerrainRenderer::make(p);
    TerrainGpu t = TerrainGpu::make(*probe, TextureFormat::Rgba8Unorm);
    const uint64_t own = probe->allocated_bytes();
    t.pages_beside_bytes = 0;
    frames_until_settled(r, p, req, t, *probe, TerrainGpu::FineSet::Beside, {});
    settled_bytes = probe->allocated_bytes() - own;
  }
  // Room for all that and one more coarse page: not for the new plan's four beside the old four.
  auto device = device_with_room(settled_bytes + terrain3d::coarse_page_bytes(0));
  ASSERT_THAT(device, test::IsOk());
  gpu::Queue queue = device->queue();
  TerrainRenderer r = TerrainRenderer::make(p);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  t.pages_beside_bytes = 0;
  frames_until_settled(r, p, req, t, *device, TerrainGpu::FineSet::Beside, {});
  ASSERT_TRUE(t.fine_made);
  ASSERT_FALSE(gpu_alloc::REFUSED.exchange(false));
  auto picture = [&] {
    auto rgba = r.render_offscreen(t, *device, queue, kViewColorMap, 64, 32, TextureFormat::Rgba8Unorm);
    return rgba ? *rgba : std::vector<uint8_t>{};
  };
  const std::vector<uint8_t> settled = picture();
  ASSERT_EQ(settled.size(), size_t{64} * 32 * 4);

  terrain3d::set_slot_cap(2);
  terrain3d::RESET_PENDING = false;
  r.replan(p);
  frames_until_settled(r, p, req, t, *device, TerrainGpu::FineSet::Beside, {});
  EXPECT_FALSE(gpu_alloc::REFUSED.exchange(false)) << "no refusal reported";
  EXPECT_FALSE(terrain3d::RESET_PENDING.load()) << "no further reset asked for";
  EXPECT_EQ(terrain3d::slot_cap(), 2u);
  EXPECT_EQ(terrain3d::coarse_drop(), 0u);
  ASSERT_TRUE(t.fine_made);
  EXPECT_EQ(t.fine_pages[terrain3d::kHeight]->texture.size().depth_or_array_layers, 2u);
  EXPECT_EQ(picture(), settled);
}

// A picture drawn in one go takes a set being made beside the frames at once (waiting for it):
// it never comes out blank.
TEST_F(TerrainGpuFrame, APictureDrawnInOneGoWaitsForCoarseSetsMadeBesideTheFrames) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  gpu::Queue queue = device->queue();
  core::TerrainProject p = core::TerrainProject::new_flat(4096, 32).value();
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_surface_at(i, static_cast<uint16_t>(i % 4096 / 1024));
  TerrainRenderer fresh = TerrainRenderer::make(p);
  TerrainGpu fresh_gpu = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  stream(fresh, p, fresh_gpu, *device, 4.0f);
  auto settled = fresh.render_offscreen(fresh_gpu, *device, queue, kViewColorMap, 64, 8, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(settled, test::IsOk());

  TerrainRenderer r = TerrainRenderer::make(p);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  t.pages_beside_bytes = 0;
  MapFrameRequest req;
  req.view = kViewColorMap;
  req.view_proj = whole_map(4096.0f, 32.0f);
  req.lod_2d = 4.0f;
  r.begin_frame();
  (void)r.prepare_map(p, req);
  {
    std::lock_guard lock(r.shared->mutex);
    t.prepare(*device, queue, r.shared->shared, kViewColorMap);
  }
  ASSERT_TRUE(t.making_pages()) << "a window's frame leaves the sets to be made beside it";
  stream(r, p, t, *device, 4.0f);
  EXPECT_FALSE(t.making_pages());
  auto rgba = r.render_offscreen(t, *device, queue, kViewColorMap, 64, 8, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(rgba, test::IsOk());
  EXPECT_EQ(*rgba, *settled);
}

// The sets made beside the frames degrade as those made in the frame do when the device refuses
// them: the coarse pyramid first, then the fine slots, one generation at a time.
TEST_F(TerrainGpuFrame, RefusedSetsMadeBesideTheFramesDegradeAsThoseMadeInTheFrame) {
  auto device = device_with_room(1u << 20);
  ASSERT_THAT(device, test::IsOk());
  const core::TerrainProject p = core::TerrainProject::new_flat(2048, 2048).value();
  TerrainRenderer r = TerrainRenderer::make(p);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  t.pages_beside_bytes = 0;
  gpu::Queue queue = device->queue();
  MapFrameRequest req;
  req.view = kViewColorMap;
  std::vector<std::pair<size_t, uint32_t>> steps;  // (slot cap, coarse drop) after each failure
  for (int round = 0; round < 8; ++round) {
    for (int frame = 0; frame < 100000; ++frame) {
      r.begin_frame();
      r.prepare_map(p, req);
      std::lock_guard lock(r.shared->mutex);
      t.prepare(*device, queue, r.shared->shared, kViewColorMap);
      if (!t.making_pages()) break;
    }
    EXPECT_FALSE(r.shared->shared.pages_making);
    if (!terrain3d::RESET_PENDING.exchange(false)) break;
    EXPECT_TRUE(gpu_alloc::REFUSED.exchange(false));
    steps.emplace_back(std::min<size_t>(terrain3d::slot_cap(), 64), terrain3d::coarse_drop());
    r.reset(p);
  }
  EXPECT_EQ(steps, (std::vector<std::pair<size_t, uint32_t>>{{64, 1}, {2, 1}, {1, 1}}));
  EXPECT_FALSE(t.fine_pages[terrain3d::kHeight]);
  EXPECT_FALSE(t.making_pages());
}

// A reset to a grid of the same shape keeps the page textures (nothing new to clear), and the new
// map is drawn as on new textures: no texel of the old map shows while or after its pages come.
TEST_F(TerrainGpuFrame, AResetToTheSameShapeKeepsThePageTexturesAndShowsOnlyTheNewMap) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  gpu::Queue queue = device->queue();
  // Four pages across, so that the first frame after the reset has some still to come.
  auto two_pages = [](uint16_t material) {
    core::TerrainProject p = core::TerrainProject::new_flat(4096, 32).value();
    for (uint64_t i = 0; i < p.cells(); ++i) p.set_surface_at(i, material);
    return p;
  };
  const core::TerrainProject old_map = two_pages(0);
  const core::TerrainProject new_map = two_pages(1);
  TerrainRenderer r = TerrainRenderer::make(old_map);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  stream(r, old_map, t, *device);
  ASSERT_TRUE(t.fine_made);
  const auto coarse = t.coarse_pages[terrain3d::kSurface]->texture.object();
  const auto fine = t.fine_pages[terrain3d::kSurface]->texture.object();

  TerrainRenderer fresh = TerrainRenderer::make(new_map);
  TerrainGpu fresh_gpu = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  // The first frame of each, before any page arrives, then the settled one.
  auto first_and_settled = [&](TerrainRenderer& renderer, TerrainGpu& gpu) {
    const auto budget = renderer.drain_budget;
    renderer.drain_budget = std::chrono::nanoseconds{0};
    MapFrameRequest req;
    req.view = kViewColorMap;
    req.view_proj = whole_map(4096.0f, 32.0f);
    renderer.begin_frame();
    (void)renderer.prepare_map(new_map, req);
    renderer.pump_gpu(gpu, *device, queue, kViewColorMap);
    auto early = renderer.render_offscreen(gpu, *device, queue, kViewColorMap, 128, 2, TextureFormat::Rgba8Unorm);
    renderer.drain_budget = budget;
    stream(renderer, new_map, gpu, *device);
    auto settled = renderer.render_offscreen(gpu, *device, queue, kViewColorMap, 128, 2, TextureFormat::Rgba8Unorm);
    return std::pair{early ? *early : std::vector<uint8_t>{}, settled ? *settled : std::vector<uint8_t>{}};
  };
  r.reset(new_map);
  const auto [early, settled] = first_and_settled(r, t);
  const auto [fresh_early, fresh_settled] = first_and_settled(fresh, fresh_gpu);
  EXPECT_EQ(t.coarse_pages[terrain3d::kSurface]->texture.object(), coarse) << "the same textures";
  EXPECT_EQ(t.fine_pages[terrain3d::kSurface]->texture.object(), fine);
  ASSERT_EQ(early.size(), size_t{128} * 2 * 4);
  ASSERT_EQ(settled.size(), early.size());
  EXPECT_EQ(early, fresh_early) << "none of the old map before the new pages";
  EXPECT_EQ(settled, fresh_settled);
  EXPECT_NE(early, settled);

  // Another shape gets textures of its own.
  const core::TerrainProject narrower = core::TerrainProject::new_flat(1024, 32).value();
  r.reset(narrower);
  stream(r, narrower, t, *device);
  EXPECT_NE(t.coarse_pages[terrain3d::kSurface]->texture.object(), coarse);
}

// Built when drawn, no program is there before a frame, a frame builds the ones it draws with
// only, and it draws what the programs built at once draw.
TEST_F(TerrainGpuFrame, ProgramsBuiltWhenDrawnAreOnlyThoseTheFrameDrawsWith) {
  std::vector<std::string> uncaptured;
  auto device = test::open_test_device({}, &uncaptured);
  ASSERT_THAT(device, test::IsOk());
  gpu::Queue queue = device->queue();
  const core::TerrainProject p = small_map();
  auto drawn = [&](TerrainGpu& t) {
    TerrainRenderer r = TerrainRenderer::make(p);
    stream(r, p, t, *device);
    auto rgba = r.render_offscreen(t, *device, queue, kViewColorMap, 64, 32, TextureFormat::Rgba8Unorm);
    return rgba ? *rgba : std::vector<uint8_t>{};
  };
  TerrainGpu all = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  TerrainGpu when_drawn = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm, terrain3d::Programs::WhenDrawn);
  for (const gpu::RenderPipeline* pipeline : when_drawn.pipelines()) EXPECT_FALSE(pipeline->valid());
  const std::vector<uint8_t> expected = drawn(all);
  ASSERT_EQ(expected.size(), size_t{64} * 32 * 4);
  EXPECT_EQ(drawn(when_drawn), expected);
  // The map pass's program and nothing else: the map reads no selection here, so its program
  // leaves that part out and the one with every part is not built either.
  EXPECT_EQ(when_drawn.part_programs.size(), 1u);
  ASSERT_EQ(when_drawn.part_programs.begin()->first.first, terrain3d::PaintPass::Map);
  for (const gpu::RenderPipeline* pipeline : when_drawn.pipelines()) EXPECT_FALSE(pipeline->valid()) << pipeline->label();
  EXPECT_TRUE(uncaptured.empty()) << uncaptured.front();
}

// The warm-up made ahead of a start's first frame: the page textures for the grid and the
// programs of the four passes with the given parts, each drawn once; the first frame with those
// parts then builds nothing and draws what it draws without the warm-up.
TEST_F(TerrainGpuFrame, AWarmUpLeavesTheFirstFrameNothingToBuild) {
  std::vector<std::string> uncaptured;
  auto device = test::open_test_device({}, &uncaptured);
  ASSERT_THAT(device, test::IsOk());
  gpu::Queue queue = device->queue();
  const core::TerrainProject p = small_map();
  // The parts the map view's frame draws with.
  uint32_t parts = 0;
  {
    TerrainRenderer r = TerrainRenderer::make(p);
    MapFrameRequest req;
    req.view = kViewColorMap;
    req.view_proj = whole_map(64.0f, 32.0f);
    (void)r.prepare_map(p, req);
    parts = terrain3d::frame_parts(r.shared->shared.views.at(kViewColorMap).uniforms);
  }
  TerrainRenderer r = TerrainRenderer::make(p);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm, terrain3d::Programs::WhenDrawn);
  t.warm_up(*device, queue, r.shared->mutex, r.shared->shared, parts);
  EXPECT_TRUE(uncaptured.empty()) << "every warm-up draw valid: " << uncaptured.front();
  ASSERT_TRUE(t.coarse_pages[terrain3d::kHeight] && t.fine_pages[terrain3d::kHeight] && t.page_table);
  // A small fine set, which the first frame uploading to it would wait for, is started beside the
  // warm-up (the window's layout pass) before any upload asks for it.
  EXPECT_TRUE(t.making_fine_pages() || t.fine_made) << "the fine set is on its way";
  const auto coarse = t.coarse_pages[terrain3d::kHeight]->texture.object();
  for (terrain3d::PaintPass pass : {terrain3d::PaintPass::Map, terrain3d::PaintPass::Terrain, terrain3d::PaintPass::Sky,
                                    terrain3d::PaintPass::Water}) {
    EXPECT_TRUE(t.program(pass, parts).valid()) << static_cast<int>(pass);
  }
  // The patches away from the map's border draw without its walls: a larger map's first 3D frame
  // and the save's picture have such patches, and would otherwise build that program in their frame.
  const uint32_t inner = parts & ~terrain3d::kPartMapEdge;
  ASSERT_NE(terrain3d::pass_parts(terrain3d::PaintPass::Terrain, inner),
            terrain3d::pass_parts(terrain3d::PaintPass::Terrain, parts));
  EXPECT_TRUE(t.part_programs.contains({terrain3d::PaintPass::Terrain, terrain3d::pass_parts(terrain3d::PaintPass::Terrain, inner)}))
      << "the inner patches' program is built";
  const size_t programs = t.part_programs.size();
  const uint32_t built = t.built_passes;
  stream(r, p, t, *device);
  EXPECT_EQ(t.part_programs.size(), programs) << "no program built by the frame";
  EXPECT_EQ(t.built_passes, built);
  EXPECT_EQ(t.coarse_pages[terrain3d::kHeight]->texture.object(), coarse) << "nor page textures";
  EXPECT_TRUE(t.fine_made) << "the fine set started by the warm-up is taken by the frame";
  EXPECT_EQ(t.fine_pages[terrain3d::kHeight]->texture.size().depth_or_array_layers, t.fine_layers);
  auto warmed = r.render_offscreen(t, *device, queue, kViewColorMap, 64, 32, TextureFormat::Rgba8Unorm);
  TerrainRenderer cold = TerrainRenderer::make(p);
  TerrainGpu cold_gpu = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  stream(cold, p, cold_gpu, *device);
  auto expected = cold.render_offscreen(cold_gpu, *device, queue, kViewColorMap, 64, 32, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(warmed, test::IsOk());
  ASSERT_THAT(expected, test::IsOk());
  EXPECT_EQ(*warmed, *expected);
}

// A warm-up of some views builds and draws their passes only: a start's first frame shows the map
// views, and its 3D views' passes follow in a warm-up of their own, which needs the page textures
// an upload made before it.
TEST_F(TerrainGpuFrame, AWarmUpBuildsThePassesOfItsViewsOnly) {
  std::vector<std::string> uncaptured;
  auto device = test::open_test_device({}, &uncaptured);
  ASSERT_THAT(device, test::IsOk());
  gpu::Queue queue = device->queue();
  const core::TerrainProject p = small_map();
  const uint32_t parts = terrain3d::kAllParts & ~(terrain3d::kPartSelection | terrain3d::kPartSubmersion);
  using terrain3d::PaintPass;
  const std::vector<PaintPass> passes = {PaintPass::Map, PaintPass::Terrain, PaintPass::Sky, PaintPass::Water};
  auto built = [&](const TerrainGpu& t) {
    std::vector<PaintPass> made;
    for (PaintPass pass : passes) {
      if (t.program(pass, parts).valid()) made.push_back(pass);
    }
    return made;
  };
  const uint32_t inner = terrain3d::pass_parts(PaintPass::Terrain, parts & ~terrain3d::kPartMapEdge);

  TerrainGpu before_pages = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm, terrain3d::Programs::WhenDrawn);
  before_pages.warm_passes(*device, queue, parts, TerrainGpu::kWarmAllViews);
  EXPECT_TRUE(built(before_pages).empty()) << "no page textures, no draws";

  TerrainRenderer r = TerrainRenderer::make(p);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm, terrain3d::Programs::WhenDrawn);
  t.warm_up(*device, queue, r.shared->mutex, r.shared->shared, parts, TerrainGpu::kWarmMapViews);
  ASSERT_TRUE(t.coarse_pages[terrain3d::kHeight] && t.page_table) << "the upload came first";
  EXPECT_EQ(built(t), std::vector<PaintPass>{PaintPass::Map});
  EXPECT_FALSE(t.part_programs.contains({PaintPass::Terrain, inner}));
  t.warm_passes(*device, queue, parts, TerrainGpu::kWarmSceneViews);
  EXPECT_EQ(built(t), passes);
  EXPECT_TRUE(t.part_programs.contains({PaintPass::Terrain, inner})) << "the inner patches' program";
  EXPECT_TRUE(uncaptured.empty()) << uncaptured.front();
}

TEST_F(TerrainGpuFrame, RefusedPagesDegradeStepByStepThroughResets) {
  // Room for the fixed objects and a dropped coarse pyramid, not for the full one nor a fine slot.
  auto device = device_with_room(1u << 20);
  ASSERT_THAT(device, test::IsOk());
  const core::TerrainProject p = core::TerrainProject::new_flat(2048, 2048).value();
  TerrainRenderer r = TerrainRenderer::make(p);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  gpu::Queue queue = device->queue();
  MapFrameRequest req;
  req.view = kViewColorMap;
  std::vector<std::pair<size_t, uint32_t>> steps;  // (slot cap, coarse drop) after each failure
  for (int round = 0; round < 8; ++round) {
    r.begin_frame();
    r.prepare_map(p, req);
    r.pump_gpu(t, *device, queue, kViewColorMap);
    EXPECT_TRUE(gpu_alloc::REFUSED.exchange(false));
    // The same generation is not tried again.
    r.pump_gpu(t, *device, queue, kViewColorMap);
    EXPECT_FALSE(gpu_alloc::REFUSED.load());
    if (!terrain3d::RESET_PENDING.exchange(false)) break;
    steps.emplace_back(std::min<size_t>(terrain3d::slot_cap(), 64), terrain3d::coarse_drop());
    r.reset(p);
  }
  EXPECT_EQ(steps, (std::vector<std::pair<size_t, uint32_t>>{{64, 1}, {2, 1}, {1, 1}}));
  EXPECT_FALSE(t.fine_pages[terrain3d::kHeight]);
  EXPECT_EQ(t.views.count(kViewColorMap), 0u) << "no view state without page textures";
  const std::string text = log();
  EXPECT_THAT(text, testing::HasSubstr("[gpu_alloc] refus : OutOfMemory"));
  EXPECT_THAT(text, testing::HasSubstr("[terrain] pyramide coarse : 64\xC2\xB2"));
  EXPECT_THAT(text, testing::HasSubstr("[terrain] plafond de slots fins : 2"));
  EXPECT_THAT(text, testing::HasSubstr("[terrain] plafond de slots fins : 1"));
  EXPECT_THAT(text, testing::HasSubstr("[gpu_alloc] pages terrain impossibles a allouer, meme au minimum"));
}

TEST_F(TerrainGpuFrame, AfterTheResetsASmallerSetIsMadeAndTheFrameDraws) {
  // One fine slot of the six channels (23 bytes a texel over three levels) and the pyramid fit;
  // two slots do not.
  auto device = device_with_room(48u << 20);
  ASSERT_THAT(device, test::IsOk());
  // Four pages wide, so that the grid asks for four fine slots.
  core::TerrainProject wide = core::TerrainProject::new_flat(4096, 32).value();
  TerrainRenderer r = TerrainRenderer::make(wide);
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  int resets = 0;
  for (int round = 0; round < 8 && !t.fine_pages[terrain3d::kHeight]; ++round) {
    stream(r, wide, t, *device);
    if (terrain3d::RESET_PENDING.exchange(false)) {
      ++resets;
      r.reset(wide);
    }
  }
  EXPECT_EQ(resets, 2);
  EXPECT_EQ(terrain3d::slot_cap(), 1u);
  ASSERT_TRUE(t.fine_pages[terrain3d::kHeight]);
  EXPECT_EQ(t.fine_pages[terrain3d::kHeight]->texture.size().depth_or_array_layers, 1u);
  stream(r, wide, t, *device);
  gpu::Queue queue = device->queue();
  auto rgba = r.render_offscreen(t, *device, queue, kViewColorMap, 64, 8, TextureFormat::Rgba8Unorm);
  ASSERT_THAT(rgba, test::IsOk());
  EXPECT_EQ(pixel(*rgba, 64, 3, 3)[3], 255) << "the frame draws";
}

// A 4096² map of rolling hills whose materials follow the height, the save thumbnail's picture of
// it drawn as a save has drawn it so far (every page the camera sees streamed in at full detail)
// and drawn in one frame at the detail 512 pixels show, from what the views left resident: the two
// pictures match within a small tolerance.
TEST_F(TerrainGpuFrame, AOneFrameThumbnailLooksLikeTheFullyStreamedOne) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  constexpr uint64_t kSide = 4096;
  constexpr uint32_t kPixels = 512;
  core::TerrainProject p = core::TerrainProject::new_flat(kSide, kSide).value();
  const uint64_t materials = std::max<uint64_t>(p.materials.size(), 1);
  for (uint64_t z = 0; z < kSide; ++z) {
    for (uint64_t x = 0; x < kSide; ++x) {
      const float h =
          64.0f + 40.0f * std::sin(x * 0.01f) * std::cos(z * 0.013f) + 6.0f * std::sin(x * 0.11f + z * 0.07f);
      p.set_height_at(x + z * kSide, h);
      p.set_surface_at(x + z * kSide,
                       static_cast<uint8_t>(static_cast<uint64_t>(std::max(h, 0.0f) / 12.0f) % materials));
    }
  }
  p.range_dirty = true;
  const Camera3D camera = Camera3D::framing(kSide, kSide, static_cast<float>(p.water_level));
  auto request = [&] {
    FrameRequest r;
    r.view = kViewSnapshot;
    r.view_proj = camera.view_proj(1.0f);
    r.eye = camera.eye();
    r.lod_factor = 15.0f;
    r.textures = true;
    return r;
  };
  gpu::Queue queue = device->queue();
  // Prepares and pumps the snapshot view until nothing it waits for is owed, the page textures
  // made beside the frames taken too (on a busy machine their thread can finish after the last
  // page's uploads); the passes it took.
  auto draw = [&](TerrainRenderer& r, TerrainGpu& t, const FrameRequest& want, int& passes) {
    for (passes = 1; passes <= 4096; ++passes) {
      FrameRequest each = want;
      const bool more = r.prepare(p, each);
      r.pump_gpu(t, *device, queue, kViewSnapshot);
      if (!more) break;
    }
    for (int wait = 0; wait < 60000 && (t.making_fine_pages() || t.making_pages()); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      FrameRequest each = want;
      (void)r.prepare(p, each);
      r.pump_gpu(t, *device, queue, kViewSnapshot);
    }
    auto rgba = r.render_offscreen(t, *device, queue, kViewSnapshot, kPixels, kPixels, TextureFormat::Rgba8Unorm);
    r.forget_view(kViewSnapshot);
    return rgba;
  };

  TerrainRenderer before = TerrainRenderer::make(p);
  TerrainGpu before_gpu = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  int streamed_passes = 0;
  const auto streamed = draw(before, before_gpu, request(), streamed_passes);
  ASSERT_THAT(streamed, test::IsOk());

  FrameRequest cheap = request();
  cheap.finest_level = picture_level(kSide, kPixels);
  cheap.claim_fine_slots = false;
  EXPECT_EQ(cheap.finest_level, 3u) << "eight cells a pixel: the coarse pyramid's first level";
  struct Case {
    const char* name;
    bool views_streamed;  // the 2D view has brought every page's coarse levels in already
    int most_passes;
  };
  for (const Case c : {Case{"after the views streamed", true, 1}, Case{"straight after a reset", false, 9}}) {
    SCOPED_TRACE(c.name);
    TerrainRenderer r = TerrainRenderer::make(p);
    TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
    if (c.views_streamed) {
      // The 2D view over a quarter of the map at one cell a pixel holds fine slots as well.
      MapFrameRequest map;
      map.view = kViewMap;
      map.view_proj = whole_map(1024.0f, 1024.0f);
      map.lod_2d = 0.0f;
      for (int i = 0; i < 4096; ++i) {
        r.begin_frame();
        const bool more = r.prepare_map(p, map);
        r.pump_gpu(t, *device, queue, kViewMap);
        if (!more) break;
      }
      ASSERT_TRUE(r.dirty_pages.empty());
    }
    const std::vector<uint32_t> table = r.residency.page_table;
    int passes = 0;
    const auto quick = draw(r, t, cheap, passes);
    ASSERT_THAT(quick, test::IsOk());
    EXPECT_LE(passes, c.most_passes) << "no page is streamed at full detail for the picture";
    EXPECT_EQ(r.residency.page_table, table) << "the views' fine pages stay where they were";
    EXPECT_TRUE(r.residency.pending.empty());

    // A save draws the same picture a few patches at a time over its frames: from one prepared
    // view, the pieces give the very pixels of the one pass.
    {
      for (int i = 0; i < 4096; ++i) {
        FrameRequest each = cheap;
        const bool more = r.prepare(p, each);
        r.pump_gpu(t, *device, queue, kViewSnapshot);
        if (!more) break;
      }
      auto whole = r.render_offscreen(t, *device, queue, kViewSnapshot, kPixels, kPixels, TextureFormat::Rgba8Unorm);
      auto pieces = PictureDraw::begin(t, *device, kViewSnapshot, kPixels, kPixels, TextureFormat::Rgba8Unorm, 4);
      ASSERT_THAT(whole, test::IsOk());
      ASSERT_THAT(pieces, test::IsOk());
      EXPECT_GT(pieces->pieces_left(), 8u) << "a whole map's picture is many pieces";
      while (pieces->pieces_left() > 2) pieces->draw(t, *device, queue, 1);
      auto piecewise = pieces->finish(t, *device, queue);
      r.forget_view(kViewSnapshot);
      ASSERT_THAT(piecewise, test::IsOk());
      EXPECT_TRUE(*piecewise == *whole) << "the pieces drew another picture";
    }

    // Per channel, the mean difference and the share of pixels that differ visibly.
    uint64_t sum = 0, far = 0;
    for (size_t i = 0; i < quick->size(); ++i) {
      if (i % 4 == 3) continue;
      const int d = std::abs(int((*quick)[i]) - int((*streamed)[i]));
      sum += d;
      far += d > 48;
    }
    const double channels = kPixels * kPixels * 3.0;
    const double mean = sum / channels, visible = far / channels;
    RecordProperty(std::string(c.views_streamed ? "streamed" : "reset") + "_mean_difference", std::to_string(mean));
    EXPECT_LT(mean, 3.0) << "mean " << mean << ", visibly different " << visible;
    EXPECT_LT(visible, 0.02) << "mean " << mean << ", visibly different " << visible;
  }
}

}  // namespace
}  // namespace quarrend::render

namespace quarrend::render {
namespace {

TEST(BlockMaterialMip, EachTexelWeighsItsBlockByAlpha) {
  struct Case {
    const char* name;
    std::array<std::array<uint8_t, 4>, 4> block;  // top left, top right, bottom left, bottom right
    std::array<uint8_t, 4> want;
  };
  const Case cases[] = {
      {"opaque mean", {{{0, 0, 0, 255}, {100, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 40, 255}}}, {25, 50, 10, 255}},
      {"transparent keeps the top left colour", {{{9, 8, 7, 0}, {255, 255, 255, 0}, {1, 1, 1, 0}, {2, 2, 2, 0}}},
       {9, 8, 7, 0}},
      {"one opaque texel", {{{200, 100, 50, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}}, {200, 100, 50, 63}},
      {"weights", {{{90, 0, 0, 30}, {0, 90, 0, 60}, {0, 0, 0, 0}, {0, 0, 0, 0}}}, {30, 60, 0, 22}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> level;
    for (int i : {0, 1, 2, 3}) level.insert(level.end(), c.block[i].begin(), c.block[i].end());
    // Rows: top left, top right | bottom left, bottom right.
    const std::vector<uint8_t> got = terrain3d::block_material_mip(level, 2);
    EXPECT_EQ(got, std::vector<uint8_t>(c.want.begin(), c.want.end())) << c.name;
  }
}

TEST_F(TerrainGpuFrame, BlockMaterialsGetFiveLevelsAndAtMost512Layers) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  Shared shared;
  // 600 whole images and a partial one; image k is opaque grey k % 256 with one red texel.
  shared.block_texture_bytes.bytes.assign(600 * 1024 + 100, 0);
  for (size_t k = 0; k < 600; ++k) {
    for (size_t i = 0; i < 256; ++i) {
      uint8_t* p = &shared.block_texture_bytes.bytes[k * 1024 + i * 4];
      p[0] = p[1] = p[2] = static_cast<uint8_t>(k % 256);
      p[3] = 255;
    }
    shared.block_texture_bytes.bytes[k * 1024] = 255;
  }
  shared.block_texture_bytes.generation = 1;
  gpu::Queue queue = device->queue();
  t.prepare(*device, queue, shared, kViewColorMap);
  ASSERT_TRUE(t.block_textures);
  const gpu::Texture& tex = t.block_textures->texture;
  EXPECT_EQ(tex.size().depth_or_array_layers, 512u);
  EXPECT_EQ(tex.mip_level_count(), 5u);
  // Layer 7, grey 7 with a red top-left texel: (255 + 3 · 7) / 4 = 69 one level down, then 22,
  // 10 and 7 at 1 × 1.
  EXPECT_EQ(test::read_texture(*device, tex, 1, {0, 0, 7}, {1, 1, 1}), (std::vector<uint8_t>{69, 7, 7, 255}));
  EXPECT_EQ(test::read_texture(*device, tex, 3, {0, 0, 7}, {1, 1, 1}), (std::vector<uint8_t>{10, 7, 7, 255}));
  EXPECT_EQ(test::read_texture(*device, tex, 4, {0, 0, 7}, {1, 1, 1}), (std::vector<uint8_t>{7, 7, 7, 255}));
  EXPECT_EQ(test::read_texture(*device, tex, 4, {0, 0, 300}, {1, 1, 1}), (std::vector<uint8_t>{44, 44, 44, 255}))
      << "layer 300 holds image 300 (grey 44)";
}

}  // namespace
}  // namespace quarrend::render

namespace quarrend::render {
namespace {

VoxelInstance of_model(uint32_t range) {
  VoxelInstance v;
  v.range = range;
  return v;
}

TEST(ModelDrawList, OneItemPerRunOfTheSameModel) {
  struct Case {
    std::vector<uint32_t> models;
    std::vector<std::array<uint32_t, 3>> want;
  };
  const Case cases[] = {
      {{}, {}},
      {{4}, {{4, 0, 1}}},
      {{0, 0, 1, 0}, {{0, 0, 2}, {1, 2, 3}, {0, 3, 4}}},
      {{2, 2, 2}, {{2, 0, 3}}},
  };
  for (const Case& c : cases) {
    std::vector<VoxelInstance> instances;
    for (uint32_t m : c.models) instances.push_back(of_model(m));
    EXPECT_EQ(block_model_mesh::model_draw_list(instances), c.want) << c.models.size();
  }
}

TEST_F(TerrainGpuFrame, PlacedObjectMeshesAndInstancesReachTheGpuWithTheirBindGroups) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  Shared shared;
  shared.views[kViewOrbit] = ViewFrame{};
  PaletteMesh& mesh = shared.placed_mesh.mesh;
  mesh.vertices.resize(3);
  mesh.indices = {0, 1, 2};
  mesh.ranges = {{0, 3}, {0, 9}, {2, 1}};  // the last two lie outside the index list
  mesh.cells = {block_textures::solid_cell({10, 20, 30}), block_textures::solid_cell({40, 50, 60})};
  shared.placed_mesh.generation = 1;
  shared.placed_instances.items = {of_model(0), of_model(0), of_model(1)};
  shared.placed_instances.generation = 1;
  gpu::Queue queue = device->queue();
  t.prepare(*device, queue, shared, kViewOrbit);
  // The GPU side tells the frames what kind of rasteriser draws them.
  EXPECT_EQ(shared.software_raster, device->adapter_info().device_type == gpu::DeviceType::Cpu);

  EXPECT_EQ(t.object_meshes.ranges, (std::vector<std::array<uint32_t, 2>>{{0, 3}, {0, 0}, {0, 0}}));
  EXPECT_EQ(t.object_meshes.vertices.size(), 3u * 40);
  EXPECT_EQ(t.object_meshes.indices.size(), 3u * 4);
  EXPECT_EQ(t.ghost_instances.count, 3u);
  EXPECT_EQ(t.object_meshes.draws, (std::vector<std::array<uint32_t, 3>>{{0, 0, 2}, {1, 2, 3}}));
  EXPECT_TRUE(t.cover_meshes.draws.empty());
  const terrain3d::ViewGpu& v = t.views.at(kViewOrbit);
  EXPECT_TRUE(v.ghost_group);
  EXPECT_TRUE(v.cover_group) << "an empty cover mesh still has its texture array";
  EXPECT_TRUE(t.object_meshes.textures);

  // Unchanged generations upload nothing again; a new instance list is written and listed anew.
  const gpu::Buffer before = t.object_meshes.vertices;
  shared.placed_instances.items.resize(5000, of_model(0));
  shared.placed_instances.generation = 2;
  t.prepare(*device, queue, shared, kViewOrbit);
  EXPECT_EQ(t.object_meshes.vertices.object(), before.object());
  EXPECT_EQ(t.ghost_instances.count, 5000u);
  EXPECT_GE(t.ghost_instances.capacity, 5000u) << "grown past the first 4,096";
  EXPECT_EQ(t.object_meshes.draws.back(), (std::array<uint32_t, 3>{0, 3, 5000}));
}

// Nine pages in a row, each page one material, the next page another.
core::TerrainProject nine_pages() {
  core::TerrainProject p = core::TerrainProject::new_flat(9 * 1024, 8).value();
  const auto materials = static_cast<uint64_t>(p.materials.size());
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_surface_at(i, static_cast<uint8_t>(((i % p.width) / 1024) % materials));
  return p;
}

TEST_F(TerrainGpuFrame, PagesPastTheLayerLimitAreSplitOverArraysAndAllDraw) {
  const core::TerrainProject p = nine_pages();
  ASSERT_GE(p.materials.size(), 3u);
  // The colour map on a device with the full limit, then on one holding 4 layers per array.
  struct Drawn {
    std::vector<uint8_t> rgba;
    size_t slots = 0;
  };
  auto draw = [&](const gpu::Device& device, TerrainGpu& t) {
    TerrainRenderer r = TerrainRenderer::make(p);
    r.limit_slots(p, device.limits().max_texture_array_layers);
    stream(r, p, t, device);
    gpu::Queue queue = device.queue();
    auto rgba = r.render_offscreen(t, device, queue, kViewColorMap, 9 * 1024, 8, TextureFormat::Rgba8Unorm);
    std::lock_guard lock(r.shared->mutex);
    EXPECT_TRUE(r.shared->shared.uploads.empty()) << "every upload taken";
    return Drawn{rgba ? *rgba : std::vector<uint8_t>{}, r.residency.slots.size()};
  };
  gpu::DeviceDescriptor four;
  four.max_texture_array_layers = 4;
  auto full_device = test::open_test_device();
  auto split_device = test::open_test_device(four);
  ASSERT_THAT(full_device, test::IsOk());
  ASSERT_THAT(split_device, test::IsOk());
  TerrainGpu full_gpu = TerrainGpu::make(*full_device, TextureFormat::Rgba8Unorm);
  TerrainGpu split_gpu = TerrainGpu::make(*split_device, TextureFormat::Rgba8Unorm);
  const auto [full, full_slots] = draw(*full_device, full_gpu);
  const auto [split, split_slots] = draw(*split_device, split_gpu);
  ASSERT_EQ(full.size(), size_t{9 * 1024} * 8 * 4);
  ASSERT_EQ(split.size(), full.size());

  EXPECT_EQ(full_slots, 9u);
  EXPECT_EQ(split_slots, 4u) << "the residency stays within the limit";
  EXPECT_EQ(split_gpu.fine_pages[terrain3d::kHeight]->texture.size().depth_or_array_layers, 4u);
  EXPECT_EQ(split_gpu.coarse_per_array, 4u);
  EXPECT_TRUE(full_gpu.one_coarse_array) << "the programs reading one coarse array";
  EXPECT_FALSE(split_gpu.one_coarse_array) << "the programs reading all three";
  for (uint32_t c = 0; c < terrain3d::kPageChannels; ++c) {
    ASSERT_EQ(split_gpu.coarse_split[c].size(), 2u) << "three arrays per coarse plane, channel " << c;
    EXPECT_EQ(split_gpu.coarse_pages[c]->texture.size().depth_or_array_layers, 4u);
    EXPECT_EQ(split_gpu.coarse_split[c][0].texture.size().depth_or_array_layers, 4u);
    EXPECT_EQ(split_gpu.coarse_split[c][1].texture.size().depth_or_array_layers, 1u) << "page 8 alone";
  }
  for (uint32_t page = 0; page < 9; ++page) {
    const uint32_t x = page * 1024 + 512;
    SCOPED_TRACE(page);
    EXPECT_EQ(pixel(split, 9 * 1024, x, 4)[3], 255) << "drawn";
    if (page > 0) {
      EXPECT_NE(pixel(full, 9 * 1024, x, 4), pixel(full, 9 * 1024, x - 1024, 4)) << "pages tell apart";
    }
  }
  size_t differing = 0;
  for (size_t i = 0; i < full.size(); ++i) differing += full[i] != split[i];
  EXPECT_EQ(differing, 0u) << "the split map draws every pixel as the unsplit one";
}

TEST(CoarseLayer, PagesFillArraysInOrderAndNoneLiePastTheLast) {
  struct Case {
    uint64_t logical;
    uint32_t per_array;
    std::optional<std::pair<uint32_t, uint32_t>> want;
  };
  const Case cases[] = {{0, 4, std::pair{0u, 0u}}, {3, 4, std::pair{0u, 3u}},  {4, 4, std::pair{1u, 0u}},
                        {8, 4, std::pair{2u, 0u}}, {11, 4, std::pair{2u, 3u}}, {12, 4, std::nullopt},
                        {4095, 2048, std::pair{1u, 2047u}}, {5, 0, std::nullopt}, {2, 0, std::pair{2u, 0u}}};
  for (const Case& c : cases) {
    const auto got = terrain3d::coarse_layer(c.logical, c.per_array);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.logical << " of " << c.per_array;
    if (got) {
      EXPECT_EQ(std::pair(got->array, got->layer), *c.want) << c.logical;
    }
  }
}

}  // namespace
}  // namespace quarrend::render
