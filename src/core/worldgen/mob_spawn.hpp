// One animal placed by the export: what the animal pass produces per chunk and the entity-chunk
// encoder writes into the entities region files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quarrend::core::worldgen {

// The value of an extra top-level field of an entity's NBT compound.
struct MobTagValue {
  struct Byte {
    uint8_t value = 0;
    bool operator==(const Byte&) const = default;
  };
  struct Int {
    int32_t value = 0;
    bool operator==(const Int&) const = default;
  };
  struct String {
    std::string value;
    bool operator==(const String&) const = default;
  };
  std::variant<Byte, Int, String> kind;

  bool operator==(const MobTagValue&) const = default;
};

struct MobTag {
  std::string key;
  MobTagValue value;

  bool operator==(const MobTag&) const = default;
};

struct MobSpawn {
  std::vector<MobTag> tags;  // 0 to 3 extra fields, in creation order
  std::string entity_id;     // namespaced, e.g. "minecraft:sheep"
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  std::array<uint32_t, 4> uuid{};  // written in this order as the entity's UUID
  float yaw = 0.0f;                // degrees, [0, 360)

  bool operator==(const MobSpawn&) const = default;
};

}  // namespace quarrend::core::worldgen
