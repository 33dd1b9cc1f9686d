// The export palette: the growing list of block-state names of one export, whose positions are
// the 16-bit block ids of the chunk buffers, and the waterlogged twins of cover, smoothing and
// schematic states. Ids 0 to 3 are always air, stone, bedrock and deepslate.
//
// A palette may carry a naming rule that turns a name into the one the target game knows (blocks
// renamed between versions). The palette then lists the written names once each, and its index
// also answers the names as they were asked for, so that code looking up a project's or a pass's
// own names finds the block it meant.
//
// Built on one thread while the world configuration is built; afterwards only read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.hpp"

namespace quarrend::core::worldgen {

// Hash of names that lets a string_view look up a std::string key.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Block-state name to block id.
using PaletteIndex = std::unordered_map<std::string, uint16_t, NameHash, std::equal_to<>>;

// Block id to the id of the same state with "waterlogged" set to "true".
using WaterloggedMap = std::unordered_map<uint16_t, uint16_t>;

// Ids every palette starts with.
inline constexpr uint16_t kAirId = 0;
inline constexpr uint16_t kStoneId = 1;
inline constexpr uint16_t kBedrockId = 2;
inline constexpr uint16_t kDeepslateId = 3;

// The number of distinct states a palette can hold: ids are 16-bit.
inline constexpr size_t kMaxPaletteNames = 65536;

class Palette {
 public:
  // Turns a requested name into the name written into the world.
  using Naming = std::function<std::string(std::string_view)>;

  // The four fixed entries, names written as asked.
  Palette();
  // The four fixed entries, every name passed through `naming` (which must return a name that it
  // maps to itself, so that the written names stay unique).
  explicit Palette(Naming naming);

  // The id of the name, appended when new. Fails, adding nothing, when a new name would need an id
  // past 65535: distinct states must never share an id.
  [[nodiscard]] Result<uint16_t> intern(std::string_view name);

  const std::vector<std::string>& names() const { return names_; }
  // Every written name at its id, plus each requested name that was written differently.
  const PaletteIndex& index() const { return index_; }
  size_t size() const { return names_.size(); }

 private:
  Naming naming_;
  std::vector<std::string> names_;
  PaletteIndex index_;
};

// The id of `name` (Palette::intern), after interning its twin with "waterlogged" set to "true"
// and recording the twin in `waterlogged` the first time the id is seen. Every name gets a twin,
// whether or not its block can hold water.
[[nodiscard]] Result<uint16_t> intern_wl(Palette& palette, WaterloggedMap& waterlogged, std::string_view name);

}  // namespace quarrend::core::worldgen
