#include "io/heightmap/tiles.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>

namespace quarrend::io::heightmap {
namespace {

// The largest assembly: as many pixels as the largest project has cells (65536²), since a bigger
// picture could never be imported at its own size either.
constexpr uint64_t kMaxAssembledPixels = uint64_t{1} << 32;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<int64_t> parse_decimal(std::string_view digits) {
  int64_t v = 0;
  for (char c : digits) {
    const int d = c - '0';
    if (v > (std::numeric_limits<int64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::vector<TilePosition> name_order_grid(const std::vector<std::string>& names) {
  const size_t n = names.size();
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
  auto columns = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
  // Guard against the square root's rounding for large n.
  while (columns * columns < n) ++columns;
  columns = std::max<size_t>(columns, 1);
  std::vector<TilePosition> layout(n);
  for (size_t k = 0; k < n; ++k) layout[order[k]] = {k % columns, k / columns};
  return layout;
}

}  // namespace

std::optional<TileCoords> tile_coords(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = lower(c);
  std::optional<int64_t> column, row;
  std::vector<int64_t> unlabelled;
  size_t i = 0;
  while (i < s.size()) {
    if (!is_digit(s[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < s.size() && is_digit(s[end])) ++end;
    const auto number = parse_decimal(std::string_view(s).substr(i, end - i));
    if (!number) return std::nullopt;
    size_t start = i;
    while (start > 0 && is_letter(s[start - 1])) --start;
    const std::string_view prefix = std::string_view(s).substr(start, i - start);
    if (prefix == "x" || prefix == "c" || prefix == "col" || prefix == "column") {
      column = *number;
    } else if (prefix == "y" || prefix == "r" || prefix == "row") {
      row = *number;
    } else {
      unlabelled.push_back(*number);
    }
    i = end;
  }
  if (column && row) return TileCoords{*column, *row};
  if (unlabelled.size() >= 2) return TileCoords{unlabelled[unlabelled.size() - 2], unlabelled.back()};
  return std::nullopt;
}

std::vector<TilePosition> auto_tile_layout(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::vector<TileCoords> coords;
  coords.reserve(names.size());
  for (const std::string& name : names) {
    auto c = tile_coords(name);
    if (!c) return name_order_grid(names);
    coords.push_back(*c);
  }
  int64_t min_c = coords[0].column, min_r = coords[0].row;
  for (const TileCoords& c : coords) {
    min_c = std::min(min_c, c.column);
    min_r = std::min(min_r, c.row);
  }
  std::vector<TilePosition> layout;
  layout.reserve(coords.size());
  for (const TileCoords& c : coords) {
    // Differences of two int64 values fit in uint64 when taken in unsigned arithmetic.
    layout.push_back({static_cast<size_t>(static_cast<uint64_t>(c.column) - static_cast<uint64_t>(min_c)),
                      static_cast<size_t>(static_cast<uint64_t>(c.row) - static_cast<uint64_t>(min_r))});
  }
  std::vector<TilePosition> sorted = layout;
  std::sort(sorted.begin(), sorted.end(),
            [](const TilePosition& a, const TilePosition& b) { return std::pair(a.row, a.column) < std::pair(b.row, b.column); });
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return name_order_grid(names);
  return layout;
}

Result<DecodedHeightmap> assemble_tiles(const std::vector<TileEntry>& tiles, size_t overlap, std::string name) {
  if (tiles.empty()) return Error::invalid_data("no tile to assemble");
  const DecodedHeightmap& first = *tiles[0].tile;
  const size_t tw = first.width, th = first.height;
  for (const TileEntry& e : tiles) {
    if (e.tile->width != tw || e.tile->height != th) {
      return Error::invalid_data("tile " + e.tile->name + " is " + std::to_string(e.tile->width) + "×" +
                                 std::to_string(e.tile->height) + ", expected " + std::to_string(tw) + "×" +
                                 std::to_string(th) + " like " + first.name);
    }
  }
  if (overlap >= std::min(tw, th)) return Error::invalid_data("overlap must be smaller than the tiles");
  const size_t sx = tw - overlap, sz = th - overlap;
  size_t max_col = 0, max_row = 0;
  uint16_t fill = first.min;
  for (const TileEntry& e : tiles) {
    max_col = std::max(max_col, e.column);
    max_row = std::max(max_row, e.row);
    fill = std::min(fill, e.tile->min);
  }
  // Positions come from a layout a user may have edited: check the size before allocating it.
  const auto side = [&](size_t last, size_t step) -> std::optional<uint64_t> {
    const unsigned __int128 v = (static_cast<unsigned __int128>(last) + 1) * step + overlap;
    if (v > kMaxAssembledPixels) return std::nullopt;
    return static_cast<uint64_t>(v);
  };
  const auto width = side(max_col, sx), height = side(max_row, sz);
  if (!width || !height || *width * *height > kMaxAssembledPixels) {
    return Error::invalid_data("the assembled tiles would exceed " + std::to_string(kMaxAssembledPixels) +
                               " pixels");
  }
  std::vector<uint16_t> out;
  try {
    out.assign(*width * *height, fill);
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::OutOfMemory, "no memory for the assembled tiles");
  }
  for (const TileEntry& e : tiles) {
    const size_t x0 = e.column * sx, y0 = e.row * sz;
    for (size_t y = 0; y < th; ++y) {
      std::memcpy(&out[(y0 + y) * *width + x0], &e.tile->samples[y * tw], tw * sizeof(uint16_t));
    }
  }
  return DecodedHeightmap::from_raw(std::move(out), *width, *height, std::move(name));
}

}  // namespace quarrend::io::heightmap
