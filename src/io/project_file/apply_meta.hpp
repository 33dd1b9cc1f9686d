// Moving a decoded meta record into the project a load has just created: every stored property is
// taken over, empty material, ground-cover and biome lists are replaced by the built-in ones, each
// material's smoothing list is fitted to its block list, order lists of the wrong length are
// rebuilt, and a spawn cell that was never set is put in the middle of the map.
//
// Runs on the load thread, on a project no other thread sees yet.
#pragma once

#include "core/project/terrain_project.hpp"
#include "io/project_file/meta.hpp"

namespace quarrend::io {

// Takes the meta's lists (moved, not copied) and values into the project. The project's width and
// depth, its planes and stacks and the properties the meta does not carry are left as they were.
// Never fails: out-of-range values the record can carry (an order entry past its list, a placed
// object naming no schematic) are stored as they are for their users to handle.
//
// An order list is kept when it has as many entries as its definition list has after the
// substitutions above, and is otherwise the identity order over that list; so an empty list that
// was replaced by the built-in one gets the identity order over the built-in entries, as a new
// project has.
void apply_meta(core::TerrainProject& project, Meta meta);

}  // namespace quarrend::io
