// Block names as each target family knows them. The game renamed some blocks between versions
// and added others; a chunk palette entry whose name the game does not know loads as air. The
// exporter writes every block state through `name_for_target`, so the names it places itself (and
// the renamed names a project may hold in either spelling) exist in the version the world claims.
//
// Only blocks the exporter can write by itself, or that were renamed, are listed; any other name
// is written as given.
#pragma once

#include <string>
#include <string_view>

#include "core/worldgen/target_version.hpp"

namespace quarrend::core::worldgen {

// The block state as the target writes it: a renamed block takes the target's spelling (its
// bracketed properties kept), a block the target does not have yet becomes "minecraft:air", any
// other state comes back unchanged. Names without a namespace are read as "minecraft:".
std::string name_for_target(std::string_view state, TargetVersion target);

// Whether the target has the block of this state under the name given (false for a block renamed
// away or not yet added).
bool exists_in_target(std::string_view state, TargetVersion target);

}  // namespace quarrend::core::worldgen
