// Billboard thumbnails resampled and split over texture arrays.
#include "render/terrain/thumbnail_arrays.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/platform/log.hpp"
#include "render/terrain/camera.hpp"
#include "render/terrain/terrain_shader.hpp"

namespace quarrend::render::terrain3d {

// Draws billboard jobs from a dome of fixed views, resamples the pictures to one square size and
// uploads them as layers of 2D-array textures. billboard_images takes a camera from snapshot_mvp
// for each view it draws and returns a flat list; build_thumbnail_arrays passes the images it
// keeps through resample_thumbnail and writes them to the GPU. A position in the list is an
// address: image i lands in array i / per_array, layer i % per_array. A blank or failed view
// therefore still takes its place.
math::Mat4 snapshot_mvp(const BillboardSnapshotJob& job, uint32_t ring, uint32_t azimuth) {
  const double e = (ring + 0.5) * std::numbers::pi / 8, a = azimuth * 2 * std::numbers::pi / BB_PER_RING;
  // The sphere of radius r about the centre spans depths r + 1 to 3r + 1, inside the clip range
  // below: for r = 4 the eye is 9 away, the depths are 5 to 13 and the far plane is at 14.
  const double r = job.radius, d = 2 * r + 1;
  const Vec3 eye = {static_cast<float>(job.center[0] + d * std::cos(e) * std::cos(a)),
                    static_cast<float>(job.center[1] + d * std::sin(e)),
                    static_cast<float>(job.center[2] + d * std::cos(e) * std::sin(a))};
  // A job of radius 0 would otherwise give a view volume of no width.
  const auto h = static_cast<float>(std::max(r, 0.5));
  return math::mat_mul(camera::orthographic(h, h, 0.01f, static_cast<float>(3 * r + 2)),
                       camera::look_at(eye, job.center));
}

std::vector<BillboardImage> billboard_images(const gpu::Device& device, gpu::Queue& queue,
                                             SnapshotRenderer& snapshots, const BillboardAtlas& atlas) {
  // The light of every snapshot: (0.45, 0.8, 0.55) normalised.
  const float n = std::sqrt(0.45f * 0.45f + 0.8f * 0.8f + 0.55f * 0.55f);
  const std::array<float, 3> light = {0.45f / n, 0.8f / n, 0.55f / n};
  std::vector<BillboardImage> images;
  images.reserve(atlas.snapshot_jobs.size() * BILLBOARD_VIEWS + 1);
  for (const BillboardSnapshotJob& job : atlas.snapshot_jobs) {
    if (job.instances.empty() || job.mesh.cells.empty()) {
      // Blank: an image without pixel bytes reads transparent, at no cost per kind.
      images.insert(images.end(), BILLBOARD_VIEWS, BillboardImage{{}, kThumbSide, kThumbSide});
      continue;
    }
    // Prepared once for all the job's views; only the matrix changes between draws.
    const PreparedSnapshot prepared = snapshots.prepare_job(device, queue, job);
    for (uint32_t ring = 0; ring < BB_RINGS; ++ring) {
      for (uint32_t j = 0; j < BB_PER_RING; ++j) {
        Result<Thumbnail> t = snapshots.draw_and_read(device, queue, prepared, snapshot_mvp(job, ring, j), light);
        // A view that could not be read back stays transparent.
        if (!t) {
          images.push_back(BillboardImage{{}, kThumbSide, kThumbSide});
          continue;
        }
        images.push_back({std::move(t->rgba), t->width, t->height});
      }
    }
  }
  // Last, so that its presence shifts no view's index.
  if (atlas.marker_image) images.push_back(*atlas.marker_image);
  return images;
}

std::vector<uint8_t> resample_thumbnail(const BillboardImage& image) {
  // At least 1, or h − 1 and w − 1 below would wrap around in unsigned arithmetic.
  const uint64_t w = std::max<uint32_t>(image.width, 1), h = std::max<uint32_t>(image.height, 1);
  std::vector<uint8_t> out(size_t{kThumbSide} * kThumbSide * 4, 0);
  for (uint32_t r = 0; r < kThumbSide; ++r) {
    // The shift by 7 divides by 128 and must follow kThumbSide. With h = 200, row 64 reads source
    // row 100 and row 127 reads 198.
    const uint64_t sr = std::min((r * h) >> 7, h - 1);
    for (uint32_t c = 0; c < kThumbSide; ++c) {
      const uint64_t sc = std::min((c * w) >> 7, w - 1);
      const uint64_t at = (sr * w + sc) * 4;
      // A buffer shorter than width × height × 4 leaves the pixels it lacks transparent.
      if (at + 4 > image.rgba.size()) continue;
      std::copy_n(image.rgba.begin() + static_cast<ptrdiff_t>(at), 4, out.begin() + (size_t{r} * kThumbSide + c) * 4);
    }
  }
  return out;
}

ThumbnailArrays build_thumbnail_arrays(const gpu::Device& device, gpu::Queue& queue, uint32_t max_layers,
                                       std::string_view label, std::span<const BillboardImage> images) {
  ThumbnailArrays out;
  const uint64_t count = images.size();
  // 1,000 images at 256 layers give 4 arrays, the last with 232 layers; 3,000 images want 12
  // arrays, get 8 and keep 2,048 images.
  out.per_array = static_cast<uint32_t>(std::min<uint64_t>(std::max(max_layers, 1u), std::max<uint64_t>(count, 1)));
  const uint64_t wanted = std::max<uint64_t>((count + out.per_array - 1) / out.per_array, 1);
  const uint64_t arrays = std::min<uint64_t>(wanted, kThumbArrays);
  if (wanted > arrays) {
    core::log::info("[terrain] " + std::string(label) + " : " + std::to_string(count) + " images, " +
              std::to_string(arrays * out.per_array) + " gardees");
  }
  gpu::TextureViewDescriptor whole;
  whole.label = std::string(label);
  whole.dimension = gpu::TextureViewDimension::D2Array;
  for (uint64_t k = 0; k < arrays; ++k) {
    const uint64_t first = k * out.per_array;
    // Subtracting min(count, first) cannot wrap below zero; the lower bound of 1 gives an empty
    // set its single blank layer.
    const auto layers = static_cast<uint32_t>(std::clamp<uint64_t>(count - std::min(count, first), 1, out.per_array));
    gpu::Texture texture = device.create_texture({std::string(label), {kThumbSide, kThumbSide, layers}, 1, 1,
                                                  gpu::TextureFormat::Rgba8Unorm,
                                                  gpu::TextureUsage::CopyDst | gpu::TextureUsage::CopySrc |
                                                      gpu::TextureUsage::TextureBinding});
    // Every layer is written: a new texture's texels are not defined, and the blank layer of an
    // empty set must read transparent.
    for (uint32_t l = 0; l < layers; ++l) {
      const bool given = first + l < count;
      const std::vector<uint8_t> texels =
          given ? resample_thumbnail(images[first + l]) : std::vector<uint8_t>(size_t{kThumbSide} * kThumbSide * 4, 0);
      queue.write_texture({texture, 0, {0, 0, l}}, texels, {0, kThumbSide * 4, kThumbSide}, {kThumbSide, kThumbSide, 1});
      // Adds 0 for the blank layer of an empty set, which thus has a view yet counts no image.
      out.stored += given;
    }
    out.views.push_back(texture.create_view(whole));
    out.textures.push_back(std::move(texture));
  }
  return out;
}

}  // namespace quarrend::render::terrain3d
