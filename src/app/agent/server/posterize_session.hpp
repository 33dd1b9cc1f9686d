// The agent's posterize session: a picture kept at full resolution with the colour groups (shades)
// it was reduced to and what the agent assigned to them, held by the application between calls
// until the agent closes it or opens another picture. The session is not saved with the project
// and does not follow its changes: material indices in it are checked where they are used.
//
// UI thread only, like the tools that use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image/image.hpp"
#include "core/posterize/posterize.hpp"
#include "render/block_textures.hpp"

namespace quarrend::app {

struct McpPosterize {
  core::image::Rgba8Image image;  // as decoded
  std::string path;               // as the agent gave it
  std::vector<core::posterize::ColorGroup> groups;
  int64_t colors = 6;  // the requested group count, 2..32
  uint64_t seed = 0;
};

struct McpPosterizeState {
  std::optional<McpPosterize> session;
  // Stands in for the block provider's colour table when set (tests: an empty table, or one of
  // known colours).
  std::optional<render::block_textures::BlockColors> block_colors;
};

}  // namespace quarrend::app
