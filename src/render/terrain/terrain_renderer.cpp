// The CPU side of the terrain renderer.
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::render {

TerrainRenderer TerrainRenderer::make(const core::TerrainProject& project) {
  TerrainRenderer r;
  r.width_ = project.width;
  r.depth_ = project.depth;
  return r;
}

void TerrainRenderer::reset(const core::TerrainProject& project) {
  width_ = project.width;
  depth_ = project.depth;
  dirty_.clear();
  ++resets_;
}

void TerrainRenderer::set_placed_voxels(const core::TerrainProject&, std::optional<uint64_t> highlight) {
  highlight_ = highlight;
}

namespace terrain3d {

std::atomic<bool> RESET_PENDING{false};

namespace {
std::atomic<uint32_t> g_slot_cap{kUnlimitedSlots};
std::atomic<bool> g_coarse_drop{false};
}  // namespace

void set_slot_cap(uint32_t cap) { g_slot_cap.store(cap); }
uint32_t slot_cap() { return g_slot_cap.load(); }
void set_coarse_drop(bool on) { g_coarse_drop.store(on); }
bool coarse_drop() { return g_coarse_drop.load(); }

}  // namespace terrain3d

}  // namespace quarrend::render
