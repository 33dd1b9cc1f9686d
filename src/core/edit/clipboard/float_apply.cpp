// The undo step of a float applied where its look already stands.
#include "core/edit/clipboard/float_apply.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/edit/clipboard/clipboard.hpp"
#include "core/project/tile_carve.hpp"
#include "core/store/tile.hpp"

namespace quarrend::core {
namespace {

// Writes the backup's kept values over the tile's cells, as restoring the backup into the project
// and carving the tile again would give them.
void write_backup_into(Tile& tile, const RegionBackup& b, uint64_t tx, uint64_t tz, uint64_t map_width) {
  const uint64_t tx0 = tx << Tile::kShift, tz0 = tz << Tile::kShift;
  const uint64_t x0 = std::max(b.rect.x0, tx0), x1 = std::min(b.rect.x1, tx0 + tile.width - 1);
  const uint64_t z0 = std::max(b.rect.z0, tz0), z1 = std::min(b.rect.z1, tz0 + tile.depth - 1);
  // A tile that `rect` meets but the backup does not stays as carved, so both encodings agree and
  // it yields no edit.
  if (x0 > x1 || z0 > z1) return;
  const uint64_t w = b.rect.width();
  for (uint64_t z = z0; z <= z1; ++z) {
    for (uint64_t x = x0; x <= x1; ++x) {
      // `k` counts row by row inside the backup and `i` inside the tile. With a backup starting at
      // (10, 20) and 5 columns wide, map cell (12, 21) has k = 1 × 5 + 2 = 7.
      const size_t k = static_cast<size_t>((z - b.rect.z0) * w + (x - b.rect.x0));
      const uint32_t i = Tile::index(x - tx0, z - tz0);
      if (k < b.heights.size() && (b.unread.empty() || !b.unread[k])) {
        tile.heights[i] = b.heights[k];
        tile.surface[i] = b.surface[k];
        tile.water[i] = b.water[k].first;
        tile.fluid[i] = b.water[k].second;
        tile.biome[i] = b.biome[k];
      }
      // Stacks are written back at every cell of the backup, read or not.
      const auto cell = static_cast<uint32_t>(x + z * map_width);
      for (size_t j = 0; j < CLIPBOARD_KINDS.size(); ++j) {
        TileStackMap& stacks = tile.stacks[index_of(CLIPBOARD_KINDS[j])];
        const auto it = b.stacks[j].find(cell);
        if (it != b.stacks[j].end() && !it->second.empty()) {
          stacks[i] = it->second;
        } else {
          // A stack present now but absent from the backup has to go, or it would also appear in
          // the "before" state and undo would keep it.
          stacks.erase(i);
        }
      }
    }
  }
}

}  // namespace

std::optional<TiledPatch> float_apply_patch(const TerrainProject& project, const RegionBackup& under, CellRect rect,
                                            Losses& lost) {
  // The zero-size checks also keep the unsigned `width - 1` and `depth - 1` below from wrapping
  // around.
  if (rect.x0 > rect.x1 || rect.z0 > rect.z1 || project.width == 0 || project.depth == 0) return std::nullopt;
  const uint64_t tx1 = std::min(rect.x1, project.width - 1) >> Tile::kShift;
  const uint64_t tz1 = std::min(rect.z1, project.depth - 1) >> Tile::kShift;
  // In the order a tiles capture keeps them: by column, then row.
  std::vector<std::pair<uint64_t, uint64_t>> at;
  for (uint64_t tz = rect.z0 >> Tile::kShift; tz <= tz1; ++tz) {
    for (uint64_t tx = rect.x0 >> Tile::kShift; tx <= tx1; ++tx) at.emplace_back(tx, tz);
  }
  std::sort(at.begin(), at.end());
  std::vector<std::optional<TileEdit>> edits(at.size());
  // One byte per tile, not `std::vector<bool>`: tasks write neighbouring elements at once, and
  // packed bits would share memory and race.
  std::vector<uint8_t> failed(at.size(), 0);
  tbb::parallel_for(size_t{0}, at.size(), [&](size_t n) {
    const auto [tx, tz] = at[n];
    Result<Tile> tile = carve(project, tx, tz);
    if (!tile) {
      failed[n] = 1;
      return;
    }
    // The order matters: the carved tile holds the project as it is now, so "after" must be
    // encoded before the backup overwrites the tile for "before".
    Result<std::vector<Bytes>> after = tile->encode_all();
    write_backup_into(*tile, under, tx, tz, project.width);
    Result<std::vector<Bytes>> before = tile->encode_all();
    if (!after || !before) {
      failed[n] = 1;
      return;
    }
    if (*after == *before) return;
    edits[n] = TileEdit{std::move(*before), std::move(*after), tx, tz};
  });
  TiledPatch patch;
  patch.rect = rect;
  // Gathering runs serially by index, which keeps the sorted tile order whatever order the tasks
  // finished in, and leaves `lost` to a single thread.
  for (size_t n = 0; n < at.size(); ++n) {
    lost.tiles += failed[n];
    if (edits[n]) patch.tiles.push_back(std::move(*edits[n]));
  }
  // Failures have been added to `lost` by this point, so a caller may get no patch and still have
  // lost tiles.
  if (patch.tiles.empty()) return std::nullopt;
  return patch;
}

}  // namespace quarrend::core
