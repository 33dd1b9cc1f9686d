// The renderer's offscreen path: the frame upload of one view outside the paint pass, and its
// draw into an offscreen pass with read-back.
#include "render/terrain/offscreen.hpp"
#include "render/terrain/terrain_gpu.hpp"

namespace quarrend::render {

void TerrainRenderer::pump_gpu(terrain3d::TerrainGpu& gpu, const gpu::Device& device, gpu::Queue& queue,
                               uint32_t view) const {
  {
    std::lock_guard lock(shared->mutex);
    gpu.prepare(device, queue, shared->shared, view);
  }
  queue.submit(std::span<const gpu::CommandBuffer>());
}

Result<std::vector<uint8_t>> TerrainRenderer::render_offscreen(const terrain3d::TerrainGpu& gpu, const gpu::Device& device,
                                                               gpu::Queue& queue, uint32_t view, uint32_t width,
                                                               uint32_t height, gpu::TextureFormat format) const {
  return render_pass_to_rgba(device, queue, width, height, format,
                             [&](gpu::CommandEncoder& encoder, const gpu::RenderPassDescriptor& pass) {
                               gpu::RenderPass p = encoder.begin_render_pass(pass);
                               gpu.paint(p, view);
                               p.end();
                             });
}

}  // namespace quarrend::render
