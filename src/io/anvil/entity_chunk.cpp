#include "io/anvil/entity_chunk.hpp"

#include <string>

#include "io/anvil/chunk_compression.hpp"
#include "io/anvil/nbt.hpp"

namespace quarrend::io::anvil {

using core::worldgen::MobSpawn;
using core::worldgen::MobTag;
using core::worldgen::MobTagValue;

namespace {

constexpr int16_t kAir = 300;

void write_tag(NbtWriter& w, const MobTag& tag) {
  if (const auto* b = std::get_if<MobTagValue::Byte>(&tag.value.kind)) {
    w.tag(TagType::Byte, tag.key);
    w.u8(b->value);
  } else if (const auto* i = std::get_if<MobTagValue::Int>(&tag.value.kind)) {
    w.tag(TagType::Int, tag.key);
    w.i32(i->value);
  } else {
    w.tag(TagType::String, tag.key);
    w.string(std::get<MobTagValue::String>(tag.value.kind).value);
  }
}

void write_record(NbtWriter& w, const MobSpawn& m) {
  w.tag(TagType::String, "id");
  w.string(m.entity_id);
  w.tag(TagType::List, "Pos");
  w.u8(static_cast<uint8_t>(TagType::Double));
  w.i32(3);
  w.f64(m.x);
  w.f64(m.y);
  w.f64(m.z);
  w.tag(TagType::List, "Motion");
  w.u8(static_cast<uint8_t>(TagType::Double));
  w.i32(3);
  for (int i = 0; i < 3; ++i) w.f64(0.0);
  w.tag(TagType::List, "Rotation");
  w.u8(static_cast<uint8_t>(TagType::Float));
  w.i32(2);
  w.f32(m.yaw);
  w.f32(0.0f);
  w.tag(TagType::IntArray, "UUID");
  w.i32(4);
  for (uint32_t word : m.uuid) w.i32(static_cast<int32_t>(word));
  w.tag(TagType::Short, "Air");
  w.i16(kAir);
  w.tag(TagType::Byte, "OnGround");
  w.u8(1);
  for (const MobTag& tag : m.tags) write_tag(w, tag);
  w.end();
}

}  // namespace

Status write_entity_chunk_nbt(Bytes& out, int32_t cx, int32_t cz, uint32_t data_version,
                              std::span<const MobSpawn> records) {
  NbtWriter w(out);
  w.tag(TagType::Compound, "");
  w.tag(TagType::Int, "DataVersion");
  w.i32(static_cast<int32_t>(data_version));
  w.tag(TagType::IntArray, "Position");
  w.i32(2);
  w.i32(cx);
  w.i32(cz);
  w.tag(TagType::List, "Entities");
  w.u8(static_cast<uint8_t>(TagType::Compound));
  w.i32(static_cast<int32_t>(records.size()));
  for (const MobSpawn& m : records) write_record(w, m);
  w.end();
  return w.status().context("entity chunk (" + std::to_string(cx) + ", " + std::to_string(cz) + ")");
}

Result<Bytes> encode_entity_chunk(int32_t cx, int32_t cz, uint32_t data_version, std::span<const MobSpawn> records,
                                  uint8_t compression) {
  Bytes nbt;
  nbt.reserve(records.size() * 128 + 64);
  QRN_CHECK(write_entity_chunk_nbt(nbt, cx, cz, data_version, records));
  return compress_chunk(nbt, compression);
}

}  // namespace quarrend::io::anvil
