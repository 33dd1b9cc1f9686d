// The paint callback of a terrain view: the prepare step uploads the view's frame to the GPU
// (TerrainGpu::prepare under the renderer's hand-over lock), the paint step records its draws
// (TerrainGpu::paint). Both find the `TerrainGpu` in the callback resources; without one (no GPU
// set up) they do nothing and the view shows whatever its target was cleared to.
//
// UI thread only. Made by a view once per frame and dropped after the paint.
#pragma once

#include <cstdint>
#include <memory>

#include "render/paint_callback.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::render {

class TerrainCallback final : public PaintCallback {
 public:
  TerrainCallback(std::shared_ptr<SharedState> shared, uint32_t view) : shared_(std::move(shared)), view_(view) {}
  // The callback of `view` over `renderer`'s hand-over record.
  static std::unique_ptr<TerrainCallback> of(const TerrainRenderer& renderer, uint32_t view) {
    return std::make_unique<TerrainCallback>(renderer.shared, view);
  }

  std::vector<gpu::CommandBuffer> prepare(const gpu::Device& device, gpu::Queue& queue, gpu::CommandEncoder& encoder,
                                          CallbackResources& resources) override;
  void paint(gpu::RenderPass& pass, const CallbackResources& resources) const override;

 private:
  std::shared_ptr<SharedState> shared_;
  uint32_t view_ = 0;
};

}  // namespace quarrend::render
