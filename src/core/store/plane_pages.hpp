// Mapping the pages of whole-map plane arrays a piece at a time, for a loader that hands the
// pieces out among its own work instead of mapping every page before it starts.
//
// Concurrency: pieces are independent; any thread may map any piece, in any order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace quarrend::core {

// Declared in core/store/dense_planes.hpp, whose definitions use this header (the two headers
// would include each other).
struct DensePlanes;
enum class Plane : uint8_t;

namespace plane_memory {
// The pieces of a few megabytes `populate` maps these arrays in (each start and byte count as
// allocated; arrays under 4 MiB have none), each to be mapped by `populate_piece`. Clearing
// fresh pages is bound by the memory's speed, not the cores', so a few pieces at a time beside
// work that computes cost less than all of them at once on every core.
std::vector<std::span<uint8_t>> populate_pieces(std::span<const std::pair<void*, size_t>> arrays);
// Maps a piece by storing a byte into each of its pages: a caller finishes every piece before it
// writes anything of its own into them.
void populate_piece(std::span<uint8_t> piece);
}  // namespace plane_memory

// `DensePlanes::unfilled` whose pages are not mapped: `pieces` receives the pieces of the planes
// to be written (not those in `zeroed`), for the caller to map with `plane_memory::populate_piece`
// before or while it writes them. A write to a page not mapped yet maps it there and then.
DensePlanes unfilled_planes_unmapped(uint64_t n, std::span<const Plane> zeroed, std::vector<std::span<uint8_t>>& pieces);

}  // namespace quarrend::core
