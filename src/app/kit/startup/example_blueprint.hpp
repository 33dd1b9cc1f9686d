// The example schematic installed into the schematic library: a small oak tree as an Axiom
// blueprint ("oak_tree.bp"), built from its block list when the data folder is prepared.
#pragma once

#include "core/bytes.hpp"

namespace quarrend::app::startup {

// The complete blueprint file: magic, uncompressed NBT header, PNG thumbnail and gzip-wrapped
// NBT block data cut into 16 x 16 x 16 sections.
Bytes example_oak_tree_blueprint();

}  // namespace quarrend::app::startup
