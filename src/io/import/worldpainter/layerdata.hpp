// The per-tile values of a WorldPainter layer in its five storage sizes, turned into one unsigned
// byte per cell of a 128 x 128 tile (0 absent, 255 fully present). Nothing here fails: data of
// another shape gives no values.
//
// Single threaded (the import thread).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "io/import/worldpainter/jobj.hpp"

namespace quarrend::io::worldpainter {

inline constexpr size_t kTileCells = 128 * 128;

enum class WpDataSize : uint8_t { Bit = 0, Nibble = 1, Byte = 2, BitPerChunk = 3, None = 4 };

// The size a layer's "dataSize" constant names ("BIT", "NIBBLE", "BYTE", "BIT_PER_CHUNK", "NONE").
std::optional<WpDataSize> data_size_named(std::string_view constant);

// The 16,384 values of one tile's stored data, or nothing (always nothing for None).
std::optional<std::vector<uint8_t>> decode(const Handles& handles, ItemId data, WpDataSize size);

}  // namespace quarrend::io::worldpainter
