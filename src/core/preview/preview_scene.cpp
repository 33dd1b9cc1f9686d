// The layer-preview scene record, its scaffold and the visible-cell pass.
#include "core/preview/preview_scene.hpp"

#include <algorithm>
#include <type_traits>

#include "core/overload.hpp"
#include "core/siphash.hpp"

namespace quarrend::core::preview {
namespace {

// Writes the value by shifts, lowest byte first, so the signature does not depend on the machine's
// byte order: 3 becomes one byte of 3 and seven of 0.
void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_text(std::vector<uint8_t>& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0xFF);  // never a byte of UTF-8, so "ab"+"c" and "a"+"bc" differ
}

}  // namespace

// The sizes are stored as given, even when one is not positive, so cells.empty() is the test for a
// grid that must not be indexed.
SceneGrid::SceneGrid(int32_t sx, int32_t sy, int32_t sz)
    : size_x(sx), size_y(sy), size_z(sz), cells(static_cast<size_t>(cell_count(sx, sy, sz)), kEmptyCell) {}

uint64_t SceneGrid::cell_count(int32_t sx, int32_t sy, int32_t sz) {
  if (sx <= 0 || sy <= 0 || sz <= 0) return 0;
  // Widened before multiplying: 256 × 40000 × 256 is 2621440000, already past int32_t.
  return static_cast<uint64_t>(sx) * static_cast<uint64_t>(sy) * static_cast<uint64_t>(sz);
}

std::vector<PreviewEntry> scaffold_palette() {
  return {BlockEntry{"minecraft:stone"}, BlockEntry{"minecraft:deepslate"}, BlockEntry{"minecraft:bedrock"}};
}

void fill_scaffold(SceneGrid& grid, int32_t side, int32_t min_height, int32_t max_height) {
  if (grid.cells.empty()) return;
  const int64_t lo = min_height;
  const int64_t hi = max_height;
  // Layer k stands for height lo + k, so with lo = -64 height -1 is layer 63 and height 0 is layer
  // 64. In 64 bits -lo cannot overflow.
  const int64_t deepslate = -1 - lo;  // layer of height -1
  const int64_t stone = -lo;          // layer of height 0
  // hi is exclusive here: height -1 needs 0 <= hi, height 0 needs 0 < hi. The size_y test keeps
  // the layer inside a grid shorter than the range.
  const bool has_deepslate = lo < 0 && 0 <= hi && deepslate < grid.size_y;
  const bool has_stone = lo <= 0 && 0 < hi && stone < grid.size_y;
  const int32_t nx = std::min(side, grid.size_x);
  const int32_t nz = std::min(side, grid.size_z);
  for (int32_t z = 0; z < nz; ++z) {
    for (int32_t x = 0; x < nx; ++x) {
      // The numbers are indices into scaffold_palette. Bedrock goes first, so with lo = -1
      // deepslate replaces it on layer 0, and with lo = 0 stone does.
      grid.cells[grid.at(x, 0, z)] = 2;
      if (has_deepslate) grid.cells[grid.at(x, static_cast<int32_t>(deepslate), z)] = 1;
      if (has_stone) grid.cells[grid.at(x, static_cast<int32_t>(stone), z)] = 0;
    }
  }
}

uint64_t palette_signature(const std::vector<PreviewEntry>& palette) {
  std::vector<uint8_t> bytes;
  put_u64(bytes, palette.size());
  for (const PreviewEntry& e : palette) {
    // The alternative's index keeps a block and a colour from signing alike; reordering
    // PreviewEntry's alternatives changes the signatures.
    bytes.push_back(static_cast<uint8_t>(e.index()));
    std::visit(Overload{
                   [&](const BlockEntry& b) { put_text(bytes, b.id); },
                   [&](const ColorEntry& c) {
                     put_u64(bytes, 3);
                     bytes.insert(bytes.end(), c.rgb.begin(), c.rgb.end());
                   },
                   [&](const TruncatedEntry& t) {
                     put_text(bytes, t.id);
                     bytes.push_back(t.level);
                     bytes.push_back(t.steps);
                   },
               },
               e);
  }
  return siphash13(bytes, 0, 0);
}

PreviewScene finish_scene(SceneGrid grid, std::vector<PreviewEntry> palette) {
  PreviewScene scene;
  // An index past the palette counts as opaque, so only the Truncated entries see through.
  std::vector<uint8_t> see_through(kEmptyCell + 1u, 0);
  // see_through has one slot for each uint16_t value, so hides can look up a cell without a range
  // check.
  for (size_t i = 0; i < palette.size() && i < see_through.size(); ++i) {
    see_through[i] = std::holds_alternative<TruncatedEntry>(palette[i]) ? 1 : 0;
  }
  // Copied out because the centre and extent are computed after the grid is released.
  const int32_t sx = grid.size_x;
  const int32_t sy = grid.size_y;
  const int32_t sz = grid.size_z;
  if (!grid.cells.empty()) {
    // These strides must match SceneGrid::at: in a 48 × 32 × 48 grid one step in z is 48 cells and
    // one in y is 2304.
    const size_t row = static_cast<size_t>(sx);
    const size_t layer = row * static_cast<size_t>(sz);
    const auto hides = [&](size_t i) { return grid.cells[i] != kEmptyCell && !see_through[grid.cells[i]]; };
    for (int32_t y = 0; y < sy; ++y) {
      for (int32_t z = 0; z < sz; ++z) {
        for (int32_t x = 0; x < sx; ++x) {
          const size_t i = grid.at(x, y, z);
          const uint16_t v = grid.cells[i];
          if (v == kEmptyCell) continue;
          // Cells on the outer faces are kept whatever surrounds them. Testing this first also
          // stops hides from reading outside the grid or wrapping into the next row.
          const bool inside = x > 0 && x < sx - 1 && y > 0 && y < sy - 1 && z > 0 && z < sz - 1;
          if (inside && hides(i - 1) && hides(i + 1) && hides(i - row) && hides(i + row) && hides(i - layer) &&
              hides(i + layer)) {
            continue;
          }
          scene.voxels.push_back({x, y, z, v});
        }
      }
    }
  }
  grid = SceneGrid{};  // the grid can be large (feature scenes); free it before the caller goes on
  // Must come before the move, which takes the entries out of palette.
  scene.palette_hash = palette_signature(palette);
  scene.palette = std::move(palette);
  scene.center[0] = static_cast<float>(sx) / 2.0f;
  scene.center[1] = static_cast<float>(sy) / 2.0f;
  scene.center[2] = static_cast<float>(sz) / 2.0f;
  scene.extent = static_cast<float>(std::max({sx, sy, sz}));
  return scene;
}

}  // namespace quarrend::core::preview
