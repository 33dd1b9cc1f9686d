// The renderer's offscreen path: the frame upload of one view outside the paint pass, and its
// draw into an offscreen pass with read-back.
#include <algorithm>
#include <span>

#include "render/terrain/offscreen.hpp"
#include "render/terrain/picture_draw.hpp"
#include "render/terrain/terrain_gpu.hpp"

namespace quarrend::render {

void TerrainRenderer::pump_gpu(terrain3d::TerrainGpu& gpu, const gpu::Device& device, gpu::Queue& queue,
                               uint32_t view) const {
  {
    // The renderer changes the shared record under this same mutex, so `prepare` reads it whole.
    // The block ends the lock before the submit below, which needs nothing from that record.
    std::lock_guard lock(shared->mutex);
    // A picture drawn in one go waits for a fine set being made: its pages would be coarse.
    gpu.prepare(device, queue, shared->shared, view, terrain3d::TerrainGpu::FineSet::Wait);
  }
  // No commands were recorded here, hence the empty list.
  queue.submit(std::span<const gpu::CommandBuffer>());
}

// Paints the whole view in one pass from what the GPU side already holds for it; it uploads
// nothing itself. A view without a terrain group yields no steps, so the pass ends with no draws.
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

// The pieces are cut once, here, but `paint` looks the view up again at each draw, so its record
// has to stay until `finish`. With `patches` 4, a terrain step over 0 to 10 becomes 0 to 4, 4 to 8
// and 8 to 10.
Result<PictureDraw> PictureDraw::begin(const terrain3d::TerrainGpu& gpu, const gpu::Device& device, uint32_t view,
                                       uint32_t width, uint32_t height, gpu::TextureFormat format, uint32_t patches) {
  Result<OffscreenPicture> picture = OffscreenPicture::make(device, width, height, format);
  if (!picture) return std::move(picture).error();
  PictureDraw d;
  d.picture_ = std::move(picture).value();
  d.pieces_ = gpu.paint_pieces(view, patches);
  d.view_ = view;
  return d;
}

void PictureDraw::draw(const terrain3d::TerrainGpu& gpu, const gpu::Device& device, gpu::Queue& queue, size_t pieces) {
  // With 2 pieces left, a request for 4 draws 2 and a request for 0 draws 1.
  const size_t count = std::min(std::max<size_t>(pieces, 1), pieces_left());
  if (count == 0) return;
  // Taken in list order, which keeps the sky after the ground.
  const std::span<const terrain3d::PaintStep> these(pieces_.data() + next_, count);
  picture_.draw(device, queue, [&](gpu::CommandEncoder& encoder, const gpu::RenderPassDescriptor& pass) {
    gpu::RenderPass p = encoder.begin_render_pass(pass);
    gpu.paint(p, view_, these);
    p.end();
  });
  next_ += count;
}

Result<std::vector<uint8_t>> PictureDraw::finish(const terrain3d::TerrainGpu& gpu, const gpu::Device& device,
                                                 gpu::Queue& queue) {
  if (pieces_left() > 0) draw(gpu, device, queue, pieces_left());
  return picture_.read(device, queue);
}

Result<MapRowsDraw> MapRowsDraw::begin(const gpu::Device& device, uint32_t width, uint32_t height,
                                       gpu::TextureFormat format) {
  Result<OffscreenPicture> picture = OffscreenPicture::make(device, width, height, format);
  if (!picture) return std::move(picture).error();
  MapRowsDraw d;
  d.picture_ = std::move(picture).value();
  return d;
}

// Each call repeats all of the view's steps and lets the scissor keep them to the next band: 100
// rows at 30 a call give bands of 30, 30, 30 and 10.
void MapRowsDraw::draw(const terrain3d::TerrainGpu& gpu, const gpu::Device& device, gpu::Queue& queue, uint32_t view,
                       uint32_t rows) {
  const uint32_t count = std::min(std::max(rows, 1u), rows_left());
  if (count == 0) return;
  const terrain3d::TerrainGpu::PaintRows band{next_, count, picture_.width()};
  picture_.draw(device, queue, [&](gpu::CommandEncoder& encoder, const gpu::RenderPassDescriptor& pass) {
    gpu::RenderPass p = encoder.begin_render_pass(pass);
    // The temporary step list lives until `paint` returns, so the span over it stays valid.
    gpu.paint(p, view, gpu.paint_steps(view), &band);
    p.end();
  });
  next_ += count;
}

}  // namespace quarrend::render
