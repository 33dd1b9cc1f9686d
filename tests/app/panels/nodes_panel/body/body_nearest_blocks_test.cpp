// A NearestBlockColor body lists the 25 blocks nearest to the colour wired into it (grey when the
// colour is not known without evaluating), each block's icon looked up once.
#include <gtest/gtest.h>

#include "app/windows/posterize/posterize_dialog.hpp"
#include "body_harness.hpp"
#include "core/color/lab.hpp"

namespace quarrend::app::nodes_panel {
namespace {

// Thirty greys, block i of value 8 × i.
std::vector<core::BlockColor> greys() {
  std::vector<core::BlockColor> table;
  for (int i = 0; i < 30; ++i) {
    const auto v = static_cast<uint8_t>(8 * i);
    const core::color::Lab lab = core::color::srgb_to_lab(v, v, v);
    table.push_back({"minecraft:b" + std::to_string(i), {lab.l, lab.a, lab.b}});
  }
  return table;
}

TEST(NearestBlockRows, TheSwatchesAreThe25BlocksNearestToTheWiredColour) {
  struct Case {
    std::optional<std::array<uint8_t, 3>> wired;  // a ConstantColor into port 0; none: grey
    std::vector<std::string> shown, hidden;
  };
  const Case cases[] = {
      {std::array<uint8_t, 3>{0, 0, 0}, {"minecraft:b0", "minecraft:b24"}, {"minecraft:b25", "minecraft:b29"}},
      {std::nullopt, {"minecraft:b16", "minecraft:b29"}, {"minecraft:b0", "minecraft:b1"}},
  };
  for (const Case& c : cases) {
    test::BodyHarness h;
    h.ctx.block_color_source = [] { return greys(); };
    h.ctx.block_color_cache.reset();
    int loads = 0;
    h.sources.nearest_blocks = [](const std::vector<core::BlockColor>& t, std::array<uint8_t, 3> color, size_t n) {
      return posterize_panel::nearest_blocks(t, color, n);
    };
    h.sources.load_block_icon = [&loads](const std::string&) -> std::optional<std::string> {
      ++loads;
      return std::nullopt;
    };
    std::optional<uint32_t> source;
    if (c.wired) source = h.add(core::NodeKind{core::kinds::ConstantColor{*c.wired}});
    const uint32_t node = h.add(core::new_node_kind(core::NodeKindIndex::NearestBlockColor));
    if (source) h.ctx.node_graph.connections.push_back(core::Connection{*source, 0, node, 0});
    h.idle();
    h.idle();
    for (const std::string& id : c.shown) EXPECT_TRUE(h.drawn(id)) << id;
    for (const std::string& id : c.hidden) EXPECT_FALSE(h.drawn(id)) << id;
    EXPECT_EQ(h.ui.block_icons.size(), 25u);
    EXPECT_EQ(loads, 25) << "an icon is looked up once per block, not every frame";
  }
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
