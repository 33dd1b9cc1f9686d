// The order dirty pages are drained in and how many a frame takes: a new or reloaded map has every
// page dirty, and a frame can build only some of them, so the pages the view shows come first
// (nearest the point the view is centred on first), then the rest outward, and a frame takes
// pages until its drain budget is spent.
//
// Pure functions over plain records; any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "render/math.hpp"
#include "render/terrain/terrain3d.hpp"

namespace quarrend::render {

// Where the view preparing a frame looks: its world-to-clip matrix, the ground point it is
// centred on (a 3D view's eye, a top-down view's middle), and the height range of page boxes.
struct DrainFocus {
  math::Mat4 view_proj{};
  float x = 0.0f, z = 0.0f;
  float y0 = -64.0f, y1 = 320.0f;
};

// The fewest pages one drain takes, however long they take: a frame always makes progress.
inline constexpr size_t kMinDrainPages = 2;
// The time one drain may spend building uploads beyond its first pages, so that the pages a view
// waits for do not stretch its frames much.
inline constexpr std::chrono::microseconds kDrainBudget{30000};

// Sorts `keys` (pages of 1024 cells): pages whose box meets the view's frustum first, then by the
// squared distance of their centre to the focus point, ties by row then column.
void order_for_drain(std::vector<PageKey>& keys, const DrainFocus& focus);

// The ground point a top-down view is centred on: the middle of its clip space taken back to the
// world.
DrainFocus map_focus(const math::Mat4& view_proj, float y0, float y1);

}  // namespace quarrend::render
