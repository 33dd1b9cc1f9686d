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

struct FlowLink {
  uint32_t target = 0;  // position
  float weight = 0.0f;
};

struct FlowCell {
  static constexpr uint8_t kQueued = 1, kDone = 2, kBorder = 4;
  float level = 0.0f;         // height, raised by the flood to the spill level of its depression
  float route_height = 0.0f;  // height plus wander offset: decides the receiver only
  uint16_t bucket = 0;        // bucket of the height before filling
  uint8_t flags = 0;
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

  std::vector<uint32_t> order;              // cell indices in processing order
  std::vector<uint32_t> position;           // by cell
  std::vector<uint32_t> receiver;           // by position: the receiver's position
  std::vector<float> receiver_distance;     // by position: 1.0 or 1.4142135
  std::vector<float> area;                  // by position: drainage area in cells
  std::vector<float> sediment;              // by position; filled by the erosion simulation
  std::vector<uint32_t> link_start;         // by position, n + 1 entries
  std::vector<FlowLink> links;              // never shrunk
  // The bucket queue: one first-in-first-out list per bucket, threaded through the cells
  // (`bucket_next`), so the queue holds four bytes a cell whatever the spread over the buckets.
  std::vector<uint32_t> bucket_head, bucket_tail;  // by bucket; kNone when empty
  std::vector<uint32_t> bucket_next;               // by cell
  std::vector<FlowCell> cells;                     // by cell
  std::vector<uint32_t> receiver_cell;             // by position: the receiver's cell index
  std::vector<uint8_t> down_mask;                  // by position: bit k = neighbour k is downslope
  // False after a route that found no finite height (identity order, no links): the area is
  // then left at 1.0 without accumulation.
  bool flooded = false;

  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // Storage for an n-cell grid, reused by every pass of a run. n < 2^32.
  static Flow make(size_t n);

  // Rebuilds cells, order, receiver_cell and down_mask. Grids are at least 3 × 3 and both spans
  // hold w × h values.
  void route(std::span<const float> heights, std::span<const float> routing, size_t w, size_t h, float water_level);
  // Derives position, link_start, links, receiver and receiver_distance.
  void range(size_t w);
  // Passes q (by position) downstream, from the highest position down: along the links shared by
  // weight, or whole to the receiver when a position has no links.
  void accumulate(std::span<float> q) const;

  // The most links a w × h grid can have: one per pair of 8-neighbours.
  static size_t max_links(size_t w, size_t h);
};

}  // namespace quarrend::core
