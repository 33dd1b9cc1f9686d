#include "app/panels/layers_editors/block_names.hpp"

#include <gtest/gtest.h>

namespace quarrend::app::layers_editors {
namespace {

TEST(BlockFriendlyName, CapitalisesEachUnderscorePieceOfTheNamePart) {
  struct Case {
    const char* id;
    const char* name;
  };
  for (const Case& c : {Case{"minecraft:oak_planks", "Oak Planks"}, Case{"minecraft:redstone_wire[power=0]", "Redstone Wire"},
                        Case{"stone", "Stone"}, Case{"a:b:c", "B"}, Case{"minecraft:", ""}, Case{"x:__y", "  Y"},
                        Case{"mod:\u00e9cole_\u00dfig", "\u00c9cole SSig"}, Case{"mod:oak_", "Oak "},
                        Case{"mod:a[b_c]", "A"}}) {
    EXPECT_EQ(block_friendly_name(c.id), c.name) << c.id;
  }
}

}  // namespace
}  // namespace quarrend::app::layers_editors
