// Footprints of schematics for the object scatter (`Shape`): per rotation, the vertical extent of
// solid blocks in every column of the volume, covering all trunk lengths an instance may get, so
// the collision test never touches schematic blocks.
//
// Concurrency: pure functions of their arguments; callable from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarrend::core {

struct Schematic;  // core/schematic.hpp

namespace objects {

// Inclusive vertical span of solid blocks in one column, in the schematic's local layers.
struct Span {
  static constexpr int16_t kEmptyLow = 32767;
  static constexpr int16_t kEmptyHigh = -32768;

  int16_t low = kEmptyLow;
  int16_t high = kEmptyHigh;

  bool empty() const { return low > high; }
  void take(int16_t y) {
    if (y < low) low = y;
    if (y > high) high = y;
  }
  friend bool operator==(const Span&, const Span&) = default;
};

// The footprint of one schematic (with all its trunk variants) in one quarter turn.
struct Shape {
  std::vector<Span> spans;  // width × depth columns, row by row (index row × width + col)
  int32_t off_x = 0;        // position of column (0, 0) relative to the anchor cell
  int32_t off_z = 0;
  int32_t width = 0;  // columns per row (x extent)
  int32_t depth = 0;  // rows (z extent)

  const Span& at(int32_t col, int32_t row) const {
    return spans[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)];
  }
  // How far the footprint reaches from its anchor cell: max(−off_x, off_x + width, −off_z,
  // off_z + depth).
  int32_t reach() const;

  friend bool operator==(const Shape&, const Shape&) = default;
};

// The four footprints (0 to 3 clockwise quarter turns, turned as Schematic::rotated turns blocks)
// of a schematic lengthened by 0 to `max_extra` trunk blocks. Blocks past the volume's declared
// size, or palette indices without an air flag, count as nothing.
std::array<Shape, 4> shapes(const Schematic& schematic, uint8_t max_extra);

}  // namespace objects
}  // namespace quarrend::core
