// The snapshot job of an object's billboard images: `BillboardSnapshotJob`, what the offscreen
// snapshot pass draws of a schematic (its block instances and palette mesh) and the sphere it is
// framed on. Until the snapshot pass exists the job carries no blocks, only its framing, so the
// billboards of every kind take blank images but the right size and centre.
//
// `SnapshotRenderer` is the offscreen renderer of those images. In its present form it prepares a
// job's draw list and reads back a blank 128 × 128 image: jobs carry no blocks yet, and the
// terrain renderer gives a job without mesh its blank images without drawing.
//
// The jobs: pure functions, any thread. The renderer: the thread that owns the device.
#pragma once

#include <array>
#include <vector>

#include "core/schematic/schematic.hpp"
#include "render/block_model_mesh.hpp"
#include "render/gpu/gpu.hpp"
#include "render/math.hpp"

namespace quarrend::render {

struct BillboardSnapshotJob {
  std::vector<VoxelInstance> instances;  // one per drawn block
  PaletteMesh mesh;
  std::array<float, 3> center{};  // centre of the bounding box, in blocks
  float radius = 0.5f;            // radius of the bounding sphere, in blocks
};

// A read-back snapshot: RGBA, rows top first, 128 × 128.
struct Thumbnail {
  std::vector<uint8_t> rgba;
  uint32_t width = 0, height = 0;
};

// A job ready to draw: its draws as (mesh range, first instance, end instance).
struct PreparedSnapshot {
  std::vector<std::array<uint32_t, 3>> batches;
};

class SnapshotRenderer {
 public:
  static constexpr uint32_t kSide = 128;

  static SnapshotRenderer make(const gpu::Device& device);
  // The job's draw list: one batch per run of consecutive instances of one mesh range.
  PreparedSnapshot prepare_job(const gpu::Device& device, gpu::Queue& queue, const BillboardSnapshotJob& job);
  // The job seen through `mvp` with light from `light`: for now a blank (transparent) image.
  Thumbnail draw_and_read(const gpu::Device& device, gpu::Queue& queue, const PreparedSnapshot& job,
                          const math::Mat4& mvp, std::array<float, 3> light);
};

namespace billboard {

// The job of a schematic: centred on its box (w/2, h/2, l/2), framed on half its diagonal, at
// least 0.5 so an empty volume still frames one block.
BillboardSnapshotJob snapshot_job(const core::Schematic& schematic);

}  // namespace billboard
}  // namespace quarrend::render
