// Billboards: the instance record the billboard shader reads, and the per-view selection of the
// billboards near the eye, at most MAX_BILLBOARDS of them.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quarrend::render {

// The most billboards one view draws.
inline constexpr size_t MAX_BILLBOARDS = 200'000;
// Views per kind in the snapshot array: 4 elevation rings of 10 azimuths.
inline constexpr uint32_t BILLBOARD_VIEWS = 40;
// Layer bit of the spawn marker: anchored at its feet and always facing the camera.
inline constexpr uint32_t BILLBOARD_FIXED = 0x40000000;

// One billboard: 32 bytes, the per-instance attributes of the billboard shader.
struct BillboardInstance {
  float anchor[3] = {0.0f, 0.0f, 0.0f};  // world position
  uint32_t layer = 0;                    // base texture layer, and BILLBOARD_FIXED for the marker
  float size[2] = {0.0f, 0.0f};          // quad width and height in blocks
  uint32_t reserved[2] = {0, 0};
  friend bool operator==(const BillboardInstance&, const BillboardInstance&) = default;
};
static_assert(sizeof(BillboardInstance) == 32);

// The instances whose horizontal distance from (qx, qz) is at most `distance` (a NaN distance
// keeps none), the `limit` nearest of them when more remain, in no particular order. Linear time.
std::vector<BillboardInstance> select_near(std::span<const BillboardInstance> all, float qx, float qz, float distance,
                                           size_t limit = MAX_BILLBOARDS);

}  // namespace quarrend::render
