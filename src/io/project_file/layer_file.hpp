// Layer files (".quarrendl"): one layer definition with what it needs in another project (the
// block volumes an object layer places, the definitions a combined layer uses).
//
// Sections: header record and kind tag; payload record; mappings from and to `ExportedLayer`;
// file image and file operations.
//
// Layout (little-endian):
//   0   magic "QRNLAYR\0" (all 8 bytes compared)
//   8   version u32: 3 is written; 1, 2 and 3 are read
//   12  header length N u32 (versions 2 and 3; at most 1 MiB)
//   16  header: compact JSON {"kind":..,"name":..,"color":[r,g,b],"block":..|null,"count":..}
//   16+N (12 in version 1) to the end: the payload record, fixed-width, as one zstd frame
// A library lists files from their headers alone; only version-1 files (no header) are decoded
// whole for it.
//
// The image is a pure function of the layer: equal layers give equal bytes, so layers are
// compared by their images. Every operation keeps no state and takes no lock; errors come back
// with their chain ("opening <path>", "creating <path>"), a failed read changes nothing on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/bytes.hpp"
#include "core/codec/record.hpp"
#include "core/layers/exported_layer.hpp"
#include "core/platform/file.hpp"
#include "core/result.hpp"
#include "io/project_file/object_blob.hpp"

namespace quarrend::io {

// ---- Header record and kind tag ----

inline constexpr std::array<uint8_t, 8> kLayerMagic = {'Q', 'R', 'N', 'L', 'A', 'Y', 'R', 0};
inline constexpr uint32_t kLayerVersion = 3;
inline constexpr uint32_t kMaxLayerHeaderBytes = 1u << 20;
// Levels of `deps` inside `deps` a payload may nest: the format sets no bound and every level is
// decoded by recursion, so a hostile file could otherwise exhaust the stack.
inline constexpr uint32_t kMaxLayerNesting = 64;
// The longest decompressed payload read (several large schematics fit easily).
inline constexpr uint64_t kMaxLayerPayloadBytes = uint64_t{1} << 30;

enum class LayerTag : uint8_t { Material, GroundCover, Biome, Object, Resource, Feature, Combined };

}  // namespace quarrend::io

template <>
struct quarrend::core::rec::UnitEnum<quarrend::io::LayerTag> {
  static constexpr std::array<std::string_view, 7> names = {"Material", "GroundCover", "Biome", "Object",
                                                            "Resource", "Feature",     "Combined"};
};

namespace quarrend::io {

struct LayerHeader {
  LayerTag kind = LayerTag::Material;
  std::string name;
  core::Rgb color{};
  std::optional<std::string> block;  // the first block of the definition, when it has one
  uint64_t count = 0;                // its entries (blocks, schematics, batches or components)

  static constexpr std::string_view kRecordName = "LayerHeader";
  template <class F>
  static void fields(F&& f) {
    f("kind", &LayerHeader::kind, core::rec::required);
    f("name", &LayerHeader::name, core::rec::required);
    f("color", &LayerHeader::color, core::rec::required);
    f("block", &LayerHeader::block, core::rec::defaulted);
    f("count", &LayerHeader::count, core::rec::defaulted);
  }
  friend bool operator==(const LayerHeader&, const LayerHeader&) = default;
};

// The header as stored: compact JSON, all five keys in order, `block` null when none.
std::string layer_header_text(const LayerHeader& header);
// A stored header: an object (unknown keys skipped, a repeated key refused) or an array of 3 to 5
// values in key order; only white space may follow it.
[[nodiscard]] Result<LayerHeader> parse_layer_header(std::string_view text);

// ---- Payload record ----

// One layer definition as the payload stores it. Alternative indices are the stored ones:
// 0 material, 1 ground cover, 2 biome, 3 object, 4 resource, 5 feature, 6 combined without the
// definitions it uses (only read), 7 combined with them (`deps` nests payloads).
struct LayerPayload {
  struct Object {
    core::ObjectLayer layer;
    OptionalBlobs blobs;  // one per schematic entry, in entry order
    friend bool operator==(const Object&, const Object&) = default;
  };
  struct Combined {
    core::CombinedLayer layer;
    std::vector<core::NamedLayerRef> refs;
    friend bool operator==(const Combined&, const Combined&) = default;
  };
  struct CombinedFull {
    core::CombinedLayer layer;
    std::vector<core::NamedLayerRef> refs;
    std::vector<LayerPayload> deps;
    friend bool operator==(const CombinedFull&, const CombinedFull&) = default;
  };
  using Kind = std::variant<core::Material, core::GroundCover, core::BiomeDef, Object, core::ResourceLayer,
                            core::FeatureLayer, Combined, CombinedFull>;

  Kind kind;
  friend bool operator==(const LayerPayload&, const LayerPayload&) = default;
};

// Exact encoded size and the encoded bytes (one allocation at that size).
uint64_t layer_payload_size(const LayerPayload& payload);
Bytes encode_layer_payload(const LayerPayload& payload);

// ---- Mappings from and to ExportedLayer ----

// Never fails: the kind, the definition's name and colour, its first block and its entry count.
LayerHeader header_for(const core::ExportedLayer& layer);
// The payload written for a layer: object layers carry one blob per entry (absent without a loaded
// schematic) and no source paths; combined layers always as CombinedFull, deps converted in order.
LayerPayload payload_for(const core::ExportedLayer& layer);
// One payload decoded from the start of decompressed bytes (bytes after it ignored). Versions 1
// and 2 hold legacy object layers, converted on reading. Nesting past kMaxLayerNesting, a bad
// alternative index, a bad flag byte, an unusable blob and running out of bytes are errors.
[[nodiscard]] Result<LayerPayload> decode_payload(ByteSpan bytes, uint32_t version);
// The layer of a payload, schematics attached to the entries pair by pair from the blobs.
core::ExportedLayer exported_from(LayerPayload&& payload);

// ---- File image and file operations ----

// The complete version-3 file. Refuses a layer nested past kMaxLayerNesting or holding a
// schematic that is not a usable volume, which no reader would open again.
[[nodiscard]] Result<Bytes> save_layer_to_bytes(const core::ExportedLayer& layer);
// Writes the image through a temporary file beside the target renamed over it, so a failed write
// keeps the old file ("creating <path>" on failure).
[[nodiscard]] Status save_layer(const std::filesystem::path& path, const core::ExportedLayer& layer);
// Reads a file of any readable version; the header is parsed (and must parse) but not used.
[[nodiscard]] Result<core::ExportedLayer> load_layer(const std::filesystem::path& path);
// The header alone for versions 2 and 3 (the payload is not read); version-1 files are decoded
// whole and the header derived from the layer.
[[nodiscard]] Result<LayerHeader> read_layer_header(const std::filesystem::path& path);

struct LayerPrefix {
  uint32_t version = 0;
  std::optional<LayerHeader> header;  // absent for version 1
};
// Checks the magic and the version and reads the header of versions 2 and 3; the file is left at
// the first payload byte.
[[nodiscard]] Result<LayerPrefix> read_layer_prefix(core::File& file);

}  // namespace quarrend::io
