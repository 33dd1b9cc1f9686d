// The built-in "vanilla" source's data, built into the program: its block records and element
// shapes of the namespace "minecraft" and its textures, each found by its exact file name.
#pragma once

#include <span>
#include <string_view>

namespace quarrend::io::block_sources {

struct BuiltinBlockFile {
  std::string_view name;   // "stone.png", "minecraft.json"
  std::string_view bytes;
};

// The manifest, as the built-in source reports it.
inline constexpr std::string_view kBuiltinManifest = R"({"kind":"vanilla","name":"Minecraft"})";

// "minecraft.json" (the block records) and "shapes.json" (the element shapes).
extern const std::span<const BuiltinBlockFile> BUNDLED_MINECRAFT_DATA;
// One PNG per texture, named after it with ".png".
extern const std::span<const BuiltinBlockFile> BUNDLED_MINECRAFT_TEXTURES;

}  // namespace quarrend::io::block_sources
