// Pictures the terrain views draw, carried inside the program (data/textures, embedded at build
// time): the spawn marker's 16 × 16 head ("steve.png").
#pragma once

#include <span>
#include <string_view>

namespace quarrend::app::view_textures {

struct TextureFile {
  std::string_view name;
  std::string_view png;
};
extern const std::span<const TextureFile> TEXTURE_FILES;

// The embedded file of that name; empty when there is none.
std::string_view file(std::string_view name);

}  // namespace quarrend::app::view_textures
