// Display names of block ids, for layers named after their block and for palette tiles.
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quarrend::app::layers_editors {

// The id's name part (between the first and second colon; the whole id without a colon), cut at
// its block state, split at every "_" with empty pieces kept, each piece's first character in
// upper case by the full Unicode rules, joined with single spaces: "minecraft:oak_planks" gives
// "Oak Planks", "a:b:c" gives "B", "x:__y" gives "  Y".
std::string block_friendly_name(std::string_view id);

}  // namespace quarrend::app::layers_editors
