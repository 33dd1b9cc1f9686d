// The terrain view's prepare and paint steps.
#include "render/terrain/terrain_callback.hpp"

#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

#include "core/codec/hash_writer.hpp"
#include "render/terrain/terrain_gpu.hpp"

namespace quarrend::render {

namespace {

// A view frame's fingerprint: plain values fed, in order, to the in-memory fingerprint hash.
class StampHash {
 public:
  template <class T>
  void value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    h_.bytes(ByteSpan(reinterpret_cast<const uint8_t*>(&v), sizeof v));
  }
  template <class T>
  void list(const std::vector<T>& items) {
    static_assert(std::is_trivially_copyable_v<T>);
    h_.bytes(ByteSpan(reinterpret_cast<const uint8_t*>(items.data()), items.size() * sizeof(T)));
  }
  uint64_t result() const { return h_.finish(); }

 private:
  core::rec::WordHasher h_;
};

}  // namespace

std::optional<uint64_t> frame_stamp(const Shared& shared, uint32_t view, const ViewTarget& target) {
  const auto found = shared.views.find(view);
  if (found == shared.views.end() || !target.ready()) return std::nullopt;
  const ViewFrame& frame = found->second;
  StampHash h;
  h.value(view);
  h.value(target.image_id());
  h.value(target.width());
  h.value(target.height());
  h.list(frame.patches);
  h.list(frame.water);
  h.value(frame.uniforms);
  // The list's version names its content (0 is an empty list made on the spot).
  h.value(frame.billboard_version);
  h.value(frame.billboards ? frame.billboards->size() : size_t{0});
  h.value(frame.draw_mode);
  h.value(frame.near_count);
  h.value(frame.bb_right);
  h.value(frame.bb_up);
  h.value(frame.eye);
  h.value(frame.is_map);
  h.value(frame.covers);
  h.value(shared.generation);
  h.value(shared.page_table_generation);
  h.value(shared.uploads_handed);
  h.value(shared.uploads.size());
  h.value(shared.block_texture_bytes.generation);
  h.value(shared.placed_mesh.generation);
  h.value(shared.placed_instances.generation);
  // A map draws no ground-cover models: the 3D views rebuilding theirs leave it as it is.
  if (!frame.is_map) {
    h.value(shared.cover_mesh.generation);
    h.value(shared.cover_instances.generation);
  }
  h.value(shared.billboard_atlas.generation);
  return h.result();
}

std::unique_ptr<TerrainCallback> TerrainCallback::unless_shown(const TerrainRenderer& renderer, uint32_t view,
                                                               const ViewTarget& target) {
  std::optional<uint64_t> stamp;
  {
    std::lock_guard lock(renderer.shared->mutex);
    const Shared& s = renderer.shared->shared;
    stamp = frame_stamp(s, view, target);
    const auto shown = s.shown.find(view);
    if (stamp && shown != s.shown.end() && shown->second == *stamp) return nullptr;
  }
  return std::make_unique<TerrainCallback>(renderer.shared, view, stamp);
}

std::vector<gpu::CommandBuffer> TerrainCallback::prepare(const gpu::Device& device, gpu::Queue& queue,
                                                         gpu::CommandEncoder& /*encoder*/,
                                                         CallbackResources& resources) {
  auto* gpu = resources.find<terrain3d::TerrainGpu>();
  if (gpu == nullptr || !shared_) return {};
  // The uploads go through the queue's writes, which the frame's next submission carries.
  std::lock_guard lock(shared_->mutex);
  gpu->prepare(device, queue, shared_->shared, view_);
  // Only a frame the GPU side can draw counts as shown: one waiting for its pages paints again, as
  // does one drawn while the page textures or the fine set are made, taken in a frame after.
  if (stamp_ && !gpu->paint_steps(view_).empty() && !gpu->making_fine_pages() && !gpu->making_pages()) {
    shared_->shared.shown[view_] = *stamp_;
  }
  return {};
}

void TerrainCallback::paint(gpu::RenderPass& pass, const CallbackResources& resources) const {
  const auto* gpu = resources.find<terrain3d::TerrainGpu>();
  if (gpu == nullptr) return;
  gpu->paint(pass, view_);
}

}  // namespace quarrend::render
