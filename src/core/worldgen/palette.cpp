#include "core/worldgen/palette.hpp"

#include <array>

#include "core/worldgen/block_state.hpp"

namespace quarrend::core::worldgen {
namespace {

constexpr std::array<std::string_view, 4> kFixedNames = {"minecraft:air", "minecraft:stone", "minecraft:bedrock",
                                                         "minecraft:deepslate"};

}  // namespace

Palette::Palette() : Palette(Naming{}) {}

Palette::Palette(Naming naming) : naming_(std::move(naming)) {
  for (std::string_view name : kFixedNames) {
    const Result<uint16_t> id = intern(name);
    assert(id.has_value() && "the fixed entries fit any palette");
    (void)id;
  }
}

Result<uint16_t> Palette::intern(std::string_view name) {
  if (const auto it = index_.find(name); it != index_.end()) return it->second;

  std::string written = naming_ ? naming_(name) : std::string(name);
  if (written != name) {
    if (const auto it = index_.find(written); it != index_.end()) {
      const uint16_t id = it->second;
      index_.emplace(std::string(name), id);
      return id;
    }
  }
  if (names_.size() >= kMaxPaletteNames) {
    return Error::invalid_data("the world needs more than " + std::to_string(kMaxPaletteNames) +
                               " distinct block states; refused at \"" + std::string(name) + "\"");
  }
  const auto id = static_cast<uint16_t>(names_.size());
  if (written != name) index_.emplace(std::string(name), id);
  index_.emplace(written, id);
  names_.push_back(std::move(written));
  return id;
}

Result<uint16_t> intern_wl(Palette& palette, WaterloggedMap& waterlogged, std::string_view name) {
  QRN_TRY(const uint16_t id, palette.intern(name));
  if (waterlogged.contains(id)) return id;
  QRN_TRY(const uint16_t twin, palette.intern(set_property(name, "waterlogged", "true")));
  waterlogged.emplace(id, twin);
  return id;
}

}  // namespace quarrend::core::worldgen
