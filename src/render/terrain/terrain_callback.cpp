// The terrain view's prepare and paint steps.
#include "render/terrain/terrain_callback.hpp"

#include <mutex>

#include "render/terrain/terrain_gpu.hpp"

namespace quarrend::render {

std::vector<gpu::CommandBuffer> TerrainCallback::prepare(const gpu::Device& device, gpu::Queue& queue,
                                                         gpu::CommandEncoder& /*encoder*/,
                                                         CallbackResources& resources) {
  auto* gpu = resources.find<terrain3d::TerrainGpu>();
  if (gpu == nullptr || !shared_) return {};
  // The uploads go through the queue's writes, which the frame's next submission carries.
  std::lock_guard lock(shared_->mutex);
  gpu->prepare(device, queue, shared_->shared, view_);
  return {};
}

void TerrainCallback::paint(gpu::RenderPass& pass, const CallbackResources& resources) const {
  const auto* gpu = resources.find<terrain3d::TerrainGpu>();
  if (gpu == nullptr) return;
  gpu->paint(pass, view_);
}

}  // namespace quarrend::render
