// The appearance record of one block (`BlockTextureEntry`): its side texture, its top, its element
// shape with the texture bound to each of the shape's references, whether it fills the cube, and
// its mean colour; the record files that hold one namespace's records; and the two parts taken
// from a block id.
//
// A record file is a JSON object from record key ("minecraft:acacia_log") to record. A record is
// an object with the keys in field order ("texture" always, the others only when present, "tex"
// only when not empty), or an array of its values in field order where only "tex" may be left
// out and null stands for absent. A key of a record given twice, a missing "texture" or a value
// of the wrong type makes that record invalid; unknown keys are ignored. Reading a file skips
// invalid records one by one.
//
// Texture names ("acacia_planks", "othermod:leaf", "oak_leaves-tint") name a texture file without
// ".png"; without a namespace the block's own applies; "-tint" asks for the tinted form.
//
// Pure functions; any thread.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/codec/json_value.hpp"
#include "core/codec/record.hpp"
#include "core/result.hpp"

namespace quarrend::core::block_model {

struct BlockTextureEntry {
  std::string texture;                       // side texture; empty: the block is invisible
  std::optional<std::array<double, 3>> color;  // mean colour in CIELAB (L, a, b)
  std::optional<std::string> parent;         // the model it was made from; informative only
  std::optional<bool> full_cube;             // fills the whole cube
  std::optional<std::string> top;            // top texture; none: as the side
  std::optional<std::string> shape;          // shape key in the namespace's shapes document
  std::map<std::string, std::string> tex;    // shape texture reference ("#side") to texture name

  static constexpr std::string_view kRecordName = "BlockTextureEntry";
  template <class F>
  static void fields(F&& f) {
    f("texture", &BlockTextureEntry::texture, rec::required);
    f("color", &BlockTextureEntry::color, rec::omit_empty);
    f("parent", &BlockTextureEntry::parent, rec::omit_empty);
    f("full_cube", &BlockTextureEntry::full_cube, rec::omit_empty);
    f("top", &BlockTextureEntry::top, rec::omit_empty);
    f("shape", &BlockTextureEntry::shape, rec::omit_empty);
    f("tex", &BlockTextureEntry::tex, rec::omit_empty);
  }
  friend bool operator==(const BlockTextureEntry&, const BlockTextureEntry&) = default;
};

// One record from a parsed value (object or array form).
[[nodiscard]] Result<BlockTextureEntry> read_block_entry(json::Value&& value);
// The compact text of one record.
std::string write_block_entry(const BlockTextureEntry& entry);

// The valid records of a parsed record file, in ascending key order; nothing when the value is
// not an object.
std::vector<std::pair<std::string, BlockTextureEntry>> parse_block_file(json::Value value);
// A record file as the importers write it: keys in byte order, pretty, two blanks per level.
std::string write_block_file(const std::map<std::string, BlockTextureEntry>& entries);

// The record key of a block id: the id up to its first "[" ("minecraft:oak_log[axis=x]" gives
// "minecraft:oak_log").
std::string_view record_key(std::string_view block_id);
// The namespace of a record key: up to its first ":"; "minecraft" when it has none.
std::string_view key_namespace(std::string_view key);

}  // namespace quarrend::core::block_model
