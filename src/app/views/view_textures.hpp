// Pictures the terrain views draw, carried inside the program (data/textures, embedded at build
// time): the spawn marker's 16 × 16 head ("steve.png").
#pragma once

#include <imgui.h>

#include <optional>
#include <span>
#include <string_view>

#include "render/ui_textures.hpp"

namespace quarrend::app::view_textures {

struct TextureFile {
  std::string_view name;
  std::string_view png;
};
extern const std::span<const TextureFile> TEXTURE_FILES;

// The embedded file of that name; empty when there is none.
std::string_view file(std::string_view name);

// The spawn marker's picture in the interface's texture store, made from the embedded head the
// first time; none without a store or when it cannot be made.
std::optional<ImTextureID> spawn_head_texture(render::UiTextureStore* textures);

}  // namespace quarrend::app::view_textures
