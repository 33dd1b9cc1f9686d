/*
 * Reads the built-in "vanilla" source through the storage functions and checks that its parts
 * agree with each other. The records and shapes are parsed from JSON, each record is tested for
 * its form, and the texture and shape names in it are then followed to stored data. A failed read
 * or parse turns into a default `Value`, so each test asserts that it has an object before walking
 * it. The second test takes block names from a table on disk and looks them up in the same
 * records.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "core/codec/json_parser.hpp"
#include "core/codec/json_value.hpp"
#include "io/block_sources/storage.hpp"

namespace quarrend::io::block_sources {
namespace {
using core::json::Value;

// A value that is not an object gives null just as an absent key does. The pointer leads into `v`,
// so the document must outlive it.
const Value* member(const Value& v, std::string_view key) { return v.is_object() ? v.as_object().find(key) : nullptr; }

Value parsed(const std::optional<SourceBytes>& bytes) {
  if (!bytes) return Value();
  Result<Value> v = core::json::parse(bytes->text());
  return v.has_value() ? std::move(*v) : Value();
}

// Why a record's value breaks the record form, or empty when it is a record.
std::string record_fault(const Value& r) {
  if (!r.is_object()) return "not an object";
  const Value* texture = member(r, "texture");
  if (!texture || !texture->is_string()) return "no texture";
  if (const Value* c = member(r, "color")) {
    if (!c->is_array() || c->as_array().size() != 3) return "color is not three numbers";
    for (const Value& n : c->as_array())
      if (!n.is_number()) return "color is not three numbers";
  }
  for (const char* key : {"parent", "top", "shape"}) {
    if (const Value* v = member(r, key); v && !v->is_string()) return std::string(key) + " is not text";
  }
  if (const Value* v = member(r, "full_cube"); v && !v->is_bool()) return "full_cube is not a boolean";
  if (const Value* tex = member(r, "tex")) {
    if (!tex->is_object()) return "tex is not an object";
    for (const auto& m : tex->as_object().members())
      if (!m.value.is_string()) return "tex." + m.key + " is not text";
  }
  return "";
}

// The texture file a record's texture name points at: no namespace, no "-tint".
std::string texture_file(std::string name) {
  // The prefix is ten characters and the suffix five, so "minecraft:stone-tint" becomes
  // "stone-tint" and then "stone".
  if (name.starts_with("minecraft:")) name.erase(0, 10);
  if (name.ends_with("-tint")) name.resize(name.size() - 5);
  return name;
}

TEST(BuiltinBlocks, EveryRecordIsWholeAndNamesTexturesAndShapesThatExist) {
  const Value blocks = parsed(read_source_namespace_json("vanilla", "minecraft"));
  const Value shapes_doc = parsed(read_source_models_json("vanilla", "minecraft"));
  ASSERT_TRUE(blocks.is_object());
  ASSERT_TRUE(shapes_doc.is_object());
  const Value* shapes = member(shapes_doc, "shapes");
  ASSERT_TRUE(shapes && shapes->is_object());
  EXPECT_NE(member(*shapes, "df7598ac1eda8460"), nullptr) << "the plain cube";
  EXPECT_GT(blocks.as_object().size(), 1000u);

  for (const auto& [key, record] : blocks.as_object().members()) {
    ASSERT_TRUE(key.starts_with("minecraft:")) << key;
    // Has to come before the lines below: they call `as_string` and `as_object` without checks,
    // and this assertion ends the test at the first record where those would not hold.
    ASSERT_EQ(record_fault(record), "") << key;
    std::vector<std::string> names{member(record, "texture")->as_string()};
    if (const Value* top = member(record, "top")) names.push_back(top->as_string());
    if (const Value* tex = member(record, "tex"))
      for (const auto& m : tex->as_object().members()) names.push_back(m.value.as_string());
    for (const std::string& name : names) {
      // `record_fault` accepts an empty texture name; it stands for no picture, so there is no
      // file to look up.
      if (name.empty()) continue;
      std::optional<SourceBytes> png = read_source_texture_bytes("vanilla", "minecraft", texture_file(name));
      ASSERT_TRUE(png.has_value()) << key << " names " << name;
      // The hex escape stops at `P`, which is no hex digit, so this is the byte 0x89 followed by
      // "PNG", the start of the PNG signature.
      EXPECT_TRUE(png->text().starts_with("\x89PNG")) << name;
    }
    if (const Value* shape = member(record, "shape")) {
      EXPECT_NE(member(*shapes, shape->as_string()), nullptr) << key;
    }
  }
  EXPECT_TRUE(read_source_texture_bytes("vanilla", "minecraft", "stone").has_value());
  EXPECT_FALSE(read_source_texture_bytes("vanilla", "minecraft", "Stone").has_value()) << "names match exactly";
  EXPECT_FALSE(read_source_texture_bytes("vanilla", "minecraft", "stone.png").has_value());
}

TEST(BuiltinBlocks, EveryBlockTheExporterPlacesHasARecordWithAColour) {
  const Value blocks = parsed(read_source_namespace_json("vanilla", "minecraft"));
  ASSERT_TRUE(blocks.is_object());
  // The blocks of the default and vanilla layers, vegetation and ores as the newest version
  // names them; a test of the world generator keeps this table complete.
  std::ifstream list(std::string(QUARREND_TEST_DATA) + "/block_names/known_blocks.tsv");
  size_t checked = 0;
  for (std::string line; std::getline(list, line);) {
    // With its tab the prefix is five characters long, so `substr(5)` leaves the rest of the line
    // as the record key. Rows of other versions are skipped.
    if (!line.starts_with("26.1\t")) continue;
    const std::string name = line.substr(5);
    const Value* record = member(blocks, name);
    ASSERT_NE(record, nullptr) << name;
    ++checked;
    if (member(*record, "texture")->as_string().empty()) continue;  // air: nothing to see
    EXPECT_NE(member(*record, "color"), nullptr) << name;
  }
  // A table that can't be opened yields no lines and would pass the loop unseen; this count makes
  // that a failure.
  EXPECT_GT(checked, 50u);
}

}  // namespace
}  // namespace quarrend::io::block_sources
