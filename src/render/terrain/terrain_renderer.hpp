// The CPU side of the terrain renderer in its first form: it records what the interface asks of
// it (frame starts, resets, changed rectangles, the placed-object highlight) for the GPU side to
// act on, plus the two process-wide 3D settings the quality governor steers. The cameras are plain
// records.
//
// UI thread only, apart from the atomics, which any thread may set.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "render/terrain/camera.hpp"

namespace quarrend::render {

struct DirtyRect {
  uint64_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  friend bool operator==(const DirtyRect&, const DirtyRect&) = default;
};

class TerrainRenderer {
 public:
  static TerrainRenderer make(const core::TerrainProject& project);

  void begin_frame() { ++frames_; }
  // Everything is to be rebuilt from the project.
  void reset(const core::TerrainProject& project);
  // The inclusive cell rectangle changed.
  void mark_dirty_rect(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) { dirty_.push_back({x0, z0, x1, z1}); }
  void set_show_block_textures(bool on) { show_block_textures_ = on; }
  void set_water_visible(bool on) { water_visible_ = on; }
  void set_placed_voxels(const core::TerrainProject& project, std::optional<uint64_t> highlight);

  uint64_t frames() const { return frames_; }
  uint64_t resets() const { return resets_; }
  const std::vector<DirtyRect>& dirty_rects() const { return dirty_; }
  std::optional<uint64_t> highlight() const { return highlight_; }
  uint64_t width() const { return width_; }
  uint64_t depth() const { return depth_; }

 private:
  uint64_t width_ = 0, depth_ = 0;
  uint64_t frames_ = 0, resets_ = 0;
  std::vector<DirtyRect> dirty_;
  std::optional<uint64_t> highlight_;
  bool show_block_textures_ = false;
  bool water_visible_ = true;
};

namespace terrain3d {

inline constexpr uint32_t kUnlimitedSlots = std::numeric_limits<uint32_t>::max();

// Set by whoever needs the renderer rebuilt; the frame loop swaps it to false.
extern std::atomic<bool> RESET_PENDING;

void set_slot_cap(uint32_t cap);
uint32_t slot_cap();
void set_coarse_drop(bool on);
bool coarse_drop();

}  // namespace terrain3d

}  // namespace quarrend::render
