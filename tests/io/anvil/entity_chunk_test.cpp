/*
 * Checks entity chunk encoding by round trip: spawn records are packed, then unpacked and parsed
 * with the same compression scheme, and the resulting tree is compared field by field. The helpers
 * build a base record and reduce a compound to its key order, so the tests pin down the order of
 * fields as well as their values. The empty list is also checked on the uncompressed bytes, and
 * text too long for the format must fail the whole encode.
 */
#include "io/anvil/entity_chunk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/anvil/chunk_compression.hpp"
#include "io/anvil/nbt_reader.hpp"

namespace quarrend::io::anvil {

using core::worldgen::MobSpawn;
using core::worldgen::MobTagValue;

namespace {

// The scheme must be the one the chunk was packed with. The root's name is checked here because
// only its value is returned.
NbtValue decode(const Bytes& packed, uint8_t scheme) {
  auto raw = decompress_chunk(packed, scheme, 1 << 20);
  EXPECT_TRUE(raw.has_value());
  auto r = read_nbt(*raw);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().to_string());
  EXPECT_EQ(r->name, "");
  return std::move(r->value);
}

// Keys come back in stored order, so comparing the result with a vector also catches reordered or
// extra fields. The value must hold a compound.
std::vector<std::string> keys_of(const NbtValue& c) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : c.get<NbtValue::Compound>()->entries) keys.push_back(k);
  return keys;
}

// The coordinates and yaw are exact in binary floating point, so the tests can compare them with
// plain equality.
MobSpawn sheep() {
  MobSpawn m;
  m.entity_id = "minecraft:sheep";
  m.x = 37.5;
  m.y = 65.0;
  m.z = -12.5;
  m.uuid = {0x3F000000u, 0x3E800000u, 0x12345678u, 0xFFFFFFFFu};
  m.yaw = 123.25f;
  m.tags.push_back({"Color", MobTagValue{MobTagValue::Byte{14}}});
  return m;
}

TEST(EntityChunk, EmptyRecordListStillWritesAChunk) {
  for (uint8_t scheme : {uint8_t{2}, uint8_t{4}}) {
    auto packed = encode_entity_chunk(3, -4, 3837, {}, scheme);
    ASSERT_TRUE(packed.has_value());
    const NbtValue root = decode(*packed, scheme);
    EXPECT_EQ(keys_of(root), (std::vector<std::string>{"DataVersion", "Position", "Entities"}));
    EXPECT_EQ(*root.find("DataVersion")->get<int32_t>(), 3837);
    EXPECT_EQ(*root.find("Position")->get<NbtValue::IntArray>(), (NbtValue::IntArray{3, -4}));
    // A list of compounds with no element (not a list of End).
    Bytes raw;
    ASSERT_TRUE(write_entity_chunk_nbt(raw, 3, -4, 3837, {}));
    // Byte by byte: tag 9 (list), name length 8 as two bytes, the name, element type 10
    // (compound), a four-byte count of 0, then the 0 that ends the root compound.
    const Bytes tail = {9, 0, 8, 'E', 'n', 't', 'i', 't', 'i', 'e', 's', 10, 0, 0, 0, 0, 0};
    // Must stop here on a shorter buffer, or the subtraction below would step before its start.
    ASSERT_GE(raw.size(), tail.size());
    EXPECT_EQ(Bytes(raw.end() - static_cast<ptrdiff_t>(tail.size()), raw.end()), tail);
  }
}

