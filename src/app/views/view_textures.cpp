// Lookup of the views' embedded pictures.
#include "app/views/view_textures.hpp"

namespace quarrend::app::view_textures {

std::string_view file(std::string_view name) {
  for (const TextureFile& f : TEXTURE_FILES)
    if (f.name == name) return f.png;
  return {};
}

}  // namespace quarrend::app::view_textures
