// The node graph's block colour source over the block provider (block_color_source.hpp).
#include "app/kit/shell/block_color_source.hpp"

namespace quarrend::app {

std::function<std::vector<core::BlockColor>()> block_color_source(render::BlockProvider& provider) {
  return [&provider] {
    std::vector<core::BlockColor> out;
    const render::block_textures::BlockColors& colors = provider.block_colors();
    out.reserve(colors.size());
    for (const auto& [id, lab] : colors) out.push_back(core::BlockColor{id, lab});
    return out;
  };
}

}  // namespace quarrend::app
