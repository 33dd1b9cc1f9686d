// Offscreen snapshots of block objects: `BillboardSnapshotJob`, what a snapshot draws of a
// schematic or a single block (its block instances, its palette mesh and the sphere it is framed
// on); `SnapshotRenderer`, which draws a job into a 128 × 128 image kept in memory (thumbnails of
// objects and blocks, and the terrain renderer's billboard views); `PaletteColors`, one average
// colour per palette entry for coloured billboards.
//
// The jobs and colours: pure functions over the block sources, any thread. The renderer: the
// thread that owns the device; it blocks that thread until each image is read back.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/schematic/schematic.hpp"
#include "render/block_model_mesh.hpp"
#include "render/block_provider.hpp"
#include "render/gpu/gpu.hpp"
#include "render/math.hpp"
#include "render/object_preview.hpp"

namespace quarrend::render {

struct BillboardSnapshotJob {
  std::vector<VoxelInstance> instances;  // one per drawn block
  PaletteMesh mesh;
  std::array<float, 3> center{};  // centre of the bounding box, in blocks
  float radius = 0.5f;            // radius of the bounding sphere, in blocks
};

// A read-back snapshot: RGBA, rows top first, 128 × 128, sRGB-encoded, alpha 0 where nothing drew.
struct Thumbnail {
  std::vector<uint8_t> rgba;
  uint32_t width = 0, height = 0;
};

// A job ready to draw: the bind group of its texture array and its draws as (mesh range, first
// instance, end instance). Belongs to the caller; valid until the renderer's next prepare_job.
struct PreparedSnapshot {
  gpu::BindGroup group;
  std::vector<std::array<uint32_t, 3>> batches;
};

class SnapshotRenderer {
 public:
  static constexpr uint32_t kSide = 128;
  static constexpr uint64_t kStartInstances = 4096;

  static SnapshotRenderer make(const gpu::Device& device);
  // Uploads the job's textures, mesh and instances (sorted by range, at most what the instance
  // buffer can grow to hold).
  PreparedSnapshot prepare_job(const gpu::Device& device, gpu::Queue& queue, const BillboardSnapshotJob& job);
  // The prepared job seen through `mvp`, lit from `light`. Fails when the image cannot be read back
  // (a lost device); nothing unmapped is ever read.
  Result<Thumbnail> draw_and_read(const gpu::Device& device, gpu::Queue& queue, const PreparedSnapshot& job,
                                  const math::Mat4& mvp, std::array<float, 3> light);
  // The job from the fixed thumbnail camera; a job without instances or cells gives a transparent
  // image without touching the GPU.
  Result<Thumbnail> render_thumbnail(const gpu::Device& device, gpu::Queue& queue, const BillboardSnapshotJob& job);
  // Shrinks the instance buffer to one instance.
  void trim(const gpu::Device& device);

  uint64_t instance_capacity() const { return capacity_; }

 private:
  object_preview::Targets targets_;
  gpu::Buffer readback_, uniforms_, vertices_, indices_, instance_buffer_;
  gpu::BindGroupLayout layout_;
  gpu::Sampler sampler_;
  gpu::RenderPipeline pipeline_;
  std::vector<std::pair<uint32_t, uint32_t>> ranges_;
  uint64_t capacity_ = 0;
};

// The camera of render_thumbnail: orthographic with half extent max(radius, 0.5), the eye at
// 2 × radius + 1 from the centre towards pitch 0.55 and yaw 0.9.
math::Mat4 thumbnail_mvp(const BillboardSnapshotJob& job);

struct PaletteColors {
  // Per palette entry, the alpha-weighted average colour of its side cell and its mean alpha; none
  // for air and for blocks the provider lacks.
  static std::vector<std::optional<std::array<uint8_t, 4>>> resolve(const core::Schematic& schematic,
                                                                    BlockProvider& provider);
};

namespace billboard {

// Instances kept before hidden-block culling starts (just under 256 MiB of instances).
inline constexpr uint64_t kSnapshotReserve = 7'456'540;

// The job of a schematic: every visible block (air and blocks the sources lack left out), with
// fully enclosed blocks dropped once their count passes `reserve`; centred on the box, framed on
// half its diagonal (at least 0.5).
BillboardSnapshotJob snapshot_job(const core::Schematic& schematic, uint64_t reserve = kSnapshotReserve);
// The job of one block at (0, 0, 0), or none when the sources do not know it.
std::optional<BillboardSnapshotJob> block_snapshot_job(std::string_view block_id);

}  // namespace billboard
}  // namespace quarrend::render
