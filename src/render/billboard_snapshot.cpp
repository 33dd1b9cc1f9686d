// The framing of billboard snapshot jobs and the snapshot renderer in its present form.
#include "render/billboard_snapshot.hpp"

#include <algorithm>
#include <cmath>

namespace quarrend::render {

SnapshotRenderer SnapshotRenderer::make(const gpu::Device&) { return SnapshotRenderer{}; }

PreparedSnapshot SnapshotRenderer::prepare_job(const gpu::Device&, gpu::Queue&, const BillboardSnapshotJob& job) {
  return {block_model_mesh::model_draw_list(job.instances)};
}

Thumbnail SnapshotRenderer::draw_and_read(const gpu::Device&, gpu::Queue&, const PreparedSnapshot&, const math::Mat4&,
                                          std::array<float, 3>) {
  return {std::vector<uint8_t>(size_t{kSide} * kSide * 4, 0), kSide, kSide};
}

namespace billboard {

BillboardSnapshotJob snapshot_job(const core::Schematic& schematic) {
  const double w = schematic.size[0], h = schematic.size[1], l = schematic.size[2];
  BillboardSnapshotJob job;
  job.center = {static_cast<float>(w / 2), static_cast<float>(h / 2), static_cast<float>(l / 2)};
  job.radius = static_cast<float>(0.5 * std::max(1.0, std::sqrt(w * w + h * h + l * l)));
  return job;
}

}  // namespace billboard
}  // namespace quarrend::render
