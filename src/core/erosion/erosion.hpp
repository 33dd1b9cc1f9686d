// Hydraulic erosion of a height grid (`erode`): six passes, each routing water over the current
// terrain (core/flow), cutting along the flow paths with an implicit stream-power law whose
// strength grows with drainage area and slope, optionally depositing part of the cut material
// downstream, widening the cut channels by blurring the incision and optionally smoothing the
// grid. It works on a plain list of heights; callers write the result back themselves (tool
// constraints, height limits, undo).
//
//   std::atomic<uint64_t> done{0};
//   std::atomic<bool> stop{false};
//   if (erosion::peak_bytes(w, h, params) > what_fits) return refuse("not enough memory");
//   std::optional<std::vector<float>> out = erosion::erode(heights, w, h, params, &done, &stop);
//   // nothing: cancelled; done / erosion::kPasses is the progress meanwhile
//
// Determinism: the same heights, size and parameters give the same bits whatever the number of
// worker threads and whatever the wander-field cache holds. Parallel loops only write disjoint
// elements; every float sum runs sequentially in a fixed order.
//
// Concurrency: `erode` may run on several threads at once and may be entered from a TBB pool
// worker (it nests into the same pool). Its only shared state is the wander-field cache.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quarrend::core::erosion {

struct ErosionParams {
  float strength = 0.5f;    // 0 … 1, squared
  float smoothing = 0.0f;   // 0 … 1; blend factor 0.8 × smoothing
  float concavity = 0.0f;   // 0 … 1; area exponent 0.4 … 0.9, incision cap 8 … 24
  float deposition = 0.0f;  // 0 … 1; deposition rate 0 … 5
  float water_level = 0.0f;  // outlets; nothing is cut at or below it, nothing deposited above it
  float cell_size = 1.0f;    // horizontal size of a cell in blocks, at least 0.001
};

inline constexpr uint64_t kPasses = 6;
// Cell indices of the routing are 32-bit and its link offsets too: a grid with more cells than
// this comes back unchanged, and `peak_bytes` says it cannot run.
inline constexpr uint64_t kMaxCells = uint64_t{1} << 29;

// The eroded heights (width × depth values by cell index x + z × width), or nothing when `cancel`
// was set at the start of a pass. A grid narrower or shallower than 3 cells, a list shorter than
// width × depth or a grid beyond kMaxCells comes back as a copy of the whole input. `progress`
// gains one after every completed pass; both pointers may be null. The input is never changed.
std::optional<std::vector<float>> erode(std::span<const float> heights, uint64_t width, uint64_t depth,
                                        const ErosionParams& params, std::atomic<uint64_t>* progress = nullptr,
                                        const std::atomic<bool>* cancel = nullptr);

// `erode` on a list the caller hands over, which becomes the working heights and then the result,
// so the run holds no second copy of the grid. The same results; a grid that does not run comes
// back as it was given.
std::optional<std::vector<float>> erode_owned(std::vector<float> heights, uint64_t width, uint64_t depth,
                                              const ErosionParams& params, std::atomic<uint64_t>* progress = nullptr,
                                              const std::atomic<bool>* cancel = nullptr);

// The most heap memory one `erode` call of this size allocates at any moment (its working lists,
// the routing, the wander field and the blur buffers; the result included, the input not), for
// callers that must refuse a run that cannot fit before they start it. For `erode_owned` it is
// everything the run holds, the handed-over list included. UINT64_MAX for a grid beyond
// kMaxCells.
uint64_t peak_bytes(uint64_t width, uint64_t depth, const ErosionParams& params);

}  // namespace quarrend::core::erosion
