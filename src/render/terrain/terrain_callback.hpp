// The paint callback of a terrain view: the prepare step uploads the view's frame to the GPU
// (TerrainGpu::prepare under the renderer's hand-over lock), the paint step records its draws
// (TerrainGpu::paint). Both find the `TerrainGpu` in the callback resources; without one (no GPU
// set up) they do nothing and the view shows whatever its target was cleared to.
//
// UI thread only. Made by a view once per frame and dropped after the paint.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "render/paint_callback.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::render {

class TerrainCallback final : public PaintCallback {
 public:
  // `stamp`: the stamp of the frame the callback paints, recorded as shown once it has painted it.
  TerrainCallback(std::shared_ptr<SharedState> shared, uint32_t view, std::optional<uint64_t> stamp = std::nullopt)
      : shared_(std::move(shared)), view_(view), stamp_(stamp) {}
  // The callback of `view` over `renderer`'s hand-over record.
  static std::unique_ptr<TerrainCallback> of(const TerrainRenderer& renderer, uint32_t view) {
    return std::make_unique<TerrainCallback>(renderer.shared, view);
  }
  // The callback of `view`, or none when `target` already shows the view's frame as prepared now:
  // the same frame, the same page table, pages, block textures, meshes and billboard images, and
  // no upload handed over since its last paint. A still view thus keeps its last picture instead
  // of drawing it again; the view still shows the target every frame.
  static std::unique_ptr<TerrainCallback> unless_shown(const TerrainRenderer& renderer, uint32_t view,
                                                       const ViewTarget& target);

  std::vector<gpu::CommandBuffer> prepare(const gpu::Device& device, gpu::Queue& queue, gpu::CommandEncoder& encoder,
                                          CallbackResources& resources) override;
  void paint(gpu::RenderPass& pass, const CallbackResources& resources) const override;

 private:
  std::shared_ptr<SharedState> shared_;
  uint32_t view_ = 0;
  std::optional<uint64_t> stamp_;
};

// What a view's next paint would draw into `target`, as one hash over the view's frame and
// everything of `shared` the GPU side draws it with; none when the view has no frame. The caller
// holds the lock of `shared`.
std::optional<uint64_t> frame_stamp(const Shared& shared, uint32_t view, const ViewTarget& target);

}  // namespace quarrend::render
