// Entity chunks: the NBT of one chunk's animals in an entities region file, written straight
// into bytes and compressed by the target's scheme. The layout is the same for every target; only
// the DataVersion and the compression scheme differ.
//
// Root compound: DataVersion, Position [cx, cz], Entities (one compound per record: id, Pos,
// Motion, Rotation, UUID, Air 300, OnGround 1, then the record's own tags).
//
// May be called on several pool workers at once; each call owns its buffer.
#pragma once

#include <cstdint>
#include <span>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "core/worldgen/mob_spawn.hpp"

namespace quarrend::io::anvil {

using core::worldgen::MobSpawn;

// Appends the uncompressed entity-chunk NBT. Fails only on a text too long for an NBT string.
[[nodiscard]] Status write_entity_chunk_nbt(Bytes& out, int32_t cx, int32_t cz, uint32_t data_version,
                                            std::span<const MobSpawn> records);

// The entity chunk compressed with `compression` (2 zlib, 4 LZ4).
[[nodiscard]] Result<Bytes> encode_entity_chunk(int32_t cx, int32_t cz, uint32_t data_version,
                                                std::span<const MobSpawn> records, uint8_t compression);

}  // namespace quarrend::io::anvil