TEST(EntityChunk, RecordsCarryTheFixedFieldsThenTheirTags) {
  MobSpawn donkey = sheep();
  donkey.entity_id = "minecraft:donkey";
  // Replaces the copied tags as a whole, so the sheep's Color must not appear among the donkey's
  // keys.
  donkey.tags = {{"CustomName", MobTagValue{MobTagValue::String{"Plot Twist"}}},
                 {"CustomNameVisible", MobTagValue{MobTagValue::Byte{1}}},
                 {"Tame", MobTagValue{MobTagValue::Byte{1}}}};
  MobSpawn horse = sheep();
  horse.entity_id = "minecraft:horse";
  horse.tags = {{"Variant", MobTagValue{MobTagValue::Int{-513}}}};
  const std::vector<MobSpawn> records = {sheep(), donkey, horse};
  auto packed = encode_entity_chunk(0, 0, 3465, records, 2);
  ASSERT_TRUE(packed.has_value());
  const NbtValue root = decode(*packed, 2);
  const auto* list = root.find("Entities")->get<NbtValue::List>();
  ASSERT_EQ(list->type, TagType::Compound);
  ASSERT_EQ(list->items.size(), 3u);

  const NbtValue& s = list->items[0];
  EXPECT_EQ(keys_of(s), (std::vector<std::string>{"id", "Pos", "Motion", "Rotation", "UUID", "Air", "OnGround",
                                                  "Color"}));
  EXPECT_EQ(*s.find("id")->get<std::string>(), "minecraft:sheep");
  const auto* pos = s.find("Pos")->get<NbtValue::List>();
  EXPECT_EQ(pos->type, TagType::Double);
  ASSERT_EQ(pos->items.size(), 3u);
  EXPECT_EQ(*pos->items[0].get<double>(), 37.5);
  EXPECT_EQ(*pos->items[1].get<double>(), 65.0);
  EXPECT_EQ(*pos->items[2].get<double>(), -12.5);
  EXPECT_EQ(*s.find("Motion"), NbtValue::make_list(TagType::Double, {NbtValue::make_double(0), NbtValue::make_double(0),
                                                                     NbtValue::make_double(0)}));
  EXPECT_EQ(*s.find("Rotation"),
            NbtValue::make_list(TagType::Float, {NbtValue::make_float(123.25f), NbtValue::make_float(0.0f)}));
  // NBT integers are signed, so the last word, 0xFFFFFFFF, reads back as -1 with its bits
  // unchanged.
  EXPECT_EQ(*s.find("UUID")->get<NbtValue::IntArray>(),
            (NbtValue::IntArray{0x3F000000, 0x3E800000, 0x12345678, -1}));
  EXPECT_EQ(*s.find("Air")->get<int16_t>(), 300);
  EXPECT_EQ(*s.find("OnGround")->get<int8_t>(), 1);
  EXPECT_EQ(*s.find("Color")->get<int8_t>(), 14);

  const NbtValue& d = list->items[1];
  EXPECT_EQ(keys_of(d), (std::vector<std::string>{"id", "Pos", "Motion", "Rotation", "UUID", "Air", "OnGround",
                                                  "CustomName", "CustomNameVisible", "Tame"}));
  EXPECT_EQ(*d.find("CustomName")->get<std::string>(), "Plot Twist");
  EXPECT_EQ(*d.find("CustomNameVisible")->get<int8_t>(), 1);
  EXPECT_EQ(*d.find("Tame")->get<int8_t>(), 1);
  EXPECT_EQ(*list->items[2].find("Variant")->get<int32_t>(), -513);
}

TEST(EntityChunk, TooLongTextIsAnError) {
  MobSpawn m = sheep();
  // An NBT string stores its length in an unsigned 16-bit field, at most 65535 bytes; 70000 would
  // wrap to 4464.
  m.tags = {{"CustomName", MobTagValue{MobTagValue::String{std::string(70000, 'n')}}}};
  const std::vector<MobSpawn> records = {m};
  auto r = encode_entity_chunk(1, 2, 3465, records, 4);
  ASSERT_FALSE(r.has_value());
  // The message has to name the chunk's coordinates, here (1, 2).
  EXPECT_NE(r.error().to_string().find("entity chunk (1, 2)"), std::string::npos);
}

}  // namespace
}  // namespace quarrend::io::anvil
