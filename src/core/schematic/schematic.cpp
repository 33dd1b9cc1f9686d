/*
 * Tells air from solid blocks, turns block states and whole volumes by quarter turns, and finds
 * and lengthens a trunk. Turning a volume rewrites the palette texts in place and moves the block
 * indices, so each index keeps its meaning. The trunk functions rely on the storage order: a
 * horizontal layer is one contiguous run of sx × sz indices, which can be scanned or copied as a
 * whole. Solidity comes from the air mask, not from the names, so mask and palette must stay in
 * step.
 */
#include "core/schematic/schematic.hpp"

#include <algorithm>

#include "core/text/trim.hpp"

namespace quarrend::core {
namespace schematic {
namespace {

// Clockwise order seen from above, so adding t modulo 4 to an index turns a direction by t quarter
// turns.
constexpr std::array<std::string_view, 4> kDirections = {"north", "east", "south", "west"};

int direction_index(std::string_view name) {
  for (size_t i = 0; i < kDirections.size(); ++i) {
    if (kDirections[i] == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

bool is_air_name(std::string_view name) {
  // Only the part before the bracket counts, so an air name with properties is still air. The
  // comparison is exact and case-sensitive.
  const size_t bracket = name.find('[');
  if (bracket != std::string_view::npos) name = name.substr(0, bracket);
  static constexpr std::array<std::string_view, 6> kAir = {
      "air", "minecraft:air", "minecraft:cave_air", "minecraft:void_air", "structure_void",
      "minecraft:structure_void"};
  return std::find(kAir.begin(), kAir.end(), name) != kAir.end();
}

std::vector<bool> compute_air_mask(const std::vector<std::string>& palette) {
  std::vector<bool> mask;
  mask.reserve(palette.size());
  for (const std::string& entry : palette) mask.push_back(is_air_name(entry));
  return mask;
}

std::string rotate_block_name(std::string_view name, uint8_t quarter_turns) {
  const int t = quarter_turns % 4;
  if (t == 0) return std::string(name);
  const size_t open = name.find('[');
  const size_t close = name.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open) {
    return std::string(name);
  }

  struct Pair {
    std::string key;
    std::string value;
  };
  std::vector<Pair> pairs;
  std::string_view list = name.substr(open + 1, close - open - 1);
  while (true) {
    const size_t comma = list.find(',');
    std::string_view piece = core::trim_ascii(list.substr(0, comma));
    // Empty pieces, as between two adjacent commas, are dropped.
    if (!piece.empty()) {
      const size_t eq = piece.find('=');
      if (eq == std::string_view::npos) {
        pairs.push_back({std::string(piece), {}});
      } else {
        pairs.push_back({std::string(core::trim_ascii(piece.substr(0, eq))), std::string(core::trim_ascii(piece.substr(eq + 1)))});
      }
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }

  // The side connections as they were before the turn (the last value of a repeated key).
  std::array<std::optional<std::string>, 4> sides;
  // A copy is needed because the loop below overwrites the values in place, and a later side would
  // otherwise read one that has already been turned.
  for (const Pair& p : pairs) {
    if (const int d = direction_index(p.key); d >= 0) sides[static_cast<size_t>(d)] = p.value;
  }

  for (Pair& p : pairs) {
    if (p.key == "facing") {
      // Values that are not horizontal directions, such as `up`, give -1 and stay unchanged.
      if (const int d = direction_index(p.value); d >= 0) {
        p.value = std::string(kDirections[static_cast<size_t>((d + t) % 4)]);
      }
    } else if (p.key == "axis") {
      // A half turn maps each axis onto itself; an odd turn swaps x and z, and y never changes.
      if (t % 2 == 1) {
        if (p.value == "x") {
          p.value = "z";
        } else if (p.value == "z") {
          p.value = "x";
        }
      }
    } else if (const int e = direction_index(p.key); e >= 0) {
      // Each side takes the value of the side that turns onto it. For t = 1, east (1) reads north
      // (0), so north=true with the other three false becomes east=true with the rest false. A
      // side whose source is not listed keeps its own value.
      const auto& source = sides[static_cast<size_t>((e - t + 4) % 4)];
      if (source) p.value = *source;
    }
  }

  std::string out(name.substr(0, open));
  out += '[';
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += ',';
    out += pairs[i].key;
    out += '=';
    out += pairs[i].value;
  }
  out += ']';
  return out;
}

}  // namespace schematic

Status Schematic::validate() const {
  // Widened before multiplying: the product of three 16-bit sizes always fits in 64 bits.
  const uint64_t expected = uint64_t{size[0]} * size[1] * size[2];
  if (blocks.size() != expected) {
    return Error::invalid_data("schematic of " + std::to_string(size[0]) + " x " + std::to_string(size[1]) + " x " +
                               std::to_string(size[2]) + " blocks holds " + std::to_string(blocks.size()) +
                               " block indices, expected " + std::to_string(expected));
  }
  // Compares only the counts; whether a flag agrees with its entry's name is not checked.
  if (air_mask.size() != palette.size()) {
    return Error::invalid_data("schematic air mask has " + std::to_string(air_mask.size()) + " flags for " +
                               std::to_string(palette.size()) + " palette entries");
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i] >= palette.size()) {
      return Error::invalid_data("schematic block " + std::to_string(i) + " uses palette index " +
                                 std::to_string(blocks[i]) + ", past the palette of " +
                                 std::to_string(palette.size()) + " entries");
    }
  }
  return ok();
}

Schematic Schematic::rotated(uint8_t quarter_turns) const {
  const int t = quarter_turns % 4;
  if (t == 0) return *this;
  const size_t sx = size[0], sy = size[1], sz = size[2];
  Schematic out;
  out.palette.reserve(palette.size());
  for (const std::string& entry : palette) out.palette.push_back(schematic::rotate_block_name(entry, quarter_turns));
  // The mask can be copied as it is, since turning a name leaves the part before the bracket alone
  // and the palette order is kept.
  out.air_mask = air_mask;
  out.size = (t == 2) ? size : std::array<uint16_t, 3>{size[2], size[1], size[0]};
  out.blocks.assign(blocks.size(), 0);

  // Signed, so that an origin outside the volume can be turned too. For t = 1 and a volume with sx
  // = 2 and sz = 3, the block at (0, 0) moves to (2, 0) in a volume 3 wide and 2 deep.
  auto turn = [&](int64_t x, int64_t z) -> std::pair<int64_t, int64_t> {
    const int64_t ex = static_cast<int64_t>(sx), ez = static_cast<int64_t>(sz);
    switch (t) {
      case 1: return {ez - 1 - z, x};
      case 2: return {ex - 1 - x, ez - 1 - z};
      default: return {z, ex - 1 - x};
    }
  };

  const size_t needed = sx * sy * sz;
  // With fewer blocks than the size calls for, nothing is copied and the result keeps index 0
  // throughout, which avoids reading past the end.
  if (blocks.size() >= needed) {
    for (size_t y = 0; y < sy; ++y) {
      for (size_t z = 0; z < sz; ++z) {
        for (size_t x = 0; x < sx; ++x) {
          const auto [nx, nz] = turn(static_cast<int64_t>(x), static_cast<int64_t>(z));
          out.blocks[out.index(static_cast<size_t>(nx), y, static_cast<size_t>(nz))] = blocks[index(x, y, z)];
        }
      }
    }
  }
  // The origin goes through the same mapping as the blocks, so it stays on the same block.
  const auto [ox, oz] = turn(origin[0], origin[2]);
  out.origin = {static_cast<int32_t>(ox), origin[1], static_cast<int32_t>(oz)};
  return out;
}

std::optional<uint16_t> Schematic::trunk_base() const {
  const size_t sx = size[0], sy = size[1], sz = size[2];
  const size_t area = sx * sz;
  // A trunk needs two layers, and the size check keeps every layer read below in range.
  if (sy < 2 || area == 0 || blocks.size() < area * sy) return std::nullopt;

  auto solid_in_layer = [&](size_t y, size_t& count, size_t& at) {
    count = 0;
    for (size_t i = 0; i < area; ++i) {
      if (is_solid_index(blocks[y * area + i])) {
        if (count == 0) at = i;
        ++count;
      }
    }
  };

  size_t y = 0, count = 0, at = 0;
  // Layers without solid blocks at the bottom are skipped, so the base need not be layer 0.
  for (; y < sy; ++y) {
    solid_in_layer(y, count, at);
    if (count > 0) break;
  }
  if (y >= sy || y + 1 == sy) return std::nullopt;
  if (count != 1) return std::nullopt;
  size_t above_count = 0, above_at = 0;
  // The next layer must hold a single solid block in the same column; a trunk two blocks wide
  // already fails the count above.
  solid_in_layer(y + 1, above_count, above_at);
  if (above_count != 1 || above_at != at) return std::nullopt;

  const uint16_t a = blocks[y * area + at], b = blocks[(y + 1) * area + at];
  // Different indices may still name the same block state when the palette repeats an entry, so
  // the texts are compared. Both indices must be inside the palette before it is read.
  if (a != b) {
    const bool a_in = a < palette.size(), b_in = b < palette.size();
    if (a_in != b_in) return std::nullopt;
    if (a_in && palette[a] != palette[b]) return std::nullopt;
  }
  return static_cast<uint16_t>(y);
}

Schematic Schematic::with_trunk_extension(uint16_t extra) const {
  const auto base = trunk_base();
  if (!base || extra == 0) return *this;
  const size_t area = size_t{size[0]} * size[2];
  // The height is stored in 16 bits, so the extension stops at 65535 layers and fewer than `extra`
  // copies may be added.
  const size_t new_sy = std::min<size_t>(size_t{size[1]} + extra, 65535);
  const size_t copies = new_sy - size[1];
  Schematic out = *this;
  out.blocks.clear();
  out.blocks.reserve(area * new_sy);
  const auto layer = [&](size_t y) { return blocks.begin() + static_cast<ptrdiff_t>(y * area); };
  // Writes the layers up to and including the base, then the copies, then the rest. Height 6 with
  // base 1 and two extra layers gives 2 + 2 + 4 = 8. The origin is not shifted, so an anchor at or
  // below the base stays on its block.
  out.blocks.insert(out.blocks.end(), layer(0), layer(*base + 1));
  for (size_t i = 0; i < copies; ++i) out.blocks.insert(out.blocks.end(), layer(*base), layer(*base + 1));
  out.blocks.insert(out.blocks.end(), layer(*base + 1), layer(size[1]));
  out.size[1] = static_cast<uint16_t>(new_sy);
  return out;
}

}  // namespace quarrend::core
