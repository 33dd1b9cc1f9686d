// Lookup of the views' embedded pictures.
#include "app/views/view_textures.hpp"

#include "core/bytes.hpp"
#include "io/image/decode.hpp"

namespace quarrend::app::view_textures {

std::string_view file(std::string_view name) {
  for (const TextureFile& f : TEXTURE_FILES)
    if (f.name == name) return f.png;
  return {};
}

std::optional<ImTextureID> spawn_head_texture(render::UiTextureStore* textures) {
  if (!textures) return std::nullopt;
  if (const std::optional<render::UiTexture> t = textures->find("spawn_head")) return reinterpret_cast<ImTextureID>(t->id);
  const std::string_view png = file("steve.png");
  Result<core::image::Rgba8Image> head = io::image::decode_rgba8(quarrend::as_bytes(png));
  if (!head) return std::nullopt;
  Result<render::UiTexture> t =
      textures->set("spawn_head", head->width, head->height, head->pixels, render::TextureFilter::Nearest);
  if (!t) return std::nullopt;
  return reinterpret_cast<ImTextureID>(t->id);
}

}  // namespace quarrend::app::view_textures
