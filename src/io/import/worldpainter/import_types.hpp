// What a WorldPainter import is told to take over, the progress it reports while it runs, and
// what it hands back (the project, the counts and the warnings of what it skipped).
//
// The progress is written by the import thread and read by the interface meanwhile.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/project/terrain_project.hpp"

namespace quarrend::io::worldpainter {

struct WpImportOptions {
  bool materials = true;
  bool ground_covers = true;
  bool objects = true;
  bool annotations = true;
  bool biomes = true;
};

// Stage 0 reading, 1 parsing, 2 converting; written by the reader, read by the interface.
struct ProgressInner {
  std::atomic<uint8_t> stage{0};
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{0};
};

// Why one 3D object was skipped.
enum class ObjectErrorKind : uint8_t {
  Unreadable, Format, PaletteMissing, PaletteUnreadable, PaletteEmpty, BlocksMissing, BlocksUnreadable,
  BlocksTruncated, ZeroDims, TooBig, NoBlock
};
struct ObjectError {
  ObjectErrorKind kind = ObjectErrorKind::Unreadable;
  std::string format;             // Format: the format's name
  std::array<uint32_t, 3> size{};  // TooBig: the three sizes
};

enum class WarningKind : uint8_t {
  TerrainLimit, BiomeDropped, BiomeCustomFallback, CoverLimit, SchematicLimit, SchematicSave, SchematicEmpty,
  DimensionIgnored, LayerUnsupported, ObjectIgnored
};
// One thing the import left out. Which fields count depends on the kind: `count` for the biome
// kinds, `name` for the named ones, `detail` for a save error's text or a layer's type, `object`
// for a skipped 3D object.
struct ImportWarning {
  WarningKind kind = WarningKind::TerrainLimit;
  uint64_t count = 0;
  std::string name;
  std::string detail;
  ObjectError object;
};

struct WpImportResult {
  core::TerrainProject project;
  std::string version;  // WorldPainter's version text; may be empty
  std::vector<std::string> stored_schematics;  // library entries written
  std::vector<ImportWarning> warnings;
  uint64_t materials = 0;
  uint64_t ground_covers = 0;
  uint64_t object_layers = 0;
  uint64_t biomes = 0;
  bool annotations = false;
};

}  // namespace quarrend::io::worldpainter
