// What the layers library knows about identity: a layer's signature (the complete layer file it
// would be written as, so equal signatures mean the same kind, name and settings), the signatures
// of the built-in defaults and of library files, where a layer stands in the library, and the
// component rows of a combined layer's preview.
//
// The library functions read the whole library tree; they run on user actions only (save to the
// library, import). UI thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "core/layers/exported_layer.hpp"
#include "core/layers/rgb.hpp"
#include "io/project_file/layer_file.hpp"

namespace quarrend::app::layer_library_window {

// The layers panel's category of a layer file kind (Material 1, GroundCover 2, Biome 7, Object 3,
// Resource 4, Feature 5, Combined 6).
uint8_t category_of(io::LayerTag kind);
uint8_t category_of(const core::ExportedLayer& layer);

std::optional<Bytes> layer_signature(const core::ExportedLayer& layer);
// The built-in defaults' signatures: materials, ground covers, biomes, resources, the cave
// feature layer and the default object layers, in that order.
std::vector<Bytes> bundled_signatures();
// The signatures of the library files sharing kind and name (byte for byte) with one of the
// layers, each made from the layer read back from its file.
std::vector<Bytes> library_signatures(const std::vector<core::ExportedLayer>& layers);

struct LibrarySlot {
  enum class Kind : uint8_t { None, Identical, Clash };
  Kind kind = Kind::None;
  std::filesystem::path path;  // the identical file, or the first file of the same kind and name
};
LibrarySlot library_slot(const core::ExportedLayer& layer);

// One row of a combined layer's component list.
struct CompRow {
  std::string name;
  std::optional<std::string> block;
  uint8_t category = 1;
  core::Rgb color{128, 128, 128};
  friend bool operator==(const CompRow&, const CompRow&) = default;
};
// The copies' headers when the layer carries them, else its references by name (grey, no block;
// annotations give no row). Empty for every other kind.
std::vector<CompRow> combined_rows(const core::ExportedLayer& layer);

}  // namespace quarrend::app::layer_library_window
