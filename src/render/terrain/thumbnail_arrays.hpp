// The billboard thumbnails on the GPU: the images of every kind (40 views each, then the spawn
// marker) or their top-view images, resampled to 128 × 128 and stored in 2D texture arrays. More
// images than the device's layer limit are split over several arrays (array k holds images
// k × per_array onwards) and the billboard shader picks the array from the image's index, so the
// billboards of later kinds never sample another kind's layers.
//
// Runs on the thread that owns the device.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/billboard_snapshot.hpp"
#include "render/gpu/gpu.hpp"
#include "render/terrain/billboards.hpp"

namespace quarrend::render::terrain3d {

// Arrays the billboard shader binds; at the 2,048 layers every OpenGL 4.5 device offers they hold
// 409 kinds of 40 views.
inline constexpr uint32_t kThumbArrays = 8;
// The bindings of thumbnail arrays 1 … kThumbArrays − 1 (array 0 is binding 1, its sampler 2).
inline constexpr uint32_t kFirstThumbBinding = 3;
// The side of every stored thumbnail.
inline constexpr uint32_t kThumbSide = 128;

struct ThumbnailArrays {
  std::vector<gpu::Texture> textures;
  std::vector<gpu::TextureView> views;  // one 2D-array view per texture
  uint32_t per_array = 1;               // layers of every array but possibly the last
  uint64_t stored = 0;                  // images stored; fewer than given only past kThumbArrays

  explicit operator bool() const { return !views.empty(); }
};

// The snapshot camera of view (ring, azimuth) of a job: eye at distance 2r + 1 from the centre at
// elevation (ring + 0.5)·π/8 and azimuth j·2π/10, looking at the centre; orthographic with
// half-extent max(r, 0.5), near 0.01, far 3r + 2.
math::Mat4 snapshot_mvp(const BillboardSnapshotJob& job, uint32_t ring, uint32_t azimuth);

// The images of the side-view arrays: per job its 40 views (ring-major), blank for a job without
// mesh or textures, then the marker image when there is one.
std::vector<BillboardImage> billboard_images(const gpu::Device& device, gpu::Queue& queue,
                                             SnapshotRenderer& snapshots, const BillboardAtlas& atlas);

// An image resampled by nearest neighbour to 128 × 128 RGBA: target (c, r) takes source
// (min(c·w >> 7, w − 1), min(r·h >> 7, h − 1)) with w, h at least 1. Pixels past the end of a
// short pixel buffer are transparent.
std::vector<uint8_t> resample_thumbnail(const BillboardImage& image);

// The arrays of `images` under `label`: per_array = min(max_layers, max(count, 1)), then
// ceil(count / per_array) arrays (at least one, at most kThumbArrays; images past those are not
// stored and a line is logged), each 128 × 128 rgba8unorm with one level; their layers can be
// read back (copy source) for inspection.
ThumbnailArrays build_thumbnail_arrays(const gpu::Device& device, gpu::Queue& queue, uint32_t max_layers,
                                       std::string_view label, std::span<const BillboardImage> images);

}  // namespace quarrend::render::terrain3d
