// Flow routing over a height grid (`Flow`): a priority flood from the outlets (the map border and
// every cell at or below the water level) that fills closed depressions to their spill level and
// yields a processing order of all cells, one receiver per cell (steepest descent of the routing
// heights, for incision) and weighted downslope links (for drainage area and sediment), plus the
// accumulation of a quantity along those links. The erosion simulation rebuilds it from the
// current heights on every pass and reuses its storage.
//
// Positions: an index into `order`. Everything derived after the flood is stored by position, so
// walking positions upward goes upstream. After `route` + `range`: `order` is a permutation of
// the cells, position[order[p]] = p, receiver[p] ≤ p with equality only for a cell that had no
// processed neighbour when it was popped, and every link of p targets a position below p.
//
// Usage, once per pass:
//
//   flow.route(heights, routing_heights, w, h, water_level);
//   flow.range(w);
//   std::fill(flow.area.begin(), flow.area.end(), 1.0f);
//   if (flow.flooded) flow.accumulate(flow.area);
//
// Concurrency: one Flow belongs to one caller. `route` and `range` run their element-wise steps
// on the shared TBB pool (also when entered from a pool worker) and the flood, the running sums
// and `accumulate` on the calling thread; no float sum is split across tasks, so results are the
// same bit for bit for any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quarrend::core {

// One downslope link of a position: the neighbour's position and the share weight.
struct FlowLink {
  uint32_t target = 0;  // position
  float weight = 0.0f;
};

struct FlowCell {
  static constexpr uint8_t kQueued = 1, kDone = 2, kBorder = 4;
};

struct Flow {
  // Neighbour k: W, E, N, S, NW, NE, SW, SE (N is −z).
  static constexpr int kDx[8] = {-1, 1, 0, 0, -1, 1, -1, 1};
  static constexpr int kDz[8] = {0, 0, -1, 1, -1, -1, 1, 1};
  static constexpr float kDistance[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.4142135f, 1.4142135f, 1.4142135f, 1.4142135f};
  static constexpr float kMinWeight = 0.001f;
  // Link weights are capped so that a sum of eight of them stays finite: an infinite height must
  // not turn the shares of its links into NaN.
  static constexpr float kMaxWeight = 1e30f;
  static constexpr uint32_t kMinBuckets = 256, kMaxBuckets = 65536;
  static constexpr size_t kRangeChunk = 65536, kLinkChunk = 4096;
  // The bytes a cell of an n-cell flow holds, `sediment` included.
  static constexpr size_t kBytesPerCell = 3 * sizeof(uint32_t) + 3 * sizeof(float) + 3 * sizeof(uint8_t);

  std::vector<uint32_t> order;     // cell indices in processing order
  // By cell: the position of the cell. While `route` floods, the same storage threads the
  // bucket queue (the next cell of a cell's bucket), which `range` then overwrites.
  std::vector<uint32_t> position;
  // By position: the receiver's position. `route` leaves the receiver's cell index here and
  // `range` turns it into a position, so the cell index needs no list of its own.
  std::vector<uint32_t> receiver;
  std::vector<uint8_t> diagonal;   // by position: 1 when the receiver is a diagonal neighbour
  std::vector<float> area;         // by position: drainage area in cells
  std::vector<float> sediment;     // by position; filled by the erosion simulation
  // By cell: the height, raised by the flood to the spill level of its depression; the link
  // weights are the level drops.
  std::vector<float> level;
  std::vector<uint8_t> flags;      // by cell: FlowCell bits
  // The bucket queue: one first-in-first-out list per bucket, threaded through the cells (see
  // `position`), so the queue holds no memory of its own per cell whatever the spread.
  std::vector<uint32_t> bucket_head, bucket_tail;  // by bucket; kNone when empty
  // By position: bit k = neighbour k is downslope, one link each; the links themselves are
  // derived from it when needed (`links_of`), which keeps the flow to a few bytes a cell.
  std::vector<uint8_t> down_mask;
  // False after a route that found no finite height (identity order, no links): the area is
  // then left at 1.0 without accumulation.
  bool flooded = false;
  size_t width = 0;  // of the last route

  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // Storage for an n-cell grid, reused by every pass of a run. n < 2^32.
  static Flow make(size_t n);

  // Rebuilds level, flags, order, down_mask and the receivers' cells. Grids are at least 3 × 3
  // and both spans hold w × h values; `routing` is read throughout, so it must stay unchanged
  // until the route returns.
  void route(std::span<const float> heights, std::span<const float> routing, size_t w, size_t h, float water_level);
  // Derives position, receiver and diagonal. `w` is the routed width.
  void range(size_t w);
  // The distance to the receiver of position p: 1.0 or 1.4142135.
  float receiver_distance(size_t p) const { return diagonal[p] ? kDistance[4] : kDistance[0]; }
  // The links of position p, in neighbour order, into `out`; returns their count (0 … 8).
  int links_of(size_t p, FlowLink (&out)[8]) const;
  // Passes q (by position) downstream, from the highest position down: along the links shared by
  // weight, or whole to the receiver when a position has no links.
  void accumulate(std::span<float> q) const;
};

}  // namespace quarrend::core
